#include "library/question_store.h"

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::library {

namespace {

constexpr int kSearchLimit = 40;

// Reads the text columns [0, names.size()) of the current row into an object under the given keys.
std::expected<Json, std::string> row_object(const sql::Statement& stmt, std::initializer_list<const char*> names) {
  Json out = Json::object();
  int index = 0;
  for (const char* name : names) {
    auto value = stmt.text(index++);
    if (!value) return std::unexpected(value.error());
    out[name] = std::move(*value);
  }
  return out;
}

// Runs a bound statement to its end, collecting one object per row.
Result collect_rows(sql::Statement& stmt, std::initializer_list<const char*> names) {
  Json rows = Json::array();
  for (;;) {
    auto step = stmt.step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) return rows;
    auto row = row_object(stmt, names);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
}

}  // namespace

std::expected<void, db::Error> write_question(sqlite3* db, const StoredQuestion& q) {
  auto upsert = sql::Statement::prepare(
      db,
      "INSERT INTO questions(slug, section, frontmatter, body, body_hash, build_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(slug) DO UPDATE SET section=excluded.section, frontmatter=excluded.frontmatter, "
      "body=excluded.body, body_hash=excluded.body_hash, build_id=excluded.build_id");
  if (!upsert) return std::unexpected(upsert.error());
  const std::string_view values[] = {q.slug, q.section, q.frontmatter, q.body, q.body_hash, q.build_id};
  for (int i = 0; i < 6; ++i) {
    if (auto bound = upsert->bind_text(i + 1, values[i]); !bound) return bound;
  }
  if (auto ran = upsert->run(); !ran) return ran;

  auto unindex = sql::Statement::prepare(db, "DELETE FROM questions_fts WHERE slug=?1");
  if (!unindex) return std::unexpected(unindex.error());
  if (auto bound = unindex->bind_text(1, q.slug); !bound) return bound;
  if (auto ran = unindex->run(); !ran) return ran;

  auto index = sql::Statement::prepare(db, "INSERT INTO questions_fts(slug, title, body) VALUES(?1, ?1, ?2)");
  if (!index) return std::unexpected(index.error());
  if (auto bound = index->bind_text(1, q.slug); !bound) return bound;
  if (auto bound = index->bind_text(2, q.body); !bound) return bound;
  return index->run();
}

Result get_question(Db& db, const std::string& slug, const std::optional<std::string>& section) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  const std::string sql = std::string("SELECT slug, section, frontmatter, body, body_hash, build_id FROM questions") +
                          (section ? " WHERE slug=?1 AND section=?2" : " WHERE slug=?1");
  auto stmt = sql::Statement::prepare(handle(*held), sql);
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, slug); !bound) return store_error(bound.error());
  if (section) {
    if (auto bound = stmt->bind_text(2, *section); !bound) return store_error(bound.error());
  }
  if (auto row = stmt->step_row(); !row) return store_error(row.error());
  return row_object(*stmt, {"slug", "section", "frontmatter", "body", "bodyHash", "buildId"});
}

Result list_sections(Db& db) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(handle(*held), "SELECT DISTINCT section FROM questions ORDER BY section");
  if (!stmt) return store_error(stmt.error());
  Json names = Json::array();
  for (;;) {
    auto step = stmt->step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) return names;
    auto name = stmt->text(0);
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
  }
}

Result list_section(Db& db, const std::string& section) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt =
      sql::Statement::prepare(handle(*held), "SELECT slug, frontmatter FROM questions WHERE section=?1 ORDER BY slug");
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, section); !bound) return store_error(bound.error());
  return collect_rows(*stmt, {"slug", "frontmatter"});
}

Result search(Db& db, const std::string& query) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  // No ORDER BY: rows come in the index's row-id order, not by rank.
  auto stmt = sql::Statement::prepare(handle(*held),
                                      "SELECT q.slug, q.section, questions_fts.title, q.frontmatter, "
                                      "snippet(questions_fts, 2, '<mark>', '</mark>', '…', 12) "
                                      "FROM questions_fts JOIN questions q ON q.slug = questions_fts.slug "
                                      "WHERE questions_fts MATCH ?1 LIMIT ?2");
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, query); !bound) return store_error(bound.error());
  if (auto bound = stmt->bind_int64(2, kSearchLimit); !bound) return store_error(bound.error());
  return collect_rows(*stmt, {"slug", "section", "title", "frontmatter", "snippet"});
}

Result upsert_question(Db& db, const StoredQuestion& question) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto tx = sql::Transaction::begin(handle(*held));
  if (!tx) return store_error(tx.error());
  if (auto written = write_question(handle(*held), question); !written) return store_error(written.error());
  if (auto committed = tx->commit(); !committed) return store_error(committed.error());
  return Json(nullptr);
}

}  // namespace quarn::library
