// Records of one code run as the pages send and receive them: CaseSpec (one test case), CaseResult
// (one judged case, also the payload of "exec-case:<runId>") and ExecResult (the answer of
// exec_run_cases).
//
// JSON keys, in this order:
//   CaseSpec    stdin (text), expected (text), hidden (bool, optional, default false); also accepted
//               as an array [stdin, expected] or [stdin, expected, hidden]; other object keys ignored
//   CaseResult  index, verdict, timeMs, memoryMb, stdout, hidden
//   ExecResult  verdict, compileOutput, cases
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/json.h"
#include "runner/verdict.h"

namespace quarn::run {

struct CaseSpec {
  std::string stdin_text;
  std::string expected;
  bool hidden = false;
};

struct CaseResult {
  std::size_t index = 0;
  verdict::Verdict verdict = verdict::Verdict::runtime_error;
  std::uint64_t time_ms = 0;
  double memory_mb = 0;  // peak resident memory in units of 2^20 bytes, six decimals at most
  std::string stdout_text;
  bool hidden = false;
};

struct ExecResult {
  verdict::Verdict verdict = verdict::Verdict::ok;
  std::string compile_output;
  std::vector<CaseResult> cases;
};

// Reads one case from an object or an array; the error is the reason text of a decoding error
// (e.g. "missing field `stdin`").
std::expected<CaseSpec, std::string> case_spec_from_json(const Json& value);

// "compile_error" for a failed build, else the verdict of the lowest-index case that is not ok.
verdict::Verdict overall_verdict(const std::vector<CaseResult>& cases);

Json to_json(const CaseResult& result);
Json to_json(const ExecResult& result);

}  // namespace quarn::run
