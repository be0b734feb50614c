#include "core/store/meta.h"

#include "core/store/sql.h"

namespace quarn::library {

std::optional<std::string> meta_get(sqlite3* db, std::string_view key) {
  auto stmt = sql::Statement::prepare(db, "SELECT value FROM meta WHERE key=?1");
  if (!stmt || !stmt->bind_text(1, key)) return std::nullopt;
  auto step = stmt->step();
  if (!step || *step != sql::Step::row) return std::nullopt;
  auto value = stmt->text(0);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value) {
  auto stmt =
      sql::Statement::prepare(db, "INSERT INTO meta(key, value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=?2");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, key); !bound) return bound;
  if (auto bound = stmt->bind_text(2, value); !bound) return bound;
  return stmt->run();
}

}  // namespace quarn::library
