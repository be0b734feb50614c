/*
 * Brings the local store in line with a site's file list. notes_sync fetches the manifest, decodes
 * it, filters it with kept_path and stops early if the stored tree hash already matches. Otherwise
 * it compares the files one by one through stored_hash, downloads what differs and stores it with
 * write_file, then prunes leftovers and records the tree hash. That order matters, because the
 * tree hash vouches for all the steps before it. Helpers that take a sqlite3* expect the caller to
 * hold the Db lock, while stored_hash takes the lock itself.
 */
#include "notes/lecture_sync.h"

#include <format>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>
#include <vector>

#include "core/ipc/command.h"
#include "core/net/http_client.h"
#include "core/net/http_status.h"
#include "core/store/access.h"
#include "core/store/meta.h"
#include "core/store/sql.h"
#include "core/text/utf8.h"

namespace quarn::notes {

namespace {

constexpr std::string_view kDecodeError = "error decoding response body: ";

bool success(long status) { return status >= 200 && status <= 299; }

// The hash stored for a path; a missing row and any store failure both read as none, which costs one
// download at worst.
std::expected<std::optional<std::string>, std::string> stored_hash(Db& db, const std::string& path) {
  // The lock is held until this function returns, so it is free again before any download starts.
  // A lock that cannot be taken is the one failure reported to the caller.
  auto held = db.conn.lock();
  if (!held) return std::unexpected(held.error());
  // write_file picks the table with the same is_note test, so the hash is looked up where the last
  // run put it. Change both together.
  auto stmt = sql::Statement::prepare((*held)->get(), is_note(path) ? "SELECT hash FROM notes WHERE path=?1"
                                                                    : "SELECT hash FROM note_assets WHERE path=?1");
  if (!stmt || !stmt->bind_text(1, path)) return std::optional<std::string>();
  auto step = stmt->step();
  if (!step || *step != sql::Step::row) return std::optional<std::string>();
  auto hash = stmt->text(0);
  if (!hash) return std::optional<std::string>();
  return std::optional<std::string>(std::move(*hash));
}

std::expected<void, db::Error> run_bound(sqlite3* db, std::string_view query, std::string_view path) {
  auto stmt = sql::Statement::prepare(db, query);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, path); !bound) return bound;
  return stmt->run();
}

std::expected<void, db::Error> write_note(sqlite3* db, const std::string& path, std::string_view bytes,
                                          const std::string& hash) {
  // The body is decoded once so that the note and its search index hold the same text. The hash
  // stored beside it is the manifest's, not one computed from these bytes, since the next run
  // compares it with the manifest again.
  const std::string body = text::decode_utf8_lossy(bytes);
  auto stmt = sql::Statement::prepare(db,
                                      "INSERT INTO notes(path, body, hash, updated_at) "
                                      "VALUES(?1, ?2, ?3, CAST(strftime('%s','now') AS INTEGER)) "
                                      "ON CONFLICT(path) DO UPDATE SET body=excluded.body, hash=excluded.hash, "
                                      "updated_at=excluded.updated_at");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_text(1, path); !bound) return bound;
  if (auto bound = stmt->bind_text(2, body); !bound) return bound;
  if (auto bound = stmt->bind_text(3, hash); !bound) return bound;
  if (auto ran = stmt->run(); !ran) return ran;
  // An FTS5 table has no unique key to upsert on. Without this delete a changed note would keep
  // its old index row too, and a search could find it twice.
  if (auto ran = run_bound(db, "DELETE FROM notes_fts WHERE path=?1", path); !ran) return ran;
  auto index = sql::Statement::prepare(db, "INSERT INTO notes_fts(path, body) VALUES(?1, ?2)");
  if (!index) return std::unexpected(index.error());
  if (auto bound = index->bind_text(1, path); !bound) return bound;
  if (auto bound = index->bind_text(2, body); !bound) return bound;
  return index->run();
}

std::expected<void, db::Error> write_asset(sqlite3* db, const std::string& path, std::string_view bytes,
                                           const std::string& hash) {
  auto stmt = sql::Statement::prepare(db,
                                      "INSERT INTO note_assets(path, data, hash) VALUES(?1, ?2, ?3) "
                                      "ON CONFLICT(path) DO UPDATE SET data=excluded.data, hash=excluded.hash");
  if (!stmt) return std::unexpected(stmt.error());
  // The span only views the downloaded bytes, and its explicit length keeps zero bytes inside
  // images intact.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto bound = stmt->bind_text(1, path); !bound) return bound;
  if (auto bound = stmt->bind_blob(2, data); !bound) return bound;
  if (auto bound = stmt->bind_text(3, hash); !bound) return bound;
  return stmt->run();
}

