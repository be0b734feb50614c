/*
 * Asks the user's login shell for its PATH and puts it into this process's environment.
 * login_shell_command makes the shell print PATH between two markers, and path_from_output cuts it
 * out of whatever else the start-up files printed. Each failure on the way ends in nullopt, which
 * leaves the current PATH as it is.
 */
#include "shell/path_import.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdlib>
#include <format>
#include <random>
#include <string_view>
#include <vector>

#include "shell/run_with_timeout.h"

namespace quarn::shell {
namespace {

// U8_NEXT moves the index on and sets a negative code point for an ill-formed sequence.
bool valid_utf8(const std::string& text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Lossy decode: each maximal ill-formed subsequence becomes one U+FFFD.
std::vector<UChar32> decode_lossy(const std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<int32_t>(bytes.size());
  std::vector<UChar32> out;
  out.reserve(bytes.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

std::string encode(const std::vector<UChar32>::const_iterator first, const std::vector<UChar32>::const_iterator last) {
  std::string out;
  for (auto it = first; it != last; ++it) {
    std::uint8_t buf[U8_MAX_LENGTH];
    int32_t n = 0;
    // This macro checks nothing; it relies on decode_lossy having put a valid code point in place
    // of each ill-formed sequence.
    U8_APPEND_UNSAFE(buf, n, *it);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
  }
  return out;
}

std::string random_hex(const int bytes) {
  std::random_device device;
  std::string out;
  // Each draw gives one byte as two digits, so 12 bytes make a 24-digit tag.
  for (int i = 0; i < bytes; ++i) out += std::format("{:02x}", device() & 0xFFu);
  return out;
}

}  // namespace

// One new tag per run keeps text printed by a start-up file from passing for a marker.
PathMarkers fresh_markers() {
  const std::string tag = random_hex(12);
  return PathMarkers{"__QUARN_PATH_BEGIN_" + tag + "__", "__QUARN_PATH_END_" + tag + "__"};
}

// An unset or ill-formed value gives the default shell.
std::string login_shell_program(const std::optional<std::string>& shell_env) {
  if (!shell_env || !valid_utf8(*shell_env)) return kDefaultLoginShell;
  return *shell_env;
}

process::Command login_shell_command(const std::optional<std::string>& shell_env, const PathMarkers& markers) {
  process::Command command;
  command.program = login_shell_program(shell_env);
  // Braces, so that the end marker cannot be read as the rest of the variable's name.
  command.args = {"-ilc", std::format("echo -n \"{}${{PATH}}{}\"", markers.begin, markers.end)};
  return command;
}

std::optional<std::string> path_from_output(const std::span<const std::uint8_t> stdout_bytes,
                                            const PathMarkers& markers) {
  const std::string_view out(reinterpret_cast<const char*>(stdout_bytes.data()), stdout_bytes.size());
  const std::size_t begin = out.find(markers.begin);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t text_start = begin + markers.begin.size();
  // The search starts behind the begin marker, so an end marker printed earlier is ignored.
  const std::size_t end = out.find(markers.end, text_start);
  if (end == std::string_view::npos) return std::nullopt;

  // Decoded to code points so that trimming knows Unicode white space. A line feed at either end
  // is trimmed, but "/usr/bin\n/bin" is refused below.
  const std::vector<UChar32> chars = decode_lossy(out.substr(text_start, end - text_start));
  auto first = chars.begin();
  auto last = chars.end();
  while (first != last && u_isUWhiteSpace(*first)) ++first;
  while (last != first && u_isUWhiteSpace(*(last - 1))) --last;
  // A blank value counts as no answer, so it cannot wipe out the PATH.
  if (first == last) return std::nullopt;
  for (auto it = first; it != last; ++it) {
    // A PATH does not span lines; such text is an rc file's output that got between the markers.
    if (*it == U'\n' || *it == 0) return std::nullopt;
  }
  return encode(first, last);
}

std::optional<std::string> login_shell_path(const std::optional<std::string>& shell_env,
                                            const std::chrono::nanoseconds limit) {
  const PathMarkers markers = fresh_markers();
  const auto ran = compile::run_with_timeout(login_shell_command(shell_env, markers), limit);
  // A shell that failed or ran out of time is not believed, even if it printed both markers.
  if (!ran || !ran->status.success()) return std::nullopt;
  return path_from_output(ran->stdout_bytes, markers);
}

// Changes the environment of the whole process, so it must not run while another thread reads or
// writes environment variables.
void import_login_path() {
  const char* shell = std::getenv("SHELL");
  const auto path = login_shell_path(shell != nullptr ? std::optional<std::string>(shell) : std::nullopt,
                                     kLoginShellLimit);
  if (path) ::setenv("PATH", path->c_str(), 1);
}

}  // namespace quarn::shell
