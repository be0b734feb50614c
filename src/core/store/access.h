// Store access: the one way a command body reaches the store.
//
//   with_store(db, body)   takes the Db lock, runs body(sqlite3*) with the connection, releases the
//                          lock, and answers the body's value; a db::Error becomes its message text
//
// The body answers std::expected<T, db::Error> (T may be void); with_store answers
// std::expected<T, std::string>, which for T = Json is the command Result. A lock that a failed holder
// poisoned answers kPoisonedLock ("poisoned lock: another task failed inside") and the body does not run.
//
// Thread safety: blocks until the Db lock is free; the body runs with it held and must not wait on the
// network or a child process, nor keep the connection or a Statement beyond its return. An exception
// leaving the body poisons the lock (platform/guarded.h); error results never do.
#pragma once

#include <sqlite3.h>

#include <expected>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/store/db.h"

namespace quarn::store {

template <class Body>
using store_value_t = typename std::invoke_result_t<Body&, sqlite3*>::value_type;

template <class Body>
std::expected<store_value_t<Body>, std::string> with_store(Db& db, Body&& body) {
  auto held = db.conn.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto answer = std::invoke(body, (*held)->get());
  if (!answer) return std::unexpected(std::move(answer.error().message));
  if constexpr (std::is_void_v<store_value_t<Body>>) {
    return {};
  } else {
    return std::move(*answer);
  }
}

}  // namespace quarn::store
