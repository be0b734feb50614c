// Look-ups of the synchronised lecture notes: the state of the local mirror, one note's text, a
// full-text search over the notes, and the stored bytes of one asset for the "notes" scheme.
//
//   notes_status   "SELECT COUNT(*) FROM notes" and meta "notes_tree_sha", under one lock hold
//                  -> {count, treeSha}: assets are not counted; treeSha is null when absent or unreadable
//   note_get       "SELECT body FROM notes WHERE path=?1" -> the body, or null when no row has the path
//                  (paths compare exactly: a different case is another path)
//   notes_search   the query goes to FTS5 MATCH as a bound parameter, so its whole syntax applies
//                  -> at most 40 {path, snippet} in the engine's order; snippets wrap matches in
//                  "<mark>"/"</mark>", hold at most 12 tokens and mark cuts with "…"
//
// Errors: kPoisonedLock, or the store's own text (an FTS5 syntax error included). Nothing is written.
//
// Thread safety: each function takes the Db lock for its statements only and releases it before
// answering; asset_lookup runs on a connection whose lock the caller holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ipc/command.h"
#include "core/store/db.h"

namespace quarn::notes {

Result notes_status(Db& db);
Result note_get(Db& db, const std::string& path);
Result notes_search(Db& db, const std::string& query);

struct Asset {
  std::string bytes;
  std::string content_type;
};

// The content type of a stored file by the text after the last "." of the whole path (the whole path
// when it has none), ASCII-lower-cased; "application/octet-stream" for anything unknown.
std::string_view content_type_of(std::string_view path);

// The `note_assets` row of `path` ("SELECT data FROM note_assets WHERE path=?1"): a missing row and
// any store failure both answer nothing.
std::optional<Asset> asset_lookup(sqlite3* db, std::string_view path);

}  // namespace quarn::notes
