// Toolchain detection: which compilers and interpreters installed on this machine serve the runner's
// languages. Nothing is cached: every call probes again, so a newly installed tool counts at once.
//
// A probe runs the tool once through compile::run_with_timeout (10 s by default) and keeps the trimmed
// version line of what it printed (standard output, or standard error when that is empty): the first
// line that is not a notice of the runtime the tool runs on (kotlinc's JVM warns before it answers).
// Probes never fail: any failure reads as "not found". Commands are looked up through the process PATH.
//
// All functions block for as long as their probes run; call them from the blocking pool. Concurrent
// calls share nothing.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json.h"

namespace quarn::detect {

inline constexpr std::chrono::nanoseconds kProbeLimit = std::chrono::seconds(10);

struct ToolchainInfo {
  bool available = false;
  std::string command;  // what the build and run steps use; may hold an interpreter and its options
  std::string version;  // version line of the accepted probe's output, trimmed
};

// One entry per toolchain, serialised under these keys in this order.
struct ToolchainStatus {
  ToolchainInfo c, cpp, python, javascript, typescript, java, pypy3, go, rust, kotlin;
};

struct Options {
  std::chrono::nanoseconds probe_limit = kProbeLimit;
};

// The version line of `program args...`, or nothing when it cannot start, times out, does not exit
// with code 0, or prints nothing.
std::optional<std::string> probe(const std::string& program, const std::vector<std::string>& args,
                                 const Options& options = {});

// The first line of `text` that is not a runtime's warning or "Picked up ..." notice (a blank line is
// taken as it is), without its line end; the first line when every line is such a notice.
std::string_view version_line(std::string_view text);

// TypeScript runs on Node from 22.6 on: leading "v"s dropped, the dot-separated pieces that are
// unsigned 32-bit numbers taken as major and minor.
bool node_runs_typescript(std::string_view version_line);

ToolchainStatus detect_toolchains_sync(const Options& options = {});

// The toolchain serving a language key of the runner. Errors: "unsupported language: <key>" and
// "no <key> toolchain detected on this machine".
std::expected<ToolchainInfo, std::string> detect_for_language(std::string_view language, const Options& options = {});

Json to_json(const ToolchainInfo& info);
Json to_json(const ToolchainStatus& status);

}  // namespace quarn::detect
