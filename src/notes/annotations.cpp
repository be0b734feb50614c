/*
 * Turns each annotation request into one SQL statement run under the Db lock. The commands at the
 * end read their named text arguments and pass them to the public functions. Both writers go
 * through run, which binds, executes and answers null; the reader walks its rows itself and sorts
 * them into live payloads and tombstone ids. Nothing is kept in memory between calls, so the
 * table's deleted_at and updated_at columns are the only link between a write and a later read.
 */
#include "notes/annotations.h"

#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::notes {

namespace {

using Answer = std::expected<Json, db::Error>;

// Runs one statement whose parameters are all text.
template <class... Texts>
Result run(Db& db, const char* query, const Texts&... values) {
  // Values bind to ?1, ?2 and so on in the order they are passed, so a caller's argument order
  // must match the numbering in its SQL.
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn, query, values...);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto ran = stmt->run(); !ran) return std::unexpected(std::move(ran.error()));
    return Json(nullptr);
  });
}

// The body is moved into the handler because the handler outlives this call; the Db is looked up
// anew on each invocation.
Command annotation_row(std::string name, std::function<Result(Invocation&, Db&)> body) {
  return Command{std::move(name), Mode::task,
                 [body = std::move(body)](Invocation& call) { return body(call, call.state<Db>()); }};
}

}  // namespace

Result annotations_of(Db& db, const std::string& doc_key) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(
        conn, "SELECT id, payload, deleted_at FROM annotations WHERE doc_key=?1 ORDER BY updated_at", doc_key);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    Json items = Json::array();
    Json deleted = Json::array();
    auto read = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
      // This test comes before the payload is touched: a deleted row still carries its old
      // payload, which would otherwise be listed as live.
      if (!row.is_null(2)) {
        auto id = row.text(0);
        if (!id) return std::unexpected(std::move(id.error()));
        deleted.push_back(std::move(*id));
        return {};
      }
      // A payload that is not text or not JSON is left out; the rest of the document still answers.
      auto payload = row.opt_text(1);
      // Two cases end here: the read fails because the value is not text, or it succeeds but holds
      // no value.
      if (!payload || !*payload) return {};
      // With the last argument false, nlohmann reports bad JSON as a discarded value instead of
      // throwing.
      Json parsed = Json::parse(**payload, nullptr, false);
      if (!parsed.is_discarded()) items.push_back(std::move(parsed));
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return Json{{"items", std::move(items)}, {"deleted", std::move(deleted)}};
  });
}

Result put_annotation(Db& db, const std::string& id, const std::string& doc_key, const std::string& payload) {
  return run(db,
             "INSERT INTO annotations(id, doc_key, payload, updated_at, deleted_at) "
             "VALUES(?1, ?2, ?3, CAST(strftime('%s','now') AS INTEGER), NULL) "
             "ON CONFLICT(id) DO UPDATE SET doc_key=excluded.doc_key, payload=excluded.payload, "
             "updated_at=excluded.updated_at, deleted_at=NULL",
             id, doc_key, payload);
}

Result delete_annotation(Db& db, const std::string& id, const std::string& doc_key) {
  // An insert lets a deletion be recorded for an id the table has never held; a plain UPDATE would
  // match no row and leave nothing to list under "deleted".
  return run(db,
             "INSERT INTO annotations(id, doc_key, payload, updated_at, deleted_at) "
             "VALUES(?1, ?2, '{}', CAST(strftime('%s','now') AS INTEGER), CAST(strftime('%s','now') AS INTEGER)) "
             "ON CONFLICT(id) DO UPDATE SET updated_at=excluded.updated_at, deleted_at=excluded.deleted_at",
             id, doc_key);
}

std::vector<Command> annotation_commands() {
  return {
      annotation_row("db_annotations",
                     [](Invocation& call, Db& db) { return annotations_of(db, call.args.text("docKey")); }),
      annotation_row("db_put_annotation",
                     [](Invocation& call, Db& db) {
                       const std::string id = call.args.text("id");
                       const std::string doc_key = call.args.text("docKey");
                       const std::string payload = call.args.text("payload");
                       return put_annotation(db, id, doc_key, payload);
                     }),
      annotation_row("db_delete_annotation",
                     [](Invocation& call, Db& db) {
                       const std::string id = call.args.text("id");
                       const std::string doc_key = call.args.text("docKey");
                       return delete_annotation(db, id, doc_key);
                     }),
  };
}

}  // namespace quarn::notes
