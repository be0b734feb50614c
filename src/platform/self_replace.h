// The self-replace step of updating: put a new program file in place of the running one, and start
// the program again.
//
// Installation: the package is written to a temporary file in the directory of `target`, flushed to
// disk, made executable (keeping the old file's permission bits) and renamed over `target`, so the old
// program stays whole until the new one is complete. Errors read
//   cannot install the update in <dir>: <system description>
//
// Thread safety: install_over may run on any thread; restart() replaces the whole process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

std::expected<void, std::string> install_over(const std::filesystem::path& target, std::string_view package);

// The program as it was started: its real path (symbolic links resolved) and its arguments. Recorded
// once when this module is initialised, before main runs; an empty path when it could not be read.
struct ProgramImage {
  std::filesystem::path path;
  std::vector<std::string> args;  // argv, argv[0] included
};
const ProgramImage& program_image();

// Replaces the process with a fresh run of program_image(): the recorded path, not /proc/self/exe
// (which still names the old, replaced file), with the recorded arguments and the current
// environment. Descriptors are closed on exec. Returns only on failure, with the system's description.
std::expected<void, std::string> restart();

}  // namespace quarn::platform
