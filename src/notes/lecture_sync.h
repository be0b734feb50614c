// Lecture notes synchronisation: mirrors the maker's notes repository into the store.
//
// The maker's web site offers two endpoints, both plain GETs without authorization:
//
//   GET <site>/notes-manifest              {"sha": <tree hash>, "files": {<path>: <hash>}}
//   GET <site>/get-notes?path=<path>       the bytes of one file; the value is escaped with
//                                          sync::escape_query_value ("/" -> "%2F", "." -> "%2E")
//
// Paths with a non-empty segment that begins with "." or "_" are not mirrored (drafts, tooling).
// The rest, in byte order, is the kept list. A path ending in ".md" (case-sensitive) is a note and goes
// to `notes` and `notes_fts`, decoded as UTF-8 with invalid sequences replaced; every other path is an
// asset and goes to `note_assets` as raw bytes. Only files whose stored hash differs from the
// manifest's are downloaded, each in a transaction of its own, so a run that stops part-way keeps
// what it stored and the next run skips it. Local rows whose path is not in the kept list are then
// deleted one by one, and meta "notes_tree_sha" is written last: a run that finds it equal to the
// manifest's hash answers after one request. User data (annotations, progress, the notes folder) is
// never touched.
//
// Errors (each ends the run; files committed before stay, "notes_tree_sha" keeps its old value):
//   the HTTP client's text     client build, transport failures, the manifest's error status, a
//                              manifest that does not decode ("error decoding response body: ...")
//   "<path>: <status text>"    a file answered with an error status
//   "<path>: <store error>"    a file's transaction failed (it is rolled back)
//   the store's text           a failure while pruning or writing the tree hash
//   kPoisonedLock              the Db lock was poisoned
// Reading a stored hash or the tree hash never fails: a failed read counts as absent.
//
// Thread safety: runs on any thread. The Db lock is held only for one store step at a time (the tree
// hash test, one hash read, one file's transaction, the prune, the tree hash write), never across a
// request, so other commands interleave with a long run. Two runs may overlap; the pages keep one.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/db.h"
#include "platform/app.h"
#include "platform/json.h"

namespace quarn::notes {

inline constexpr const char* kTreeShaKey = "notes_tree_sha";
inline constexpr const char* kProgressEvent = "notes-sync://progress";

struct NotesManifest {
  std::string sha;
  std::map<std::string, std::string> files;  // path -> hash, in byte order
};

// "sha" and "files" are required and may appear once each; other keys are ignored. Failures answer
// "error decoding response body: <what was wrong>".
std::expected<NotesManifest, std::string> decode_manifest(std::string_view body);

// Whether a manifest path is mirrored: no non-empty "/"-segment begins with "." or "_".
bool kept_path(std::string_view path);

// A note (rather than an asset): the path ends in ".md", compared case-sensitively.
bool is_note(std::string_view path);

std::string manifest_url(std::string_view site);
std::string file_url(std::string_view site, std::string_view path);

struct NotesSyncStats {
  std::string sha;
  std::uint32_t total = 0;       // length of the kept list
  std::uint32_t downloaded = 0;  // fetched and stored in this run
  std::uint32_t skipped = 0;     // stored hash already matched
  std::uint32_t deleted = 0;     // local rows no longer in the kept list
  bool already_current = false;  // the tree hash matched; no file was compared
};

// Keys in their fixed order: sha, total, downloaded, skipped, deleted, already_current.
Json to_json(const NotesSyncStats& stats);

// Runs one synchronisation against the site at `site` (scheme and host, no trailing "/"). After each
// downloaded file, emits kProgressEvent with {done, total, path}: `done` is the file's 1-based position
// in the kept list, unchanged files included. A failed emit is ignored. `app` and `db` must outlive
// the call.
std::expected<NotesSyncStats, std::string> notes_sync(platform::App& app, Db& db, std::string_view site);

// The meta table, on a connection whose Db lock the caller holds. meta_get answers nothing for a
// missing key and for any store failure.
std::optional<std::string> meta_get(sqlite3* db, std::string_view key);
std::expected<void, db::Error> meta_set(sqlite3* db, std::string_view key, std::string_view value);

}  // namespace quarn::notes
