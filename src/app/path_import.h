// PATH import at start-up: the compilers and interpreters that the program starts later are looked up
// in the PATH of the user's interactive login shell, which a desktop session often does not pass on.
//
// The probe starts SHELL (or "/bin/zsh" when SHELL is unset or not valid UTF-8) with "-ilc" and a
// command line that prints PATH between two markers unique to the run, under the timed runner with a
// 5 s limit, and gives what the shell printed to every later child as its PATH (the spawn helper's
// imported PATH; this process's environment is never changed). Any failure (the shell cannot start,
// passes the limit, exits non-zero, a marker is missing, the text is empty after trimming or holds a
// newline or NUL) keeps the inherited PATH. Nothing is logged; no other variable changes.
//
// import_login_path_when_needed() runs the probe on a thread of its own once the first child process
// needs the PATH, so the window and the pages neither wait for it nor share the processor with the
// user's rc files while they start (a shell that loads version managers starts dozens of programs);
// only child processes wait (see process::expect_imported_path), until the probe answers or its limit
// has passed.
//
// Thread safety: import_login_path_when_needed() reads SHELL and must run before any other thread exists.
// The other functions are pure or only start a child, and may run on any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/process/process.h"

namespace quarn::shell {

inline constexpr const char* kDefaultLoginShell = "/bin/zsh";
inline constexpr std::chrono::seconds kLoginShellLimit{5};
// How long past the limit children may still wait: the timed runner's polling step, the kill and
// reap of the shell and its readers' grace.
inline constexpr std::chrono::seconds kProbeEndMargin{1};

// Texts printed around PATH. Made fresh per run, so that no rc-file banner can pass for them.
struct PathMarkers {
  std::string begin;
  std::string end;
};
PathMarkers fresh_markers();

// SHELL's value when it is set and valid UTF-8 (an empty value included), else "/bin/zsh".
std::string login_shell_program(const std::optional<std::string>& shell_env);

// The shell's argv: "-ilc" and echo -n "<begin>${PATH}<end>".
process::Command login_shell_command(const std::optional<std::string>& shell_env, const PathMarkers& markers);

// The PATH the shell printed on its standard output, or nullopt when it is unusable. Only the text
// between the first begin marker and the end marker after it counts; it is decoded as UTF-8 with
// U+FFFD for invalid sequences and trimmed of Unicode white space at both ends.
std::optional<std::string> path_from_output(std::span<const std::uint8_t> stdout_bytes, const PathMarkers& markers);

// Runs the login shell named by shell_env (see login_shell_program) with the given limit and answers
// the PATH it printed, or nullopt for every kind of failure.
std::optional<std::string> login_shell_path(const std::optional<std::string>& shell_env,
                                            std::chrono::nanoseconds limit);

// Reads SHELL, runs the probe with `limit` and publishes its answer (or nullopt) as the children's
// PATH. Blocks for up to the limit.
void import_login_path(std::chrono::nanoseconds limit = kLoginShellLimit);

// Reads SHELL and makes every spawn wait for the probe (no longer than `limit` plus the time the timed
// runner needs to kill and reap a shell past it), which the first spawn that needs the PATH starts on
// a detached thread. Returns at once. When no thread can be started the probe runs on the thread of
// that spawn.
void import_login_path_when_needed(std::chrono::nanoseconds limit = kLoginShellLimit);

}  // namespace quarn::shell
