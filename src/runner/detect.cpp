/*
 * Finds installed compilers and interpreters by running them with their version arguments and
 * reading what they print. detect_for_language picks a detector from a table by language key,
 * while detect_toolchains_sync runs every detector in turn. Most detectors hand an ordered
 * candidate list and an acceptance test to first_accepted, which calls probe until one candidate
 * passes. probe reduces the output to one line through version_line, and that line travels on as
 * the version beside the recorded command. Nothing is kept between calls.
 */
#include "runner/detect.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <format>
#include <functional>
#include <limits>

#include "core/process/run_with_timeout.h"
#include "core/text/utf8.h"

namespace quarn::detect {

namespace {

namespace fs = std::filesystem;

ToolchainInfo found(std::string command, std::string version) {
  return ToolchainInfo{true, std::move(command), std::move(version)};
}

// What is probed and what is recorded are separate: the Windows launcher is probed as program "py"
// with "-3" and "--version", but recorded as "py -3".
struct Candidate {
  std::string program;
  std::vector<std::string> args;
  std::string command;  // recorded when accepted
};

// The first candidate whose probe answers and passes `accept`.
ToolchainInfo first_accepted(const std::vector<Candidate>& candidates, const Options& options,
                             const std::function<bool(const std::string&)>& accept) {
  // List order is preference order. Later candidates are not started once one is accepted, so a
  // probe's waiting time is spent only when needed.
  for (const auto& c : candidates) {
    auto version = probe(c.program, c.args, options);
    if (version && accept(*version)) return found(c.command, std::move(*version));
  }
  // A default ToolchainInfo has available == false, which is how the detectors say "not found".
  return {};
}

bool any(const std::string&) { return true; }

// Rejects a Python 2 that answers to "python": "Python 2.7.18" fails here and the search moves on
// to the next candidate.
bool is_python3(const std::string& version) { return version.find("Python 3") != std::string::npos; }

// PyPy prints its Python version on the first line and its own name on a later one, and a probe
// keeps one line, so "Python 3" has to be enough. A line that names PyPy in any letter case also
// passes.
bool is_pypy(const std::string& version) {
  if (is_python3(version)) return true;
  std::string lower = version;
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return lower.find("pypy") != std::string::npos;
}

// Compares the first four characters without regard to ASCII case, so "PyPy3.10" matches and "py"
// is rejected for its length.
bool starts_with_pypy(const std::string& name) {
  if (name.size() < 4) return false;
  std::string head = name.substr(0, 4);
  for (char& ch : head)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return head == "pypy";
}

// Folders where PyPy is unpacked by hand on systems whose installers keep it off PATH.
std::optional<ToolchainInfo> scan_pypy_folders(const Options& options) {
  std::vector<fs::path> roots;
  // An unset variable, or one that is not valid UTF-8, only drops this root; the drive root below
  // is still scanned.
  if (const char* local = std::getenv("LOCALAPPDATA"); local != nullptr && text::valid_utf8(local))
    roots.push_back(fs::path(local) / "Programs");
  roots.emplace_back("C:\\");
  for (const auto& root : roots) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    // A root that does not exist or cannot be opened is passed over without an exception.
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (!starts_with_pypy(it->path().filename().string())) continue;
      // "pypy3.exe" is tried first in each matching folder; a file that is missing or fails its
      // probe leads on to the next name, then the next folder.
      for (const char* exe : {"pypy3.exe", "pypy.exe"}) {
        const fs::path candidate = it->path() / exe;
        std::error_code exists_ec;
        if (!fs::exists(candidate, exists_ec)) continue;
        // The full path is recorded because the folder is not expected on PATH. The folder's name
        // has already been matched, so the version line gets no further test.
        const std::string command = text::decode_utf8_lossy(candidate.string());
        if (auto version = probe(command, {"--version"}, options)) return found(command, std::move(*version));
      }
    }
  }
  return std::nullopt;
}

ToolchainInfo detect_c(const Options& o) {
  return first_accepted({{"gcc", {"--version"}, "gcc"}, {"clang", {"--version"}, "clang"}}, o, any);
}

