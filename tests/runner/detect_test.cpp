// Toolchain detection against fake tools on a temporary PATH, and once against the machine's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string_view>

#include "runner/commands.h"
#include "runner/detect.h"
#include "runner/runner_fixture.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Every test sees only the fake tools it writes.
class FakeTools : public ::testing::Test {
 protected:
  // The script lands in the one folder that PATH names, so a body can use only shell built-ins
  // such as echo, printf and [, or absolute paths like /bin/sleep.
  void tool(const std::string& name, const std::string& body) { testing::write_script(dir_.path() / name, body); }
  detect::ToolchainStatus detect_all() { return detect::detect_toolchains_sync(options_); }

  // This must stay the first member: members are built in declaration order and path_ reads
  // dir_.path(). They are destroyed in reverse, so path_ goes while the folder still exists.
  TempDir dir_;
  // PATH is this folder alone, with nothing appended, so a real gcc on the machine cannot answer
  // in place of a fake one.
  ScopedEnv path_{"PATH", dir_.path().string()};
  // No value by default; the folder scan test gives it a temporary folder, which is what lets
  // pypy3.exe be found outside PATH.
  ScopedEnv local_app_data_{"LOCALAPPDATA", std::nullopt};
  // Half a second, against the 30 s sleep of the gcc in the hanging probe row: that gcc has to be
  // given up before clang is accepted.
  detect::Options options_{std::chrono::milliseconds(500)};
};

// One row is a small machine: the tools written, the key asked for and the answer wanted. The
// map's order is only the order of writing; which candidate is tried first is decided by the
// detection code, so a row cannot express preference through it.
struct DetectRow {
  const char* name;
  std::map<std::string, std::string> tools;  // file name -> script body
  std::string key;                           // toolchain looked at
  detect::ToolchainInfo expected;
};

// GoogleTest finds this through the namespace of DetectRow, so it has to stay beside the type.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const DetectRow& row, std::ostream* os) { *os << row.name; }

// FakeTools supplies the test and its PATH, the second base supplies GetParam(). GoogleTest builds
// a new fixture for each row, so scripts of one row are not there for the next.
class DetectTable : public FakeTools, public ::testing::WithParamInterface<DetectRow> {};

TEST_P(DetectTable, AcceptsTheFirstCandidateThatQualifies) {
  for (const auto& [name, body] : GetParam().tools) tool(name, body);
  // A failed detection becomes an empty ToolchainInfo, so rows expecting kNone compare plain
  // fields and do not look at the error text. That text is checked in
  // LanguageKeysMapToTheirToolchain.
  const auto info = detect::detect_for_language(GetParam().key, options_).value_or(detect::ToolchainInfo{});
  EXPECT_EQ(info.available, GetParam().expected.available);
  EXPECT_EQ(info.command, GetParam().expected.command);
  EXPECT_EQ(info.version, GetParam().expected.version);
}

// Equal to what value_or falls back to in DetectTable: not available, with empty command and
// version.
const detect::ToolchainInfo kNone{};
// The braces fill available, command and version in that order. The command carries its options,
// as in "py -3", while the version is the chosen line of the tool's answer.
detect::ToolchainInfo found(std::string command, std::string version) {
  return {true, std::move(command), std::move(version)};
}

