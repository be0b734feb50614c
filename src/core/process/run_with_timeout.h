// compile::run_with_timeout: runs one child to its end with both outputs captured and a wall-clock
// limit. Used by the PATH import at start-up (5 s), the toolchain probes (10 s) and compilers.
//
// The child's standard input is the null device and its outputs are drained by two threads while it
// runs. Every 20 ms the runner asks whether it has exited; past the limit it kills the child's whole
// process group, reaps it and answers the time-out error "compile timed out". When the child has
// exited but a process it started still holds a pipe, the runner waits a short grace for the end of
// output and returns what was read. Blocks the calling thread; call it from the blocking pool.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include "core/process/process.h"

namespace quarn::compile {

struct Output {
  process::ExitStatus status;
  std::vector<std::uint8_t> stdout_bytes;
  std::vector<std::uint8_t> stderr_bytes;
};

struct RunError {
  std::error_code code;  // std::errc::timed_out for the limit
  std::string text;      // "compile timed out", or the system's description
};

inline constexpr const char* kTimedOut = "compile timed out";

std::expected<Output, RunError> run_with_timeout(process::Command command, std::chrono::nanoseconds limit);

}  // namespace quarn::compile
