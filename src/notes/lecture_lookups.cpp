/*
 * Answers reads of the mirrored notes. The functions that take a Db run their SQL inside
 * store::with_store and turn rows into JSON, passing a store error on as the result. asset_lookup
 * works on a connection it is handed and flattens each failure into an empty answer. The content
 * type it adds comes from the path alone, not from the stored bytes.
 */
#include "notes/lecture_lookups.h"

#include <array>
#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"
#include "notes/lecture_sync.h"

namespace quarn::notes {

namespace {

using Answer = std::expected<Json, db::Error>;

constexpr int kSearchLimit = 40;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result notes_status(Db& db) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::prepare(conn, "SELECT COUNT(*) FROM notes");
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // COUNT(*) yields a row even for an empty table, so an empty mirror answers 0 and not an
    // error.
    if (auto row = stmt->step_row(); !row) return std::unexpected(std::move(row.error()));
    auto count = stmt->int64(0);
    if (!count) return std::unexpected(std::move(count.error()));
    const auto tree_sha = meta_get(conn, kTreeShaKey);
    Json answer = Json::object();
    answer["count"] = *count;
    answer["treeSha"] = tree_sha ? Json(*tree_sha) : Json(nullptr);
    return answer;
  });
}

Result note_get(Db& db, const std::string& path) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn, "SELECT body FROM notes WHERE path=?1", path);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto body = sql::first_row(*stmt, [](const sql::Statement& row) { return row.text(0); });
    if (!body) return std::unexpected(std::move(body.error()));
    // The outer layer of body is a store failure, handled above; the inner one is a missing row,
    // which becomes null.
    return *body ? Json(std::move(**body)) : Json(nullptr);
  });
}

Result notes_search(Db& db, const std::string& query) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    // FTS5 numbers columns from 0, so the 1 takes snippets from the second column of the index.
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT path, snippet(notes_fts, 1, '<mark>', '</mark>', '…', 12) "
                                      "FROM notes_fts WHERE notes_fts MATCH ?1 LIMIT ?2",
                                      query, kSearchLimit);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    Json hits = Json::array();
    auto read = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
      auto path = row.text(0);
      if (!path) return std::unexpected(std::move(path.error()));
      auto snippet = row.text(1);
      if (!snippet) return std::unexpected(std::move(snippet.error()));
      Json hit = Json::object();
      hit["path"] = std::move(*path);
      hit["snippet"] = std::move(*snippet);
      hits.push_back(std::move(hit));
      return {};
    });
    // A failure drops the hits gathered so far: the caller gets the whole list or an error.
    if (!read) return std::unexpected(std::move(read.error()));
    return hits;
  });
}

std::string_view content_type_of(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"avif", "image/avif"},
      {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},
  }};
  const auto dot = path.rfind('.');
  // "img/A.PNG" gives "PNG", lowered to "png" below. Without a dot the whole path is compared, so
  // a file named just "png" counts as image/png, while "v1.2/pic" gives "2/pic" and matches
  // nothing.
  const std::string_view tail = dot == std::string_view::npos ? path : path.substr(dot + 1);
  std::string extension(tail);
  for (char& c : extension) c = ascii_lower(c);
  for (const auto& [known, type] : kTypes)
    if (extension == known) return type;
  return "application/octet-stream";
}

std::optional<Asset> asset_lookup(sqlite3* db, std::string_view path) {
  auto stmt = sql::Statement::prepare(db, "SELECT data FROM note_assets WHERE path=?1");
  if (!stmt || !stmt->bind_text(1, path)) return std::nullopt;
  auto step = stmt->step();
  if (!step || *step != sql::Step::row) return std::nullopt;
  auto data = stmt->opt_blob(0);
  // A NULL data column answers the same as a missing row.
  if (!data || !*data) return std::nullopt;
  return Asset{std::string((*data)->begin(), (*data)->end()), std::string(content_type_of(path))};
}

}  // namespace quarn::notes