// Tools a row leaves out count as absent. In the first row python3 answers 2.7.18 and is refused,
// so python with 3.11.2 is taken. In the trimming row '  g++ (Debian) 12.2.0 \r\nCopyright\n' has
// to become "g++ (Debian) 12.2.0": later lines, outer blanks and the carriage return are dropped.
// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectTable,
    ::testing::Values(
        DetectRow{"python2_falls_through_to_python",
                  {{"python3", "echo 'Python 2.7.18'"}, {"python", "echo 'Python 3.11.2'"}},
                  "python",
                  found("python", "Python 3.11.2")},
        DetectRow{"python_launcher_with_option",
                  {{"python3", "echo 'Python 2.7.18'"}, {"py", "[ \"$1\" = -3 ] && echo 'Python 3.12.0'"}},
                  "python",
                  found("py -3", "Python 3.12.0")},
        DetectRow{"version_on_standard_error",
                  {{"python3", "echo 'Python 3.12.1' >&2"}},
                  "python",
                  found("python3", "Python 3.12.1")},
        DetectRow{"silent_tool_is_not_found", {{"gcc", "exit 0"}}, "c", kNone},
        DetectRow{"failing_tool_falls_through",
                  {{"gcc", "echo gcc 12; exit 1"}, {"clang", "echo 'clang version 14'"}},
                  "c",
                  found("clang", "clang version 14")},
        DetectRow{"first_line_trimmed_without_cr",
                  {{"g++", "printf '  g++ (Debian) 12.2.0 \\r\\nCopyright\\n'"}},
                  "cpp",
                  found("g++", "g++ (Debian) 12.2.0")},
        DetectRow{"blank_first_line_is_an_empty_version",
                  {{"rustc", "printf '\\nrustc 1.70\\n'"}},
                  "rust",
                  found("rustc", "")},
        DetectRow{"node_22_6_runs_typescript",
                  {{"node", "echo v22.6.0"}},
                  "typescript",
                  found("node --experimental-strip-types --no-warnings", "v22.6.0")},
        DetectRow{"node_22_5_does_not", {{"node", "echo v22.5.1"}}, "typescript", kNone},
        DetectRow{
            "node_22_5_still_runs_javascript", {{"node", "echo v22.5.1"}}, "javascript", found("node", "v22.5.1")},
        DetectRow{"node_23_does",
                  {{"node", "echo v23.0.0"}},
                  "typescript",
                  found("node --experimental-strip-types --no-warnings", "v23.0.0")},
        DetectRow{"deno_wins_over_new_node",
                  {{"deno", "echo 'deno 1.46.3 (stable)'"}, {"node", "echo v23.0.0"}},
                  "typescript",
                  found("deno run --quiet", "deno 1.46.3 (stable)")},
        DetectRow{
            "java_needs_both_and_keeps_the_runtime_line",
            {{"javac", "echo 'javac 17.0.15' >&2"}, {"java", "echo 'openjdk version \"17.0.15\"' >&2; echo more >&2"}},
            "java",
            found("java", "openjdk version \"17.0.15\"")},
        DetectRow{"java_without_javac", {{"java", "echo 'openjdk 17' >&2"}}, "java", kNone},
        DetectRow{"kotlinc_without_java", {{"kotlinc", "echo 'info: kotlinc-jvm 2.0.0' >&2"}}, "kotlin", kNone},
        DetectRow{"kotlinc_with_java",
                  {{"java", "echo 'openjdk 17' >&2"}, {"kotlinc", "echo 'info: kotlinc-jvm 2.0.0' >&2"}},
                  "kotlin",
                  found("kotlinc", "info: kotlinc-jvm 2.0.0")},
        // The JVM under kotlinc warns on standard error before kotlinc answers.
        DetectRow{"kotlinc_after_a_jvm_warning",
                  {{"java", "echo 'openjdk 17' >&2"},
                   {"kotlinc",
                    "echo 'OpenJDK 64-Bit Server VM warning: Options -Xverify:none and -noverify were deprecated in "
                    "JDK 13 and will likely be removed in a future release.' >&2; "
                    "echo 'info: kotlinc-jvm 1.3-SNAPSHOT (JRE 17.0.15+6)' >&2"}},
                  "kotlin",
                  found("kotlinc", "info: kotlinc-jvm 1.3-SNAPSHOT (JRE 17.0.15+6)")},
        DetectRow{
            "java_after_a_picked_up_notice",
            {{"javac", "echo 'javac 17.0.15'"},
             {"java", "echo 'Picked up JAVA_TOOL_OPTIONS: -Xmx512m' >&2; echo 'openjdk version \"17.0.15\"' >&2"}},
            "java",
            found("java", "openjdk version \"17.0.15\"")},
        DetectRow{"only_warnings_keep_the_first_line",
                  {{"rustc", "printf 'warning: a\\nwarning: b\\n'"}},
                  "rust",
                  found("rustc", "warning: a")},
        DetectRow{"kotlinc_bat_second",
                  {{"java", "echo 'openjdk 17' >&2"}, {"kotlinc.bat", "echo 'kotlinc-jvm 1.9'"}},
                  "kotlin",
                  found("kotlinc.bat", "kotlinc-jvm 1.9")},
        DetectRow{"pypy3_reporting_python3",
                  {{"pypy3", "echo 'Python 3.9.16 (7.3.11+dfsg-2, Feb 06 2023)'"}},
                  "pypy3",
                  found("pypy3", "Python 3.9.16 (7.3.11+dfsg-2, Feb 06 2023)")},
        DetectRow{"pypy_named_in_version",
                  {{"pypy3", "echo 'Python 2.7.18'"}, {"pypy", "echo '[PyPy 7.3.11]'"}},
                  "pypy3",
                  found("pypy", "[PyPy 7.3.11]")},
        DetectRow{"go_version",
                  {{"go", "[ \"$1\" = version ] && echo 'go version go1.19.8 linux/amd64'"}},
                  "go",
                  found("go", "go version go1.19.8 linux/amd64")},
        DetectRow{"hanging_probe_counts_as_not_found",
                  {{"gcc", "exec /bin/sleep 30"}, {"clang", "echo clang 14"}},
                  "c",
                  found("clang", "clang 14")}),
    [](const auto& info) { return std::string(info.param.name); });

