// The study library's rows of the command table: question look-ups and search, the direct question
// write, content synchronisation, and per-user progress.
//
//   name                      mode  args -> result                                                 events
//   db_get_question           task  (slug, section?) -> {slug, section, frontmatter, body, bodyHash, buildId}
//   db_list_sections          task  () -> [section name]
//   db_list_section           task  (section) -> [{slug, frontmatter}]
//   db_search                 task  (query) -> [{slug, section, title, frontmatter, snippet}], at most 40
//   db_upsert_question        task  (slug, section, frontmatter, body, bodyHash, buildId) -> null
//   sync_content              task  (token) -> {build_id, downloaded, skipped, pruned, already_current}
//   db_set_progress           task  (uid, slug, status) -> null
//   db_list_progress          task  (uid, section) -> {slug: status}
//   db_get_progress           task  (uid, slug) -> status or null
//   db_activity               task  (uid) -> {"YYYY-MM-DD": {"solved": n}}
//   db_adopt_legacy_progress  task  (uid) -> the number of legacy rows adopted
//
// No row emits events. Every row uses the Db state object. Arguments are decoded in the order listed,
// so a call missing several names the first of them. What each body answers and its error texts:
// library/question_store.h, library/content_sync.h, library/progress.h.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"
#include "library/question_store.h"

namespace quarn::library {

// Rows against the build-time content service address, with the default search bounds.
std::vector<Command> commands();

// The same rows with `sync_content` pointed at another content service and `db_search` under other
// bounds (tests).
std::vector<Command> commands_with(std::string content_base, SearchBounds search_bounds = {});

}  // namespace quarn::library
