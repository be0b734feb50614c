#include "notes/annotations.h"

#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::notes {

namespace {

using library::handle;
using library::lock;
using library::store_error;

// Runs one statement with text parameters ?1, ?2, ... under the Db lock.
Result run(Db& db, const char* query, std::initializer_list<std::string_view> values) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(handle(*held), query);
  if (!stmt) return store_error(stmt.error());
  int index = 0;
  for (const auto value : values)
    if (auto bound = stmt->bind_text(++index, value); !bound) return store_error(bound.error());
  if (auto ran = stmt->run(); !ran) return store_error(ran.error());
  return Json(nullptr);
}

Command row(std::string name, std::function<Result(Invocation&, Db&)> body) {
  return Command{std::move(name), Mode::task,
                 [body = std::move(body)](Invocation& call) { return body(call, call.state<Db>()); }};
}

}  // namespace

Result annotations_of(Db& db, const std::string& doc_key) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(
      handle(*held), "SELECT id, payload, deleted_at FROM annotations WHERE doc_key=?1 ORDER BY updated_at");
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, doc_key); !bound) return store_error(bound.error());
  Json items = Json::array();
  Json deleted = Json::array();
  while (true) {
    auto step = stmt->step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) break;
    if (!stmt->is_null(2)) {
      auto id = stmt->text(0);
      if (!id) return std::unexpected(id.error());
      deleted.push_back(std::move(*id));
      continue;
    }
    auto payload = stmt->opt_text(1);
    if (!payload || !*payload) continue;
    Json parsed = Json::parse(**payload, nullptr, false);
    if (!parsed.is_discarded()) items.push_back(std::move(parsed));
  }
  return Json{{"items", std::move(items)}, {"deleted", std::move(deleted)}};
}

Result put_annotation(Db& db, const std::string& id, const std::string& doc_key, const std::string& payload) {
  return run(db,
             "INSERT INTO annotations(id, doc_key, payload, updated_at, deleted_at) "
             "VALUES(?1, ?2, ?3, CAST(strftime('%s','now') AS INTEGER), NULL) "
             "ON CONFLICT(id) DO UPDATE SET doc_key=excluded.doc_key, payload=excluded.payload, "
             "updated_at=excluded.updated_at, deleted_at=NULL",
             {id, doc_key, payload});
}

Result delete_annotation(Db& db, const std::string& id, const std::string& doc_key) {
  return run(db,
             "INSERT INTO annotations(id, doc_key, payload, updated_at, deleted_at) "
             "VALUES(?1, ?2, '{}', CAST(strftime('%s','now') AS INTEGER), CAST(strftime('%s','now') AS INTEGER)) "
             "ON CONFLICT(id) DO UPDATE SET updated_at=excluded.updated_at, deleted_at=excluded.deleted_at",
             {id, doc_key});
}

std::vector<Command> annotation_commands() {
  return {
      row("db_annotations", [](Invocation& call, Db& db) { return annotations_of(db, call.args.text("docKey")); }),
      row("db_put_annotation",
          [](Invocation& call, Db& db) {
            const std::string id = call.args.text("id");
            const std::string doc_key = call.args.text("docKey");
            const std::string payload = call.args.text("payload");
            return put_annotation(db, id, doc_key, payload);
          }),
      row("db_delete_annotation",
          [](Invocation& call, Db& db) {
            const std::string id = call.args.text("id");
            const std::string doc_key = call.args.text("docKey");
            return delete_annotation(db, id, doc_key);
          }),
  };
}

}  // namespace quarn::notes
