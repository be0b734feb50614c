#include "library/question_store.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::library {

namespace {

using Answer = std::expected<Json, db::Error>;

constexpr int kSearchLimit = 40;

// Reads the text columns [0, names.size()) of the current row into an object under the given keys.
Answer row_object(const sql::Statement& stmt, std::initializer_list<const char*> names) {
  Json out = Json::object();
  int index = 0;
  for (const char* name : names) {
    auto value = stmt.text(index++);
    if (!value) return std::unexpected(std::move(value.error()));
    out[name] = std::move(*value);
  }
  return out;
}

// Runs a bound statement to its end, collecting one object per row.
Answer collect_rows(sql::Statement& stmt, std::initializer_list<const char*> names) {
  auto rows = sql::rows(stmt, [&](const sql::Statement& row) { return row_object(row, names); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  return Json(std::move(*rows));
}

// The index's tokenizer (unicode61) always makes a token of an ASCII letter or digit.
bool has_index_token(std::string_view slug) {
  return std::ranges::any_of(
      slug, [](char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); });
}

// `slug : "<slug>"`: every row whose slug column holds the slug's tokens in order. Inside the quotes
// the query syntax has no operators; a quote is written twice.
std::string slug_phrase(std::string_view slug) {
  std::string out = "slug : \"";
  for (const char ch : slug) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace

std::expected<void, db::Error> write_question(sqlite3* db, const StoredQuestion& q) {
  auto upsert = sql::Statement::bound(
      db,
      "INSERT INTO questions(slug, section, frontmatter, body, body_hash, build_id) VALUES(?1, ?2, ?3, ?4, ?5, ?6) "
      "ON CONFLICT(slug) DO UPDATE SET section=excluded.section, frontmatter=excluded.frontmatter, "
      "body=excluded.body, body_hash=excluded.body_hash, build_id=excluded.build_id",
      q.slug, q.section, q.frontmatter, q.body, q.body_hash, q.build_id);
  if (!upsert) return std::unexpected(std::move(upsert.error()));
  if (auto ran = upsert->run(); !ran) return ran;

  // A WHERE on an FTS5 column reads every row of the table, which made a sync of n files cost n² row
  // reads. A phrase query on the slug column finds the candidates through the index instead; the
  // equality then keeps the exact slug. A slug without a letter or digit may have no token at all, and
  // an empty phrase matches nothing, so such a slug keeps the scan.
  auto unindex =
      has_index_token(q.slug)
          ? sql::Statement::bound(db,
                                  "DELETE FROM questions_fts WHERE rowid IN (SELECT rowid FROM questions_fts "
                                  "WHERE questions_fts MATCH ?2 AND slug=?1)",
                                  q.slug, slug_phrase(q.slug))
          : sql::Statement::bound(db, "DELETE FROM questions_fts WHERE slug=?1", q.slug);
  if (!unindex) return std::unexpected(std::move(unindex.error()));
  if (auto ran = unindex->run(); !ran) return ran;

  auto index =
      sql::Statement::bound(db, "INSERT INTO questions_fts(slug, title, body) VALUES(?1, ?1, ?2)", q.slug, q.body);
  if (!index) return std::unexpected(std::move(index.error()));
  return index->run();
}

Result get_question(Db& db, const std::string& slug, const std::optional<std::string>& section) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    const std::string sql = std::string("SELECT slug, section, frontmatter, body, body_hash, build_id FROM questions") +
                            (section ? " WHERE slug=?1 AND section=?2" : " WHERE slug=?1");
    auto stmt = section ? sql::Statement::bound(conn, sql, slug, *section) : sql::Statement::bound(conn, sql, slug);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto row = stmt->step_row(); !row) return std::unexpected(std::move(row.error()));
    return row_object(*stmt, {"slug", "section", "frontmatter", "body", "bodyHash", "buildId"});
  });
}

Result list_sections(Db& db) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn, "SELECT DISTINCT section FROM questions ORDER BY section");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto names = sql::rows(*stmt, [](const sql::Statement& row) { return row.text(0); });
    if (!names) return std::unexpected(std::move(names.error()));
    return Json(std::move(*names));
  });
}

Result list_section(Db& db, const std::string& section) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt =
        sql::Statement::bound(conn, "SELECT slug, frontmatter FROM questions WHERE section=?1 ORDER BY slug", section);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    return collect_rows(*stmt, {"slug", "frontmatter"});
  });
}

Result search(Db& db, const std::string& query, const SearchBounds& bounds) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    const db::Error stopped{SQLITE_INTERRUPT, kSearchStopped};
    // No ORDER BY: rows come in the index's row-id order, not by rank. A row with more hits than the
    // bounds allow gets no snippet() (SQLite cannot stop one part-way); hit_count is linear in the hits,
    // so such a row is found before any snippet work is spent on it.
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT q.slug, q.section, questions_fts.title, q.frontmatter, "
                                      "CASE WHEN hit_count(questions_fts) <= ?3 THEN "
                                      "snippet(questions_fts, 2, '<mark>', '</mark>', '…', 12) END, "
                                      "hit_count(questions_fts) "
                                      "FROM questions_fts JOIN questions q ON q.slug = questions_fts.slug "
                                      "WHERE questions_fts MATCH ?1 LIMIT ?2",
                                      query, kSearchLimit, bounds.max_row_hits);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    const sql::Deadline deadline(conn, bounds.deadline);
    auto rows = sql::rows(*stmt, [&](const sql::Statement& row) -> Answer {
      auto hits = row.int64(5);
      if (!hits) return std::unexpected(std::move(hits.error()));
      if (*hits > bounds.max_row_hits) return std::unexpected(stopped);
      return row_object(row, {"slug", "section", "title", "frontmatter", "snippet"});
    });
    if (!rows && deadline.stopped()) return std::unexpected(stopped);
    if (!rows) return std::unexpected(std::move(rows.error()));
    return Json(std::move(*rows));
  });
}

Result upsert_question(Db& db, const StoredQuestion& question) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto tx = sql::Transaction::begin(conn);
    if (!tx) return std::unexpected(std::move(tx.error()));
    if (auto written = write_question(conn, question); !written) return std::unexpected(std::move(written.error()));
    if (auto committed = tx->commit(); !committed) return std::unexpected(std::move(committed.error()));
    return Json(nullptr);
  });
}

}  // namespace quarn::library
