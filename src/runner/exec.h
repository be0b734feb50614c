// exec_run_cases: build a source text (through the build cache) and judge it against test cases,
// sending each judged case as the event "exec-case:<runId>" before the next one starts.
//
// Errors of the command (not of the user's code): "no test cases provided", the data directory's
// resolver text, the detection texts ("unsupported language: <key>", "no <key> toolchain detected on
// this machine") and the system's text when the run's work folder cannot be made. A failed build is
// an answer: verdict "compile_error" with the build's text and no cases (and no events).
//
// Blocks for the whole run; the command row runs it on the blocking pool. Concurrent runs share only
// the build cache; each has its own work folder under cache/run, removed when the run ends.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "platform/app.h"
#include "runner/compile.h"
#include "runner/detect.h"
#include "runner/records.h"
#include "runner/run.h"

namespace quarn::exec {

struct Request {
  std::string run_id;
  std::string language;
  std::string source;
  run::Limits limits;
  std::vector<run::CaseSpec> cases;
};

// Seams for tests; the defaults are the product's limits.
struct Options {
  detect::Options detect;
  compile::PrepareOptions prepare;
};

std::expected<run::ExecResult, std::string> run_cases(platform::App& app, const Request& request,
                                                      const Options& options = {});

}  // namespace quarn::exec
