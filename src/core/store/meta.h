// The meta key-value table, read and written on a connection whose Db lock the caller holds (the store
// commands db_get_meta/db_set_meta and content synchronisation share these two).
//
//   meta(key TEXT PRIMARY KEY, value TEXT)
//
// Keys match exactly. meta_get answers std::nullopt when no row has the key ("" is a value) and fails
// with the reader's SQLITE_MISMATCH error when the stored value is not UTF-8 text (NULL included);
// every other failure is SQLite's. meta_set inserts the pair or replaces the key's value.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/db.h"

namespace quarn::store {

std::expected<std::optional<std::string>, db::Error> meta_get(sqlite3* db, std::string_view key);

std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value);

}  // namespace quarn::store
