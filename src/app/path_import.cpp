/*
 * Learns PATH from the user's login shell and publishes it for child processes. login_shell_path()
 * makes markers, runs the shell under a time limit and cuts the text between the markers out of
 * its output. probe_and_publish() wraps this so that an answer is published on failure too. The
 * probe runs either at once, or through a callback handed to the process layer, which starts it on
 * demand.
 */
#include "app/path_import.h"

#include <cstdlib>
#include <format>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "core/process/run_with_timeout.h"
#include "core/text/utf8.h"

namespace quarn::shell {
namespace {

// Each byte becomes two digits, zero-padded, so 12 bytes give 24 characters.
std::string random_hex(const int bytes) {
  std::random_device device;
  std::string out;
  for (int i = 0; i < bytes; ++i) out += std::format("{:02x}", device() & 0xFFu);
  return out;
}

}  // namespace

// Both markers share one tag but differ in their fixed part, so the search for the end cannot
// match the begin marker.
PathMarkers fresh_markers() {
  const std::string tag = random_hex(12);
  return PathMarkers{"__QUARN_PATH_BEGIN_" + tag + "__", "__QUARN_PATH_END_" + tag + "__"};
}

std::string login_shell_program(const std::optional<std::string>& shell_env) {
  if (!shell_env || !text::valid_utf8(*shell_env)) return kDefaultLoginShell;
  return *shell_env;
}

process::Command login_shell_command(const std::optional<std::string>& shell_env, const PathMarkers& markers) {
  process::Command command;
  command.program = login_shell_program(shell_env);
  // Braces, so that the end marker cannot be read as the rest of the variable's name.
  command.args = {"-ilc", std::format("echo -n \"{}${{PATH}}{}\"", markers.begin, markers.end)};
  command.hang_up_first = true;  // the user's rc files may be holding a lock of their own when it stops
  return command;
}

std::optional<std::string> path_from_output(const std::span<const std::uint8_t> stdout_bytes,
                                            const PathMarkers& markers) {
  const std::string_view out(reinterpret_cast<const char*>(stdout_bytes.data()), stdout_bytes.size());
  // Whatever rc files print before the first marker is skipped, and the end marker is sought only
  // after it. "hello<begin>/usr/bin:/bin<end>" gives "/usr/bin:/bin".
  const std::size_t begin = out.find(markers.begin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t text_start = begin + markers.begin.size();
  const std::size_t end = out.find(markers.end, text_start);
  if (end == std::string_view::npos) return std::nullopt;

  const std::string decoded = text::decode_utf8_lossy(out.substr(text_start, end - text_start));
  const std::string_view path = text::trim_white_space(decoded);
  if (path.empty()) return std::nullopt;
  // A PATH does not span lines; such text is an rc file's output that got between the markers.
  if (path.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos) return std::nullopt;
  // Copied because the trimmed view points into a local string.
  return std::string(path);
}

std::optional<std::string> login_shell_path(const std::optional<std::string>& shell_env,
                                            const std::chrono::nanoseconds limit) {
  const PathMarkers markers = fresh_markers();
  process::Command command = login_shell_command(shell_env, markers);
  command.inherited_path = true;  // the probe is what every other child waits for
  const auto ran = compile::run_with_timeout(std::move(command), limit);
  // Output from a shell that exits non-zero is dropped even if both markers are there.
  if (!ran || !ran->status.success()) return std::nullopt;
  return path_from_output(ran->stdout_bytes, markers);
}

namespace {

std::optional<std::string> shell_env() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr ? std::optional<std::string>(shell) : std::nullopt;
}

// Publishes exactly once, whether the probe succeeds, fails or throws, since children may be
// waiting for the answer. The catch also matters on the detached thread, where an escaping
// exception would end the program.
void probe_and_publish(const std::optional<std::string>& shell, const std::chrono::nanoseconds limit) {
  std::optional<std::string> path;
  try {
    path = login_shell_path(shell, limit);
  } catch (...) {
    path.reset();  // an unusable probe keeps the inherited PATH
  }
  process::publish_imported_path(std::move(path));
}

}  // namespace

void import_login_path(const std::chrono::nanoseconds limit) { probe_and_publish(shell_env(), limit); }

void import_login_path_when_needed(const std::chrono::nanoseconds limit) {
  // SHELL is read now, on the calling thread, and not inside the callback, which may run when
  // other threads exist.
  std::optional<std::string> shell = shell_env();
  auto start = [shell = std::move(shell), limit] {
    try {
      // The thread gets its own copy of the value: it may outlive the callback, and the fallback
      // below still needs the original if the thread cannot start.
      std::thread([shell, limit] { probe_and_publish(shell, limit); }).detach();
    } catch (const std::system_error&) {
      probe_and_publish(shell, limit);
    }
  };
  // With the default limit, children wait for at most 5 + 1 = 6 seconds.
  process::expect_imported_path(std::move(start), limit + kProbeEndMargin);
}

}  // namespace quarn::shell
