/*
 * Reads and writes two tables of the same shape through two helpers: run binds an id and a payload
 * and executes a write, list turns rows into StoredDocument values. The public functions supply
 * the SQL, which must keep to the parameter and column order those helpers expect.
 */
#include "integrity/assessments.h"

#include "core/store/sql.h"

namespace quarn::integrity {

namespace {

std::expected<void, db::Error> run(sqlite3* db, std::string_view sql, std::string_view id, std::string_view payload) {
  auto stmt = sql::Statement::bound(db, sql, id, payload);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

// The query must select id, payload and time in that order, as the columns are read by position.
std::expected<std::vector<StoredDocument>, db::Error> list(sqlite3* db, std::string_view sql) {
  auto stmt = sql::Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return sql::rows(*stmt, [](const sql::Statement& row) -> std::expected<StoredDocument, db::Error> {
    auto id = row.text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    auto payload = row.text(1);
    if (!payload) return std::unexpected(std::move(payload.error()));
    auto at = row.int64(2);
    if (!at) return std::unexpected(std::move(at.error()));
    return StoredDocument{std::move(*id), std::move(*payload), *at};
  });
}

}  // namespace

std::expected<std::optional<std::string>, db::Error> get_attempt(sqlite3* db, std::string_view id) {
  auto stmt = sql::Statement::bound(db, "SELECT payload FROM oa_attempts WHERE id=?1", id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  // An unknown id succeeds with std::nullopt, while a payload that is not TEXT is an error.
  return sql::first_row(*stmt, [](const sql::Statement& row) { return row.text(0); });
}

// A repeated save replaces the payload and renews the time, which moves the attempt up in
// list_attempts. strftime answers text; the column's integer affinity stores it as the INTEGER
// that list requires.
std::expected<void, db::Error> save_attempt(sqlite3* db, std::string_view id, std::string_view payload) {
  return run(db,
             "INSERT INTO oa_attempts (id, payload, updated_at) VALUES (?1, ?2, strftime('%s','now')) "
             "ON CONFLICT(id) DO UPDATE SET payload=?2, updated_at=strftime('%s','now')",
             id, payload);
}

std::expected<std::vector<StoredDocument>, db::Error> list_attempts(sqlite3* db) {
  return list(db, "SELECT id, payload, updated_at FROM oa_attempts ORDER BY updated_at DESC");
}

// The update leaves created_at alone, so a template saved again keeps its place in list_templates.
std::expected<void, db::Error> save_template(sqlite3* db, std::string_view id, std::string_view payload) {
  return run(db,
             "INSERT INTO oa_templates (id, payload, created_at) VALUES (?1, ?2, strftime('%s','now')) "
             "ON CONFLICT(id) DO UPDATE SET payload=?2",
             id, payload);
}

std::expected<std::vector<StoredDocument>, db::Error> list_templates(sqlite3* db) {
  return list(db, "SELECT id, payload, created_at FROM oa_templates ORDER BY created_at DESC");
}

// The payload goes out as a JSON string, not parsed into an object.
Json to_json(const StoredDocument& document, const char* time_key) {
  return Json{{"id", document.id}, {"payload", document.payload}, {time_key, document.at}};
}

}  // namespace quarn::integrity