// One downloaded file in one transaction; a failure rolls it back whole, so no note is ever stored
// without its index row.
std::expected<void, db::Error> write_file(sqlite3* db, const std::string& path, std::string_view bytes,
                                          const std::string& hash) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  auto written = is_note(path) ? write_note(db, path, bytes, hash) : write_asset(db, path, bytes, hash);
  if (!written) return written;
  return tx->commit();
}

// Reads the whole column into memory, so prune can delete from the same table with no SELECT still
// stepping over it. Rows with a NULL path are left out.
std::expected<std::vector<std::string>, db::Error> all_paths(sqlite3* db, std::string_view query) {
  auto stmt = sql::Statement::prepare(db, query);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::string> paths;
  while (true) {
    auto step = stmt->step();
    if (!step) return std::unexpected(step.error());
    if (*step == sql::Step::done) return paths;
    auto path = stmt->opt_text(0);
    if (!path) return std::unexpected(std::move(path.error()));
    if (*path) paths.push_back(std::move(**path));
  }
}

// Deletes every local note and asset the kept list no longer has, statement by statement: a failure
// keeps what was deleted before it.
std::expected<std::uint32_t, db::Error> prune(sqlite3* db, const std::map<std::string, std::string>& kept) {
  // Both lists are read before the first delete, so a failed read leaves the tables untouched.
  auto notes = all_paths(db, "SELECT path FROM notes");
  if (!notes) return std::unexpected(notes.error());
  auto assets = all_paths(db, "SELECT path FROM note_assets");
  if (!assets) return std::unexpected(assets.error());
  std::uint32_t deleted = 0;
  for (const auto& path : *notes) {
    if (kept.contains(path)) continue;
    if (auto ran = run_bound(db, "DELETE FROM notes WHERE path=?1", path); !ran) return std::unexpected(ran.error());
    if (auto ran = run_bound(db, "DELETE FROM notes_fts WHERE path=?1", path); !ran)
      return std::unexpected(ran.error());
    // A note and its index row count as one deletion.
    ++deleted;
  }
  for (const auto& path : *assets) {
    if (kept.contains(path)) continue;
    if (auto ran = run_bound(db, "DELETE FROM note_assets WHERE path=?1", path); !ran)
      return std::unexpected(ran.error());
    ++deleted;
  }
  return deleted;
}

std::string describe(const nlohmann::json& value) { return describe_json(Json(value)); }

}  // namespace

std::expected<NotesManifest, std::string> decode_manifest(std::string_view body) {
  // The DOM parser keeps the last of two equal keys; a repeated "sha" or "files" must fail instead,
  // so the top-level keys are counted as they arrive.
  int sha_seen = 0;
  int files_seen = 0;
  const auto count_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    // Keys of the outer object arrive at depth 1 and those inside "files" at depth 2, so a
    // mirrored file that is itself named "sha" is not counted.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (key == "sha") ++sha_seen;
      if (key == "files") ++files_seen;
    }
    // Returning true keeps the element in the document; the callback only counts.
    return true;
  };
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(body.begin(), body.end(), count_keys);
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::format("{}{}", kDecodeError, error.what()));
  }
  // This comes before the field checks, since a body such as [] would otherwise be reported as
  // missing "sha" and not as the wrong type.
  if (!doc.is_object())
    return std::unexpected(
        std::format("{}invalid type: {}, expected struct NotesManifest", kDecodeError, describe(doc)));
  // Once both counts are exactly 1, the at() calls below cannot throw. With both fields absent,
  // the error names "sha", the first in the list.
  for (const auto& [name, seen] : {std::pair{"sha", sha_seen}, std::pair{"files", files_seen}}) {
    if (seen == 0) return std::unexpected(std::format("{}missing field `{}`", kDecodeError, name));
    if (seen > 1) return std::unexpected(std::format("{}duplicate field `{}`", kDecodeError, name));
  }
  const auto& sha = doc.at("sha");
  if (!sha.is_string())
    return std::unexpected(std::format("{}invalid type: {}, expected a string", kDecodeError, describe(sha)));
  const auto& files = doc.at("files");
  if (!files.is_object())
    return std::unexpected(std::format("{}invalid type: {}, expected a map", kDecodeError, describe(files)));
  NotesManifest manifest{sha.get<std::string>(), {}};
  // One hash that is not a string fails the whole manifest. An empty map is accepted and leads to
  // an empty kept list.
  for (const auto& [path, hash] : files.items()) {
    if (!hash.is_string())
      return std::unexpected(std::format("{}invalid type: {}, expected a string", kDecodeError, describe(hash)));
    manifest.files[path] = hash.get<std::string>();
  }
  return manifest;
}