// The dumped text is compared, not the parsed object, so the order of the keys counts too. An
// unavailable entry keeps command and version as empty strings instead of leaving them out.
TEST_F(FakeTools, NothingInstalledMeansTenUnavailableEntriesInOrder) {
  EXPECT_EQ(detect::to_json(detect_all()).dump(), R"({"c":{"available":false,"command":"","version":""},)"
                                                  R"("cpp":{"available":false,"command":"","version":""},)"
                                                  R"("python":{"available":false,"command":"","version":""},)"
                                                  R"("javascript":{"available":false,"command":"","version":""},)"
                                                  R"("typescript":{"available":false,"command":"","version":""},)"
                                                  R"("java":{"available":false,"command":"","version":""},)"
                                                  R"("pypy3":{"available":false,"command":"","version":""},)"
                                                  R"("go":{"available":false,"command":"","version":""},)"
                                                  R"("rust":{"available":false,"command":"","version":""},)"
                                                  R"("kotlin":{"available":false,"command":"","version":""}})");
}

// The script is not on PATH, so the recorded command has to be the full path: the bare name could
// not be started later.
TEST_F(FakeTools, PypyFoundByTheFolderScanRecordsItsFullPath) {
  const TempDir local;
  const auto pypy = local.path() / "Programs" / "PyPy3.10-v7.3" / "pypy3.exe";
  testing::write_script(pypy, "echo 'Python 3.10.14'");
  // A decoy with the same file name in a folder not named after PyPy. The comparison with the full
  // path tells the two apart.
  testing::write_script(local.path() / "Programs" / "other" / "pypy3.exe", "echo 'not scanned'");
  // Replaces the fixture's missing value for this test. It is declared after local, so it is
  // destroyed before the folder it points to.
  const ScopedEnv env("LOCALAPPDATA", local.path().string());
  const auto info = detect_all().pypy3;
  EXPECT_TRUE(info.available);
  EXPECT_EQ(info.command, pypy.string());
  EXPECT_EQ(info.version, "Python 3.10.14");
}

