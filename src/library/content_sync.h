// Content synchronisation: mirrors the content service's current build into the store.
//
// Question documents ("content/<section>/<slug>.md") go to `questions` and `questions_fts`, every other
// file to `files`, and the hash of each stored file to `assets`. Only files whose hash changed are
// downloaded; each is stored in a transaction of its own, so an interrupted run keeps what it stored
// and the next run skips it. A downloaded file's commit does not wait for the disk (the file can be
// fetched again); the store's own level is back before the lock is released. After the last file,
// what the build no longer lists is pruned in one transaction, then meta "build_id" and "pruned_v1"
// are written; a run that finds both current answers after one request.
//
// Errors: the HTTP client's text for transport failures and undecodable answers; "<path>: <error>"
// for a file answered with an error status or a store failure while writing it; "prune: <error>";
// the store's text for the meta writes; kPoisonedLock. Any failure ends the run; nothing is pruned and
// the meta keys keep their old values.
//
// Thread safety: runs on any thread. The Db lock is held only for single store steps (the current
// test, one hash read, one file's transaction, the prune, the meta writes), never across a request,
// so look-ups interleave with a running synchronisation. Two runs may overlap; callers keep one.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/store/db.h"

namespace quarn::library {

struct SyncStats {
  std::string build_id;  // the manifest's build id, or the latest one when already current
  std::uint32_t downloaded = 0;
  std::uint32_t skipped = 0;
  std::uint32_t pruned = 0;  // question rows only
  bool already_current = false;
};

// The answer's keys in their fixed order: build_id, downloaded, skipped, pruned, already_current.
nlohmann::ordered_json to_json(const SyncStats& stats);

// `base_url`: scheme and host of the content service, without a trailing slash.
std::expected<SyncStats, std::string> sync_content_with(Db& db, std::string_view token, std::string_view base_url);

// Against the build-time content service address.
std::expected<SyncStats, std::string> sync_content(Db& db, std::string_view token);

}  // namespace quarn::library