ToolchainInfo detect_cpp(const Options& o) {
  return first_accepted({{"g++", {"--version"}, "g++"}, {"clang++", {"--version"}, "clang++"}}, o, any);
}

ToolchainInfo detect_python(const Options& o) {
  // "python3" comes first as the least ambiguous name; "python" may be either major version, which
  // is why is_python3 judges the answers.
  return first_accepted({{"python3", {"--version"}, "python3"},
                         {"python", {"--version"}, "python"},
                         {"py", {"-3", "--version"}, "py -3"}},
                        o, is_python3);
}

ToolchainInfo detect_javascript(const Options& o) { return first_accepted({{"node", {"--version"}, "node"}}, o, any); }

ToolchainInfo detect_typescript(const Options& o) {
  // Deno wins whenever it answers. Node is the fallback and must also pass the version test, since
  // older releases lack the type-stripping option recorded below.
  if (auto deno = probe("deno", {"--version"}, o)) return found("deno run --quiet", std::move(*deno));
  auto node = probe("node", {"--version"}, o);
  if (node && node_runs_typescript(*node))
    return found("node --experimental-strip-types --no-warnings", std::move(*node));
  return {};
}

ToolchainInfo detect_java(const Options& o) {
  // Both tools are required: javac builds the classes and java runs them. Only java's command and
  // version are recorded.
  if (!probe("javac", {"-version"}, o)) return {};
  auto java = probe("java", {"-version"}, o);
  if (!java) return {};
  return found("java", std::move(*java));
}

ToolchainInfo detect_pypy3(const Options& o) {
  // PATH is tried before the folder scan, so a PyPy the user has put there takes precedence over
  // an unpacked one.
  auto on_path = first_accepted({{"pypy3", {"--version"}, "pypy3"}, {"pypy", {"--version"}, "pypy"}}, o, is_pypy);
  if (on_path.available) return on_path;
  return scan_pypy_folders(o).value_or(ToolchainInfo{});
}

ToolchainInfo detect_go(const Options& o) { return first_accepted({{"go", {"version"}, "go"}}, o, any); }

ToolchainInfo detect_rust(const Options& o) { return first_accepted({{"rustc", {"--version"}, "rustc"}}, o, any); }

ToolchainInfo detect_kotlin(const Options& o) {
  // kotlinc needs a JVM, and so does the jar it builds, so without java the compiler is not even
  // probed. Java's version line is dropped.
  if (!probe("java", {"-version"}, o)) return {};
  return first_accepted({{"kotlinc", {"-version"}, "kotlinc"}, {"kotlinc.bat", {"-version"}, "kotlinc.bat"}}, o, any);
}

// A line a runtime prints before the tool's own (a JVM's "OpenJDK 64-Bit Server VM warning: ...",
// "Picked up JAVA_TOOL_OPTIONS: ..."): never the version.
bool is_runtime_notice(std::string_view line) {
  // Lower-casing makes both tests ignore ASCII case. "picked up " must open the line, while
  // "warning:" may stand anywhere in it.
  std::string lower(text::trim_white_space(line));
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return lower.starts_with("picked up ") || lower.find("warning:") != std::string::npos;
}

// The whole piece must be digits: "6" gives 6, while "", "0-nightly" and "4294967296" (one past
// the range) give nothing.
std::optional<std::uint32_t> parse_u32(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto* end = piece.data() + piece.size();
  auto [ptr, ec] = std::from_chars(piece.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> probe(const std::string& program, const std::vector<std::string>& args,
                                 const Options& options) {
  process::Command command;
  command.program = program;
  command.args = args;
  auto output = compile::run_with_timeout(std::move(command), options.probe_limit);
  if (!output || !output->status.success()) return std::nullopt;
  // Some tools print their version on standard error, as "java -version" does; that stream is read
  // only when standard output is empty.
  const auto& bytes = output->stdout_bytes.empty() ? output->stderr_bytes : output->stdout_bytes;
  if (bytes.empty()) return std::nullopt;
  const std::string text =
      text::decode_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // version_line returns a view into the local text, so the result is copied into a string before
  // that text goes away.
  return std::string(text::trim_white_space(version_line(text)));
}

// The result points into the caller's buffer and is valid only as long as that buffer is.
std::string_view version_line(std::string_view text) {
  std::optional<std::string_view> first;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A last line without a newline empties the remaining text, which ends the loop.
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!first) first = line;
    if (!is_runtime_notice(line)) return line;
  }
  return first.value_or(std::string_view());
}

