#include "notes/lecture_lookups.h"

#include <array>
#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"
#include "notes/lecture_sync.h"

namespace quarn::notes {

namespace {

using library::handle;
using library::lock;
using library::store_error;

constexpr int kSearchLimit = 40;

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Result notes_status(Db& db) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(handle(*held), "SELECT COUNT(*) FROM notes");
  if (!stmt) return store_error(stmt.error());
  if (auto row = stmt->step_row(); !row) return store_error(row.error());
  auto count = stmt->int64(0);
  if (!count) return std::unexpected(count.error());
  const auto tree_sha = meta_get(handle(*held), kTreeShaKey);
  return Json{{"count", *count}, {"treeSha", tree_sha ? Json(*tree_sha) : Json(nullptr)}};
}

Result note_get(Db& db, const std::string& path) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(handle(*held), "SELECT body FROM notes WHERE path=?1");
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, path); !bound) return store_error(bound.error());
  auto step = stmt->step();
  if (!step) return store_error(step.error());
  if (*step == sql::Step::done) return Json(nullptr);
  auto body = stmt->text(0);
  if (!body) return std::unexpected(body.error());
  return Json(std::move(*body));
}

Result notes_search(Db& db, const std::string& query) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = sql::Statement::prepare(handle(*held),
                                      "SELECT path, snippet(notes_fts, 1, '<mark>', '</mark>', '…', 12) "
                                      "FROM notes_fts WHERE notes_fts MATCH ?1 LIMIT ?2");
  if (!stmt) return store_error(stmt.error());
  if (auto bound = stmt->bind_text(1, query); !bound) return store_error(bound.error());
  if (auto bound = stmt->bind_int64(2, kSearchLimit); !bound) return store_error(bound.error());
  Json hits = Json::array();
  while (true) {
    auto step = stmt->step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) return hits;
    auto path = stmt->text(0);
    if (!path) return std::unexpected(path.error());
    auto snippet = stmt->text(1);
    if (!snippet) return std::unexpected(snippet.error());
    hits.push_back(Json{{"path", std::move(*path)}, {"snippet", std::move(*snippet)}});
  }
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
  if (!data || !*data) return std::nullopt;
  return Asset{std::string((*data)->begin(), (*data)->end()), std::string(content_type_of(path))};
}

}  // namespace quarn::notes
