#include "core/store/commands.h"

#include <utility>

#include "core/store/sql.h"

namespace quarn::store {

Result db_get_meta(Db& db, const std::string& key) {
  auto lock = db.conn.lock();
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto statement = sql::Statement::prepare((*lock)->get(), "SELECT value FROM meta WHERE key=?1");
  if (!statement) return std::unexpected(std::move(statement.error().message));
  if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(std::move(bound.error().message));
  auto stepped = statement->step();
  if (!stepped) return std::unexpected(std::move(stepped.error().message));
  if (*stepped == sql::Step::done) return Json(nullptr);
  auto value = statement->text(0);
  if (!value) return std::unexpected(std::move(value.error()));
  return Json(std::move(*value));
}

Result db_set_meta(Db& db, const std::string& key, const std::string& value) {
  auto lock = db.conn.lock();
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto statement = sql::Statement::prepare(
      (*lock)->get(), "INSERT INTO meta(key, value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=?2");
  if (!statement) return std::unexpected(std::move(statement.error().message));
  if (auto bound = statement->bind_text(1, key); !bound) return std::unexpected(std::move(bound.error().message));
  if (auto bound = statement->bind_text(2, value); !bound) return std::unexpected(std::move(bound.error().message));
  if (auto ran = statement->run(); !ran) return std::unexpected(std::move(ran.error().message));
  return Json(nullptr);
}

Result db_get_file(Db& db, const std::string& path) {
  auto lock = db.conn.lock();
  if (!lock) return std::unexpected(std::move(lock.error()));
  auto statement = sql::Statement::prepare((*lock)->get(), "SELECT data FROM files WHERE path=?1");
  if (!statement) return std::unexpected(std::move(statement.error().message));
  if (auto bound = statement->bind_text(1, path); !bound) return std::unexpected(std::move(bound.error().message));
  auto stepped = statement->step();
  if (!stepped) return std::unexpected(std::move(stepped.error().message));
  if (*stepped == sql::Step::done) return Json(nullptr);
  auto data = statement->blob(0);
  if (!data) return std::unexpected(std::move(data.error()));
  Json bytes = Json::array();
  for (const std::uint8_t byte : *data) bytes.push_back(byte);
  return bytes;
}

}  // namespace quarn::store

namespace quarn {

std::vector<Command> store_commands() {
  return {
      {"db_get_meta", Mode::task,
       [](Invocation& call) { return store::db_get_meta(call.state<Db>(), call.args.text("key")); }},
      {"db_set_meta", Mode::task,
       [](Invocation& call) {
         std::string key = call.args.text("key");
         std::string value = call.args.text("value");
         return store::db_set_meta(call.state<Db>(), key, value);
       }},
      {"db_get_file", Mode::task,
       [](Invocation& call) { return store::db_get_file(call.state<Db>(), call.args.text("path")); }},
  };
}

}  // namespace quarn