// Only clang++ exists here, so cpp23 and cpp must both reach the C++ toolchain and fall through to
// it. The two error texts separate an unknown key from a known one with no tool, and they repeat
// the key as asked: pypy3_64 is not shortened to pypy3.
TEST_F(FakeTools, LanguageKeysMapToTheirToolchain) {
  tool("clang++", "echo 'Debian clang version 14.0.6'");
  const struct {
    std::string language;
    // Holds either the command wanted or the error text wanted.
    std::expected<std::string, std::string> command;
  } rows[] = {
      {"cpp23", "clang++"},
      {"cpp", "clang++"},
      {"ruby", std::unexpected(std::string("unsupported language: ruby"))},
      {"c", std::unexpected(std::string("no c toolchain detected on this machine"))},
      {"pypy3_64", std::unexpected(std::string("no pypy3_64 toolchain detected on this machine"))},
      {"kotlin", std::unexpected(std::string("no kotlin toolchain detected on this machine"))},
  };
  for (const auto& row : rows) {
    auto info = detect::detect_for_language(row.language, options_);
    // Fatal on purpose of what follows: the code below reads the value or the error of both sides,
    // which is valid only when both are of the same kind.
    ASSERT_EQ(info.has_value(), row.command.has_value()) << row.language;
    if (info)
      EXPECT_EQ(info->command, *row.command);
    else
      EXPECT_EQ(info.error(), row.command.error());
  }
}

// The minor number matters at major 22: 22.6 passes and 22.5.1 does not, while v21.99.0 fails
// despite its high minor. "22" fails for want of a minor number, a doubled v is tolerated, and so
// is the non-numeric part in v22.x.6. A major number too large for 32 bits is refused, not treated
// as a very new version.
TEST(NodeVersion, TypescriptRule) {
  const struct {
    const char* version;
    bool accepted;
  } rows[] = {
      {"v22.6.0", true}, {"v22.5.1", false},  {"v23.0.0", true},         {"v", false}, {"22", false}, {"vv22.7", true},
      {"v22.x.6", true}, {"v21.99.0", false}, {"v99999999999.1", false}, {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(detect::node_runs_typescript(row.version), row.accepted) << row.version;
}

// Does not use FakeTools, so PATH is the machine's own and the result depends on what is
// installed. The checks are therefore rules that hold for whatever subset is found.
TEST(DetectCommand, AnswersTenEntriesFromTheMachine) {
  testing::FakeApp app;
  auto answer = testing::call(app, runner::commands(), "detect_toolchains");
  ASSERT_TRUE(answer) << answer.error();
  std::vector<std::string> keys;
  for (const auto& [key, entry] : answer->items()) {
    keys.push_back(key);
    // An entry is available exactly when it has a command; a caller may rely on either field.
    EXPECT_EQ(entry["available"].get<bool>(), !entry["command"].get<std::string>().empty()) << key;
  }
  // The keys were collected in the order of the answer, so this fixes their order as well as their
  // names.
  EXPECT_EQ(keys, (std::vector<std::string>{"c", "cpp", "python", "javascript", "typescript", "java", "pypy3", "go",
                                            "rust", "kotlin"}));
  EXPECT_EQ((*answer)["c"]["available"], true);  // gcc is part of the build environment
  // A version is the tool's own line, never a warning of the runtime under it.
  for (const auto& [key, entry] : answer->items()) {
    // Unavailable entries have an empty version, which would fail the digit check below.
    if (!entry["available"].get<bool>()) continue;
    const auto version = entry["version"].get<std::string>();
    EXPECT_EQ(version.find("warning"), std::string::npos) << key << ": " << version;
    // A real version line contains some digit; a banner or notice without one would be caught
    // here.
    EXPECT_NE(version.find_first_of("0123456789"), std::string::npos) << key << ": " << version;
  }
  // scripts/test brings a real toolchain for every language; each must then be detected.
  if (const char* all = std::getenv("QUARN_TEST_ALL_TOOLCHAINS"); all != nullptr && std::string_view(all) == "1") {
    // Reached only when the variable is exactly "1"; with any other value, missing tools are
    // accepted.
    for (const auto& [key, entry] : answer->items())
      EXPECT_TRUE(entry["available"].get<bool>()) << key << " is not detected";
    // With node and deno both installed this shows the preference on real tools, as the
    // deno_wins_over_new_node row does on fakes.
    EXPECT_EQ((*answer)["typescript"]["command"], "deno run --quiet") << "Deno is preferred when both are there";
  }
}

}  // namespace
}  // namespace quarn
