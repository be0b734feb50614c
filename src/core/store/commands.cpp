/*
 * Answers page requests for stored values and files by running one statement each on the shared
 * connection. Each handler copies its arguments out of the call, then passes store::with_store a
 * lambda that returns Json or a db::Error. The results are nested, an optional inside an expected,
 * so a failure, a missing row and a stored value stay three separate outcomes.
 */
#include "core/store/commands.h"

#include <cstdint>
#include <string>
#include <utility>

#include "core/store/access.h"
#include "core/store/meta.h"
#include "core/store/sql.h"

namespace quarn {

namespace {

using Answer = std::expected<Json, db::Error>;

Result db_get_meta(Invocation& call) {
  const std::string key = call.args.text("key");
  return store::with_store(call.state<Db>(), [&](sqlite3* conn) -> Answer {
    auto value = store::meta_get(conn, key);
    if (!value) return std::unexpected(std::move(value.error()));
    // The error case is gone by here, so this tests the inner optional: an empty string still
    // counts as a value.
    if (!value->has_value()) return Json(nullptr);
    return Json(std::move(**value));
  });
}

Result db_set_meta(Invocation& call) {
  const std::string key = call.args.text("key");
  const std::string value = call.args.text("value");
  return store::with_store(call.state<Db>(), [&](sqlite3* conn) -> Answer {
    if (auto set = store::meta_set(conn, key, value); !set) return std::unexpected(std::move(set.error()));
    return Json(nullptr);
  });
}

Result db_get_file(Invocation& call) {
  const std::string path = call.args.text("path");
  return store::with_store(call.state<Db>(), [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn, "SELECT data FROM files WHERE path=?1", path);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto data = sql::first_row(*stmt, [](const sql::Statement& row) { return row.blob(0); });
    if (!data) return std::unexpected(std::move(data.error()));
    if (!data->has_value()) return Json(nullptr);
    // Starting from an explicit array keeps an empty blob as [], distinct from null; bytes 00 7F
    // FF become [0,127,255].
    Json bytes = Json::array();
    for (const std::uint8_t byte : **data) bytes.push_back(byte);
    return bytes;
  });
}

}  // namespace

std::vector<Command> store_commands() {
  return {
      {"db_get_meta", Mode::task, db_get_meta},
      {"db_set_meta", Mode::task, db_set_meta},
      {"db_get_file", Mode::task, db_get_file},
  };
}

}  // namespace quarn
