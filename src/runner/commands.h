// The practice runtime's rows of the command table:
//
//   detect_toolchains   blocking  ()                                   -> ToolchainStatus
//   exec_run_cases      blocking  (runId, language, source, timeLimitMs, memoryLimitMb, cases)
//                                                                      -> ExecResult, events "exec-case:<runId>"
//   sql_session_open    blocking     (id, setup)                          -> null or the setup's error text
//   sql_session_exec    blocking  (id, query)                          -> SqlExecResult
//   sql_session_close   task      (id)                                 -> null
//
// The SQL rows need the SqlSessions state object (runner/sql_sessions.h) in the registry.
#pragma once

#include <vector>

#include "core/ipc/command.h"

namespace quarn::runner {

std::vector<Command> commands();

}  // namespace quarn::runner
