// The notes subsystem's rows of the command table. The user's notes folder (notes/usernotes.h):
//
//   un_root_path      task  ()                       -> text, the notes folder's absolute path
//   un_list           task  ()                       -> [Entry [path, dir, size, created, modified]]
//   un_read           task  (path)                   -> text
//   un_write          task  (path, content)          -> SaveResult {modified, size}
//   un_mkdir          task  (path)                   -> null
//   un_delete         task  (path)                   -> null
//   un_rename         task  (from, to)               -> null
//   un_duplicate      task  (from, to)               -> null
//   un_exists         task  (path)                   -> boolean
//   un_sidecar_read   task  (path)                   -> text or null
//   un_sidecar_write  task  (path, json)             -> null
//   un_snapshot       task  (path, content)          -> null
//   un_versions       task  (path)                   -> [Version {id, at, size}], newest first
//   un_version_read   task  (path, id)               -> text
//   un_save_asset     task  (name, bytes)            -> text, "usernote://assets/<file>"
//   un_export         task  (name, content)          -> text, the written file's absolute path
//   un_search         task  (query, limit?)          -> [Hit {path, name, line, snippet, title_match}]
//
// No row emits events or needs a state object. commands() also appends the rows of the lecture
// notes and of the annotations, which their own files provide.
//
// un_list answers each Entry as an array, not an object (notes/usernotes.h); its name is its path's last
// segment.
#pragma once

#include <vector>

#include "core/ipc/command.h"

namespace quarn::notes {

std::vector<Command> commands();

std::vector<Command> lecture_commands();
std::vector<Command> annotation_commands();

}  // namespace quarn::notes