bool node_runs_typescript(std::string_view version_line) {
  while (version_line.starts_with('v')) version_line.remove_prefix(1);
  // Pieces that are not numbers are skipped rather than ending the parse. "v22.6.0" gives 22, 6, 0
  // and passes; "v22.5.1" gives 22, 5, 1 and fails; "v23.0.0" passes on its major number alone.
  std::vector<std::uint32_t> numbers;
  std::size_t start = 0;
  while (start <= version_line.size()) {
    const auto dot = version_line.find('.', start);
    const auto piece = version_line.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (auto n = parse_u32(piece)) numbers.push_back(*n);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // Keeps numbers[0] below from reading an empty vector.
  if (numbers.empty()) return false;
  if (numbers[0] > 22) return true;
  // A bare "22" has no minor number and is refused.
  return numbers[0] == 22 && numbers.size() > 1 && numbers[1] > 5;
}

ToolchainStatus detect_toolchains_sync(const Options& options) {
  // The detectors run one after another and each probe has its own limit, so the waits add up when
  // several tools hang. Node and java can be probed twice, as two detectors ask for each.
  ToolchainStatus status;
  status.c = detect_c(options);
  status.cpp = detect_cpp(options);
  status.python = detect_python(options);
  status.javascript = detect_javascript(options);
  status.typescript = detect_typescript(options);
  status.java = detect_java(options);
  status.pypy3 = detect_pypy3(options);
  status.go = detect_go(options);
  status.rust = detect_rust(options);
  status.kotlin = detect_kotlin(options);
  return status;
}

std::expected<ToolchainInfo, std::string> detect_for_language(std::string_view language, const Options& options) {
  using Detector = ToolchainInfo (*)(const Options&);
  struct Row {
    std::string_view key;
    Detector detect;
  };
  // The C++ standards share one detector, as do both PyPy keys, because detection looks for the
  // tool and not for the standard or variant. A new language key needs a row here.
  static constexpr Row kRows[] = {
      {"c", detect_c},
      {"cpp", detect_cpp},
      {"cpp17", detect_cpp},
      {"cpp20", detect_cpp},
      {"cpp23", detect_cpp},
      {"python", detect_python},
      {"pypy3", detect_pypy3},
      {"pypy3_64", detect_pypy3},
      {"java", detect_java},
      {"kotlin", detect_kotlin},
      {"javascript", detect_javascript},
      {"typescript", detect_typescript},
      {"go", detect_go},
      {"rust", detect_rust},
  };
  for (const auto& row : kRows) {
    if (row.key != language) continue;
    auto info = row.detect(options);
    // A known key without a tool gets its own message, distinct from the one for an unknown key
    // below.
    if (!info.available) return std::unexpected(std::format("no {} toolchain detected on this machine", language));
    return info;
  }
  return std::unexpected(std::format("unsupported language: {}", language));
}

Json to_json(const ToolchainInfo& info) {
  Json out = Json::object();
  out["available"] = info.available;
  out["command"] = info.command;
  out["version"] = info.version;
  return out;
}

// A tool that was not found still gets its entry, with available false and empty command and
// version.
Json to_json(const ToolchainStatus& s) {
  Json out = Json::object();
  out["c"] = to_json(s.c);
  out["cpp"] = to_json(s.cpp);
  out["python"] = to_json(s.python);
  out["javascript"] = to_json(s.javascript);
  out["typescript"] = to_json(s.typescript);
  out["java"] = to_json(s.java);
  out["pypy3"] = to_json(s.pypy3);
  out["go"] = to_json(s.go);
  out["rust"] = to_json(s.rust);
  out["kotlin"] = to_json(s.kotlin);
  return out;
}

}  // namespace quarn::detect
