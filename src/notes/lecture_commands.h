// The lecture notes' rows of the command table (every one a task using the Db state):
//
//   notes_sync     task  ()       -> NotesSyncStats, events "notes-sync://progress"
//   notes_status   task  ()       -> {count, treeSha}
//   note_get       task  (path)   -> the note's text, or null
//   notes_search   task  (query)  -> [{path, snippet}]
//
// Contracts and error texts: notes/lecture_sync.h and notes/lecture_lookups.h.
#pragma once

#include <string>
#include <vector>

#include "core/ipc/command.h"

namespace quarn::notes {

// Rows against the build-time address of the maker's web site.
std::vector<Command> lecture_commands();

// The same rows with `notes_sync` pointed at another site (tests).
std::vector<Command> lecture_commands_with(std::string site);

}  // namespace quarn::notes
