// Verdicts of code runs: the rule that judges one finished test case and the output normaliser that
// decides whether a program's output matches the expected output.
//
// Pure functions, no side effects; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quarn::verdict {

// Declared in this order; serialised as the strings of verdict_name().
enum class Verdict {
  ok,
  wrong_answer,
  tle,
  mle,
  runtime_error,
  compile_error,  // only ever the verdict of a whole run
};

std::string_view verdict_name(Verdict verdict);

// What judging one case needs to know about the program's end.
struct CaseOutcome {
  std::string_view output;
  std::string_view expected;
  double peak_memory_mb = 0;
  double memory_limit_mb = 0;  // exactly as the caller passed it
  bool timed_out = false;      // the wait limit expired
  bool exited_ok = false;      // a normal exit with code 0
};

// First rule that applies: timed out -> tle; not exited ok -> mle at or above 97 % of the limit,
// else runtime_error (a NaN limit never reaches mle); otherwise ok when the normalised texts are
// byte-equal, else wrong_answer. The memory limit never affects a program that exited ok.
Verdict judge_case(const CaseOutcome& outcome);

// Drops every carriage return, strips trailing spaces and tabs from each line, and strips line feeds
// at both ends of the whole text. Leading blanks and inner empty lines stay.
std::string normalize_output(std::string_view text);

}  // namespace quarn::verdict
