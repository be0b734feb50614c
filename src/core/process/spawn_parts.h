// The parts of a spawn that the spawn helper (process.cpp) and a keeper session (keeper_session.cpp)
// share: the PATH a child gets, how a program name becomes exec candidates, the child's environment,
// and where the keeper program is. Not for use outside core/process.
#pragma once

#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/process/process.h"

namespace quarn::process::detail {

inline std::error_code errno_code(const int e) { return {e, std::system_category()}; }

inline void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The PATH to look programs up in and to give the child: the imported one when there is one, else
// this process's own. Waits for an import still under way, up to its deadline.
std::optional<std::string> effective_path(bool wait_for_import);

// The paths to try with execve, in order: the program itself when it names a path, else each PATH
// entry joined with it.
std::vector<std::string> exec_candidates(const std::string& program, const std::optional<std::string>& path_value);

// The child's environment as NAME=value entries: this process's (unless the command clears it), PATH
// replaced by `path` when given, then the command's removals and additions.
std::vector<std::string> child_environment(const Command& command, const std::optional<std::string>& path);

// The keeper program beside this executable, found once.
const std::string& keeper_path();

// Starts a keeper that serves a series of programs (see keeper_session.h) with `control_fd` as its
// standard input. The keeper is in the registry of children in flight as a keeper, so
// kill_in_flight() ends it and whatever program it runs. Does not take `control_fd`.
std::expected<Child, std::error_code> spawn_serving_keeper(int control_fd);

}  // namespace quarn::process::detail
