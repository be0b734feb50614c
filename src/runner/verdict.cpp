/*
 * Judges a finished case from how the program ended and, only after a successful exit, from its
 * output. judge_case passes both the actual and the expected text through normalize_output, so
 * differences in line endings or trailing blanks do not count.
 */
#include "runner/verdict.h"

#include <string>

namespace quarn::verdict {

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::ok:
      return "ok";
    case Verdict::wrong_answer:
      return "wrong_answer";
    case Verdict::tle:
      return "tle";
    case Verdict::mle:
      return "mle";
    case Verdict::runtime_error:
      return "runtime_error";
    case Verdict::compile_error:
      return "compile_error";
  }
  // Reached only by a value outside the enumeration.
  return "runtime_error";
}

Verdict judge_case(const CaseOutcome& outcome) {
  if (outcome.timed_out) return Verdict::tle;
  // With a limit of 256 MB the line is 248.32: a failed program that peaked at 249 gets mle, one
  // at 248 runtime_error.
  if (!outcome.exited_ok) {
    // A NaN limit makes the comparison false, which is the runtime_error branch.
    return outcome.peak_memory_mb >= 0.97 * outcome.memory_limit_mb ? Verdict::mle : Verdict::runtime_error;
  }
  return normalize_output(outcome.output) == normalize_output(outcome.expected) ? Verdict::ok : Verdict::wrong_answer;
}

std::string normalize_output(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  std::string line;
  std::size_t start = 0;
  // Start may equal the size, so the empty piece after a final line feed is handled too.
  while (start <= text.size()) {
    const auto newline = text.find('\n', start);
    std::string_view piece =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
    if (piece.find('\r') != std::string_view::npos) {
      // Carriage returns go wherever they stand, so blanks before one are trailing too.
      line.assign(piece);
      std::erase(line, '\r');
      piece = line;
    }
    const auto last = piece.find_last_not_of(" \t");
    joined.append(piece.substr(0, last == std::string_view::npos ? 0 : last + 1));
    if (newline == std::string_view::npos) break;
    joined.push_back('\n');
    start = newline + 1;
  }
  const auto first = joined.find_first_not_of('\n');
  if (first == std::string::npos) return {};
  const auto last = joined.find_last_not_of('\n');
  // The tail goes first; erasing the front would shift the index in last.
  joined.erase(last + 1);
  joined.erase(0, first);
  return joined;
}

}  // namespace quarn::verdict
