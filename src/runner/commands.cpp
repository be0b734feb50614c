/*
 * Turns command calls into calls of the toolchain, case-running and SQL session code, and their
 * results into Json. Apart from detect_toolchains, which takes no arguments, each handler reads
 * its arguments by name and passes a failure on as the command's error. The SQL handlers share one
 * SqlSessions object taken from the call's state, so it must be registered before they run.
 */
#include "runner/commands.h"

#include "runner/detect.h"
#include "runner/exec.h"
#include "runner/sql_sessions.h"

namespace quarn::runner {

namespace {

Result detect_toolchains(Invocation&) { return detect::to_json(detect::detect_toolchains_sync()); }

Result exec_run_cases(Invocation& call) {
  exec::Request request;
  request.run_id = call.args.text("runId");
  request.language = call.args.text("language");
  request.source = call.args.text("source");
  request.limits.time_limit_ms = call.args.u64("timeLimitMs");
  request.limits.memory_limit_mb = call.args.number("memoryLimitMb");
  const Json& cases = call.args.value("cases");
  // fail must not return: the loop below needs an array, and *spec is read right after the second
  // call of it.
  if (!cases.is_array()) call.args.fail("cases", "invalid type: " + describe_json(cases) + ", expected a sequence");
  for (const Json& item : cases) {
    auto spec = run::case_spec_from_json(item);
    if (!spec) call.args.fail("cases", spec.error());
    request.cases.push_back(std::move(*spec));
  }
  auto result = exec::run_cases(call.app, request);
  if (!result) return std::unexpected(std::move(result.error()));
  return run::to_json(*result);
}

Result sql_session_open(Invocation& call) {
  const std::string id = call.args.text("id");
  const std::string setup = call.args.text("setup");
  auto opened = sqlpractice::open_session(call.state<SqlSessions>(), id, setup);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // A setup that fails is not a failed command: its text goes back as an ordinary Json text, and
  // null means there is none. Only the outer error fails the call.
  if (!opened->has_value()) return Json(nullptr);
  return Json(**opened);
}

Result sql_session_exec(Invocation& call) {
  const std::string id = call.args.text("id");
  const std::string query = call.args.text("query");
  auto result = sqlpractice::exec_session(call.state<SqlSessions>(), id, query);
  if (!result) return std::unexpected(std::move(result.error()));
  return sqlpractice::to_json(*result);
}

Result sql_session_close(Invocation& call) {
  const std::string id = call.args.text("id");
  if (auto closed = sqlpractice::close_session(call.state<SqlSessions>(), id); !closed)
    return std::unexpected(std::move(closed.error()));
  return Json(nullptr);
}

}  // namespace

std::vector<Command> commands() {
  return {
      {"detect_toolchains", Mode::blocking, detect_toolchains}, {"exec_run_cases", Mode::blocking, exec_run_cases},
      {"sql_session_open", Mode::blocking, sql_session_open},   {"sql_session_exec", Mode::blocking, sql_session_exec},
      {"sql_session_close", Mode::task, sql_session_close},
  };
}

}  // namespace quarn::runner
