// Assessments and integrity: rows of the command table.
//
//   integrity_start_session   task  (attemptId, policy, watchProcesses, watchDisplays) -> session id
//   integrity_stop_session    task  (sessionId)                          -> null
//   integrity_log_event       task  (sessionId, ts, kind, severity, confidence, detail) -> {seq, hash}
//   integrity_heads           task  (attemptId)                          -> [{sessionId, headSeq, headHash}]
//   integrity_events          task  (attemptId)                          -> [{sessionId, seq, ts, type, severity,
//                                                                            confidence, detail}]
//   integrity_verify          task  (attemptId)                          -> [{sessionId, events, ok, brokenAt,
//                                                                            headSeq, headHash, policy}]
//   integrity_store_evidence  task  (sessionId, seq, image)              -> null
//   integrity_get_evidence    task  (sessionId, seq)                     -> bytes or null
//   integrity_list_evidence   task  (attemptId)                          -> [{sessionId, seq}]
//   integrity_poke            task  (sessionId)                          -> null
//   integrity_snapshot        task  ()                                   -> {monitors, flagged, scanMs}
//   app_owns_foreground       sync  ()                                   -> boolean
//   db_get_oa_attempt         task  (id)                                 -> payload text or null
//   db_save_oa_attempt        task  (id, payload)                        -> null
//   db_list_oa_attempts       task  ()                                   -> [{id, payload, updatedAt}]
//   db_save_oa_template       task  (id, payload)                        -> null
//   db_list_oa_templates      task  ()                                   -> [{id, payload, createdAt}]
//   oa_clock_start            sync  ()                                   -> null, events "oa://tick"
//   oa_clock_stop             sync  ()                                   -> null
//
// A watching session's watcher emits "integrity://event" (integrity/watcher.h). The rows need the Db,
// Watchers and OaClock state objects in the registry.
#pragma once

#include <vector>

#include "core/ipc/command.h"

namespace quarn::integrity {

std::vector<Command> commands();

}  // namespace quarn::integrity
