#include "library/content_sync.h"
#include "core/text/utf8.h"

#include <quarn/build_settings.h>
#include <cstdio>
#include <format>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/net/http_client.h"
#include "core/net/http_status.h"
#include "core/store/access.h"
#include "core/store/meta.h"
#include "core/store/sql.h"
#include "library/content_service.h"
#include "library/document.h"
#include "library/question_store.h"

namespace quarn::library {

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlank = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

bool success(long status) { return status >= 200 && status <= 299; }

// The body of a successful answer; transport failures and error statuses answer the client's text.
std::expected<std::string, std::string> fetch(sync::HttpClient& client, const std::string& url,
                                              const Headers& headers) {
  auto response = client.get(url, headers);
  if (!response) return std::unexpected(response.error());
  if (!success(response->status)) return std::unexpected(sync::status_error(response->status, url));
  return std::move(response->body);
}

// The hash stored for a path; any failure of the read counts as none, so the file is fetched again.
std::expected<std::optional<std::string>, std::string> stored_hash(Db& db, const std::string& path) {
  return store::with_store(db, [&](sqlite3* conn) -> std::expected<std::optional<std::string>, db::Error> {
    auto stmt = sql::Statement::bound(conn, "SELECT hash FROM assets WHERE path=?1", path);
    if (!stmt) return std::optional<std::string>();
    auto hash = sql::first_row(*stmt, [](const sql::Statement& row) { return row.text(0); });
    if (!hash) return std::optional<std::string>();
    return std::move(*hash);
  });
}

// The build is stored and the prune has run for it; a failed read counts as not current.
std::expected<bool, db::Error> already_current(sqlite3* db, const std::string& build_id) {
  auto stored = store::meta_get(db, "build_id");
  auto pruned = store::meta_get(db, "pruned_v1");
  return stored && *stored == build_id && pruned && pruned->has_value();
}

// A store error of one step, its text prefixed with what the step was about.
db::Error about(std::string_view what, db::Error error) {
  error.message = std::format("{}: {}", what, error.message);
  return error;
}

std::expected<void, db::Error> write_plain_file(sqlite3* db, const std::string& path, std::string_view bytes,
                                                const std::string& hash, const std::string& build_id) {
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto stmt = sql::Statement::bound(
      db,
      "INSERT INTO files(path, data, hash, build_id) VALUES(?1, ?2, ?3, ?4) "
      "ON CONFLICT(path) DO UPDATE SET data=excluded.data, hash=excluded.hash, build_id=excluded.build_id",
      path, data, hash, build_id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

std::expected<void, db::Error> write_asset(sqlite3* db, const std::string& path, const std::string& hash) {
  auto stmt = sql::Statement::bound(
      db, "INSERT INTO assets(path, hash) VALUES(?1, ?2) ON CONFLICT(path) DO UPDATE SET hash=excluded.hash", path,
      hash);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

// A downloaded file can always be fetched again, so its commit does not wait for the disk. With the
// store's log in WAL mode a commit at synchronous=NORMAL is still atomic and never damages the store; a
// power cut may only take back the files committed since the log last reached the disk, and the next
// commit at the store's own level (any other command's write, the meta writes that end the run) syncs
// the log with everything before it. One wait for the disk per file was most of a large sync's time.
// The store's level is put back before the lock is released, so no other command's write is relaxed.
class RelaxedCommit {
 public:
  explicit RelaxedCommit(sqlite3* db) : db_(db) {
    std::int64_t level = 0;
    {
      auto stmt = sql::Statement::bound(db, "PRAGMA synchronous");
      if (!stmt) return;
      auto read = sql::first_row(*stmt, [](const sql::Statement& row) { return row.int64(0); });
      if (!read || !*read) return;
      level = **read;
    }
    if (level <= 1) return;  // already NORMAL or OFF: nothing to relax
    if (!sql::exec(db, "PRAGMA synchronous=NORMAL")) return;
    restore_ = std::format("PRAGMA synchronous={}", level);
  }
  ~RelaxedCommit() {
    if (!restore_.empty()) (void)sql::exec(db_, restore_);
  }
  RelaxedCommit(const RelaxedCommit&) = delete;
  RelaxedCommit& operator=(const RelaxedCommit&) = delete;

 private:
  sqlite3* db_;
  std::string restore_;
};

// One downloaded file, with its assets row, in one transaction.
std::expected<void, db::Error> write_file(sqlite3* db, const std::string& path, std::string_view bytes,
                                          const std::string& hash, const std::string& build_id) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  if (auto parts = md_parts(path)) {
    std::string text = text::decode_utf8_lossy(bytes);
    StoredQuestion question{
        std::move(parts->slug), std::move(parts->section), extract_frontmatter(text), std::move(text), hash, build_id};
    if (auto written = write_question(db, question); !written) return written;
  } else {
    if (auto written = write_plain_file(db, path, bytes, hash, build_id); !written) return written;
  }
  if (auto written = write_asset(db, path, hash); !written) return written;
  return tx->commit();
}

// Removes every question, index row, file and hash the manifest no longer lists, in one transaction;
// answers the number of question rows removed.
std::expected<std::uint32_t, db::Error> prune(sqlite3* db, const Manifest& manifest) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  if (auto made = sql::exec(db,
                            "CREATE TEMP TABLE IF NOT EXISTS sync_paths(path TEXT PRIMARY KEY);"
                            "CREATE TEMP TABLE IF NOT EXISTS sync_slugs(slug TEXT PRIMARY KEY);"
                            "DELETE FROM sync_paths; DELETE FROM sync_slugs;");
      !made)
    return std::unexpected(made.error());

  auto add_path = sql::Statement::prepare(db, "INSERT OR IGNORE INTO sync_paths(path) VALUES(?1)");
  if (!add_path) return std::unexpected(add_path.error());
  auto add_slug = sql::Statement::prepare(db, "INSERT OR IGNORE INTO sync_slugs(slug) VALUES(?1)");
  if (!add_slug) return std::unexpected(add_slug.error());
  for (const auto& [section, files] : manifest.sections) {
    for (const auto& [path, hash] : files) {
      add_path->reset();
      if (auto bound = add_path->bind_text(1, path); !bound) return std::unexpected(bound.error());
      if (auto ran = add_path->run(); !ran) return std::unexpected(ran.error());
      if (auto parts = md_parts(path)) {
        add_slug->reset();
        if (auto bound = add_slug->bind_text(1, parts->slug); !bound) return std::unexpected(bound.error());
        if (auto ran = add_slug->run(); !ran) return std::unexpected(ran.error());
      }
    }
  }

  if (auto ran = sql::exec(db, "DELETE FROM questions WHERE slug NOT IN (SELECT slug FROM sync_slugs)"); !ran)
    return std::unexpected(ran.error());
  const auto pruned = static_cast<std::uint32_t>(sqlite3_changes64(db));
  if (auto ran = sql::exec(db,
                           "DELETE FROM questions_fts WHERE slug NOT IN (SELECT slug FROM sync_slugs);"
                           "DELETE FROM files WHERE path NOT IN (SELECT path FROM sync_paths);"
                           "DELETE FROM assets WHERE path NOT IN (SELECT path FROM sync_paths);");
      !ran)
    return std::unexpected(ran.error());
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return pruned;
}

}  // namespace

nlohmann::ordered_json to_json(const SyncStats& stats) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["build_id"] = stats.build_id;
  out["downloaded"] = stats.downloaded;
  out["skipped"] = stats.skipped;
  out["pruned"] = stats.pruned;
  out["already_current"] = stats.already_current;
  return out;
}

