/*
 * Reads and upserts single rows of the meta table through bound statements, passing failures back
 * to the caller.
 */
#include "core/store/meta.h"

#include "core/store/sql.h"

namespace quarn::store {

std::expected<std::optional<std::string>, db::Error> meta_get(sqlite3* db, std::string_view key) {
  auto stmt = sql::Statement::bound(db, "SELECT value FROM meta WHERE key=?1", key);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return sql::first_row(*stmt, [](const sql::Statement& row) { return row.text(0); });
}

std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value) {
  // Parameter ?2 is used twice but bound once, so insert and update store the same value; ON
  // CONFLICT(key) relies on key being unique.
  auto stmt = sql::Statement::bound(
      db, "INSERT INTO meta(key, value) VALUES(?1,?2) ON CONFLICT(key) DO UPDATE SET value=?2", key, value);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

}  // namespace quarn::store