// Checks the path segment by segment. "img/_src/a.png" passes "img" and is refused at "_src",
// while "a//b" is kept because the empty segment is skipped. A dot or underscore later in a name,
// as in "my_note.md", does no harm.
bool kept_path(std::string_view path) {
  while (true) {
    const auto slash = path.find('/');
    // On the last segment slash is npos, and substr then takes all that remains.
    const std::string_view segment = path.substr(0, slash);
    if (!segment.empty() && (segment.front() == '.' || segment.front() == '_')) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}

bool is_note(std::string_view path) { return path.ends_with(".md"); }

std::string manifest_url(std::string_view site) { return std::format("{}/notes-manifest", site); }

std::string file_url(std::string_view site, std::string_view path) {
  return std::format("{}/get-notes?path={}", site, sync::escape_query_value(path));
}

Json to_json(const NotesSyncStats& stats) {
  Json out = Json::object();
  out["sha"] = stats.sha;
  out["total"] = stats.total;
  out["downloaded"] = stats.downloaded;
  out["skipped"] = stats.skipped;
  out["deleted"] = stats.deleted;
  out["already_current"] = stats.already_current;
  return out;
}

std::optional<std::string> meta_get(sqlite3* db, std::string_view key) {
  auto value = store::meta_get(db, key);
  return value ? *value : std::nullopt;
}

std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value) {
  return store::meta_set(db, key, value);
}

std::expected<NotesSyncStats, std::string> notes_sync(platform::App& app, Db& db, std::string_view site) {
  auto client = sync::http_client();
  if (!client) return std::unexpected(client.error());

  const std::string index_url = manifest_url(site);
  auto answer = client->get(index_url);
  if (!answer) return std::unexpected(answer.error());
  if (!success(answer->status)) return std::unexpected(sync::status_error(answer->status, index_url));
  auto manifest = decode_manifest(answer->body);
  if (!manifest) return std::unexpected(manifest.error());

  std::map<std::string, std::string> kept;
  // Hashes are moved out of the manifest here, so later code must read them from kept.
  // manifest->sha stays intact and is used until the end of the run.
  for (auto& [path, hash] : manifest->files)
    if (kept_path(path)) kept.emplace(path, std::move(hash));
  NotesSyncStats stats{manifest->sha, static_cast<std::uint32_t>(kept.size())};

  {
    auto held = db.conn.lock();
    if (!held) return std::unexpected(held.error());
    // An absent or unreadable tree hash is an empty optional, which equals no string, so the run
    // goes on to compare the files.
    if (meta_get((*held)->get(), kTreeShaKey) == manifest->sha) {
      // Counting every file as skipped keeps downloaded + skipped equal to total, as it is after a
      // full run.
      stats.skipped = stats.total;
      stats.already_current = true;
      return stats;
    }
  }

  std::uint32_t position = 0;
  for (const auto& [path, hash] : kept) {
    // Raised before the skip test, so progress follows the list and not the downloads: if only the
    // third of three files changed, the single event says done 3 of 3.
    ++position;
    auto stored = stored_hash(db, path);
    if (!stored) return std::unexpected(stored.error());
    // A path with no stored hash never equals the manifest's, so new files take the download route
    // too.
    if (*stored == hash) {
      ++stats.skipped;
      continue;
    }
    const std::string url = file_url(site, path);
    auto file = client->get(url);
    if (!file) return std::unexpected(file.error());
    if (!success(file->status))
      return std::unexpected(std::format("{}: {}", path, sync::status_error(file->status, url)));
    {
      // Taken only after the download has finished, so a slow site does not block other users of
      // the store.
      auto held = db.conn.lock();
      if (!held) return std::unexpected(held.error());
      if (auto written = write_file((*held)->get(), path, file->body, hash); !written)
        return std::unexpected(std::format("{}: {}", path, written.error().message));
    }
    ++stats.downloaded;
    (void)app.emit(kProgressEvent, Json{{"done", position}, {"total", stats.total}, {"path", path}});
  }

  {
    // Reached only when each kept file is stored or already matched. A run that fails on a
    // download therefore removes nothing.
    auto held = db.conn.lock();
    if (!held) return std::unexpected(held.error());
    auto deleted = prune((*held)->get(), kept);
    if (!deleted) return std::unexpected(std::move(deleted.error().message));
    stats.deleted = *deleted;
  }
  {
    // Were this written any earlier, a run that failed afterwards would look current to the next
    // one, which would then never fetch the rest.
    auto held = db.conn.lock();
    if (!held) return std::unexpected(held.error());
    if (auto set = meta_set((*held)->get(), kTreeShaKey, manifest->sha); !set)
      return std::unexpected(std::move(set.error().message));
  }
  return stats;
}

}  // namespace quarn::notes
