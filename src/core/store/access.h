// Small helpers shared by the library's command bodies: taking the store's lock and turning store
// errors into the text a call answers.
//
// Thread safety: lock() blocks until the Db lock is free; the lock it answers must be dropped before
// any network wait.
#pragma once

#include <expected>
#include <string>

#include "core/store/db.h"

namespace quarn::library {

using DbLock = Guarded<db::Connection>::Lock;

// The Db lock, or kPoisonedLock.
inline std::expected<DbLock, std::string> lock(Db& db) { return db.conn.lock(); }

inline sqlite3* handle(const DbLock& held) { return held->get(); }

// A store failure as the call's error: SQLite's own message.
inline std::unexpected<std::string> store_error(const db::Error& error) { return std::unexpected(error.message); }

}  // namespace quarn::library