std::expected<SyncStats, std::string> sync_content_with(Db& db, std::string_view token, std::string_view base_url) {
  std::fprintf(stderr, "[sync] content sync started\n");
  auto client = sync::http_client();
  if (!client) return std::unexpected(client.error());
  const Headers headers{{"authorization", "Bearer " + std::string(trim(token))}};

  auto latest_body = fetch(*client, latest_url(base_url), headers);
  if (!latest_body) return std::unexpected(latest_body.error());
  auto latest = decode_latest(*latest_body);
  if (!latest) return std::unexpected(latest.error());

  auto current = store::with_store(db, [&](sqlite3* conn) { return already_current(conn, latest->build_id); });
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current) return SyncStats{latest->build_id, 0, 0, 0, true};

  auto manifest_body = fetch(*client, manifest_url(base_url, latest->build_id), headers);
  if (!manifest_body) return std::unexpected(manifest_body.error());
  auto manifest = decode_manifest(*manifest_body);
  if (!manifest) return std::unexpected(manifest.error());

  SyncStats stats{manifest->build_id};
  for (const auto& [section, files] : manifest->sections) {
    for (const auto& [path, hash] : files) {
      auto stored = stored_hash(db, path);
      if (!stored) return std::unexpected(stored.error());
      if (*stored == hash) {
        ++stats.skipped;
        continue;
      }
      const std::string url = file_url(base_url, manifest->build_id, path);
      auto response = client->get(url, headers);
      if (!response) return std::unexpected(response.error());
      if (!success(response->status))
        return std::unexpected(std::format("{}: {}", path, sync::status_error(response->status, url)));

      auto written = store::with_store(db, [&](sqlite3* conn) -> std::expected<void, db::Error> {
        const RelaxedCommit relaxed(conn);
        auto file = write_file(conn, path, response->body, hash, manifest->build_id);
        if (!file) return std::unexpected(about(path, std::move(file.error())));
        return {};
      });
      if (!written) return std::unexpected(std::move(written.error()));
      ++stats.downloaded;
    }
  }

  auto pruned = store::with_store(db, [&](sqlite3* conn) -> std::expected<std::uint32_t, db::Error> {
    auto removed = prune(conn, *manifest);
    if (!removed) return std::unexpected(about("prune", std::move(removed.error())));
    return *removed;
  });
  if (!pruned) return std::unexpected(std::move(pruned.error()));
  stats.pruned = *pruned;

  auto marked = store::with_store(db, [&](sqlite3* conn) -> std::expected<void, db::Error> {
    if (auto set = store::meta_set(conn, "build_id", manifest->build_id); !set) return set;
    return store::meta_set(conn, "pruned_v1", "1");
  });
  if (!marked) return std::unexpected(std::move(marked.error()));
  if (stats.pruned > 0) std::fprintf(stderr, "[sync] pruned %u question(s) removed upstream\n", stats.pruned);
  return stats;
}

std::expected<SyncStats, std::string> sync_content(Db& db, std::string_view token) {
  return sync_content_with(db, token, settings::kContentBase);
}

}  // namespace quarn::library
