// The build cache: keys, hits, the temporary-name discipline and the failure texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <string_view>
#include <thread>

#include "runner/compile.h"
#include "runner/runner_fixture.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::entries;
using testing::TempDir;

// The parts {"ab", ""} and {"a", "b"} would both read "ab" if simply joined. With a zero byte
// after each part they become "ab\0\0" and "a\0b\0", so moving text from one part to the next
// changes the key. No parts at all gives the digest of empty input.
TEST(HashKey, ZeroByteAfterEveryPart) {
  EXPECT_EQ(compile::hash_key({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(compile::hash_key({"abc"}), "dc1114cd074914bd872cc1f9a23ec910ea2203bc79779ab2e17da25782a624fc");
  EXPECT_EQ(compile::hash_key({"ab", ""}), "de82794c205e7b988ea053270405e257f8b49c52f854c6b960beef3709bcaaf2");
  EXPECT_EQ(compile::hash_key({"a", "b"}), "8fb20ef63ced4145fc2e983ffe597d1dcff39154c3bf21f0fa9dde6a0c50fdc9");
}

class BuildCache : public ::testing::Test {
 protected:
  fs::path bin() const { return data_.path() / "cache" / "bin"; }
  fs::path src() const { return data_.path() / "cache" / "src"; }

  // A compiler that counts its calls and hands over to the real one.
  std::string counting(const std::string& real) {
    // Each call appends one line to the count file. The exec then replaces the shell, so the real
    // compiler's exit status is what the caller sees, and the quoted "$@" keeps each argument
    // whole.
    const fs::path path = tools_.path() / ("counting-" + real);
    testing::write_script(path, "echo x >> '" + count_file().string() + "'\nexec " + real + " \"$@\"");
    return path.string();
  }
  fs::path count_file() const { return tools_.path() / "count"; }
  // One newline stands for one compiler call, so the number covers all the calls made in the
  // current test, failed builds included.
  std::size_t compiles() const {
    const auto text = test_support::read_file(count_file());
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  std::expected<compile::Executable, std::string> prepare(std::string_view language, std::string_view source,
                                                          std::string_view toolchain,
                                                          compile::PrepareOptions options = {}) {
    return compile::prepare(data_.path(), language, source, toolchain, options);
  }

  TempDir data_;
  TempDir tools_;
};

constexpr const char* kCpp = "#include <cstdio>\nint main(){std::puts(\"hi\");}\n";

struct CountRow {
  const char* name;
  // Built in this order against one cache, so a later entry can hit what an earlier one left.
  std::vector<std::pair<std::string, std::string>> builds;  // language, source
  std::size_t compiles;
  std::size_t artefacts;
};

// GoogleTest finds this by its name and the row's type. Without it a failing row would be printed
// as raw bytes.
void PrintTo(const CountRow& row, std::ostream* os) { *os << row.name; }

class CompileCounting : public BuildCache, public ::testing::WithParamInterface<CountRow> {};

// The whole row uses one wrapper path as its toolchain, so only language and source can make the
// keys differ. Each row gets a fresh fixture, so its count starts at zero.
TEST_P(CompileCounting, CompilesOncePerKey) {
  const std::string gpp = counting("g++");
  for (const auto& [language, source] : GetParam().builds) {
    auto built = prepare(language, source, gpp);
    ASSERT_TRUE(built) << built.error();
    EXPECT_TRUE(fs::exists(built->target));
    // A compiled program is run directly, with no interpreter in front.
    EXPECT_TRUE(built->launcher.empty());
  }
  EXPECT_EQ(compiles(), GetParam().compiles);
  EXPECT_EQ(entries(bin()).size(), GetParam().artefacts) << "only finished artefacts stay in bin/";
}

// "cpp" and "cpp17" share a key, while each newer standard gets its own. In the last row the third
// build returns to the first source and hits the cache, so three builds need two compiles and
// leave two artefacts.
INSTANTIATE_TEST_SUITE_P(
    Table, CompileCounting,
    ::testing::Values(CountRow{"same_source_twice", {{"cpp", kCpp}, {"cpp", kCpp}}, 1, 1},
                      CountRow{"cpp_and_cpp17_share", {{"cpp", kCpp}, {"cpp17", kCpp}}, 1, 1},
                      CountRow{"cpp20_builds_apart", {{"cpp17", kCpp}, {"cpp20", kCpp}, {"cpp23", kCpp}}, 3, 3},
                      CountRow{"one_character_changes_the_key",
                               {{"cpp", kCpp}, {"cpp", std::string(kCpp) + " "}, {"cpp", kCpp}},
                               2,
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildCache, CompilerOutputAndNoArtefactWhenTheBuildFails) {
  const std::string gcc = counting("gcc");
  const std::string broken = "int main(void) { return missing; }\n";
  // The second attempt has the same key. The count must go from 1 to 2, which shows that the
  // failure was not stored.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto built = prepare("c", broken, gcc);
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().find("missing"), std::string::npos) << built.error();
    EXPECT_TRUE(entries(bin()).empty());
    EXPECT_EQ(compiles(), static_cast<std::size_t>(attempt)) << "a failed build is never a cache hit";
  }
}

// Compiler messages name the source by the language's usual file name, with its line, and never by
// the cache's path and key.
struct MessageRow {
  const char* name;
  const char* language;
  const char* tool;  // the compiler, found through PATH; the row is skipped without it
  // What prepare is given. It differs from the tool for Java, where "java" is passed but javac
  // does the compiling.
  const char* toolchain;
  const char* source;
  const char* located;  // what the message must contain
};

void PrintTo(const MessageRow& row, std::ostream* os) { *os << row.name; }

class CompilerMessages : public BuildCache, public ::testing::WithParamInterface<MessageRow> {};

TEST_P(CompilerMessages, NameTheFileAsTheUserKnowsIt) {
  const auto& row = GetParam();
  // The shell's "command -v" exits with zero only when it finds the tool on PATH.
  if (::system((std::string("command -v ") + row.tool + " >/dev/null 2>&1").c_str()) != 0) {
    // With this variable set to "1" a missing compiler is a failure, so a full run cannot pass by
    // skipping rows.
    if (const char* all = std::getenv("QUARN_TEST_ALL_TOOLCHAINS"); all != nullptr && std::string_view(all) == "1")
      FAIL() << row.tool << " is not installed; scripts/test brings one";
    GTEST_SKIP() << row.tool << " is not installed";
  }
  auto built = prepare(row.language, row.source, row.toolchain);
  ASSERT_FALSE(built);
  EXPECT_NE(built.error().find(row.located), std::string::npos) << built.error();
  // Neither the data folder nor a relative "cache/" path may show through, whichever way the
  // compiler was told where its source lies.
  EXPECT_EQ(built.error().find(data_.path().string()), std::string::npos) << built.error();
  EXPECT_EQ(built.error().find(compile::hash_key({row.source})), std::string::npos);
  EXPECT_EQ(built.error().find("cache/"), std::string::npos) << built.error();
}

INSTANTIATE_TEST_SUITE_P(
    Table, CompilerMessages,
    ::testing::Values(
        MessageRow{"c", "c", "gcc", "gcc", "int main(void) {\n  return missing;\n}\n", "main.c:2:"},
        MessageRow{"cpp", "cpp", "g++", "g++", "int main() {\n  return missing;\n}\n", "Main.cpp:2:"},
        MessageRow{"cpp20_clang", "cpp20", "clang++", "clang++", "int main() {\n  return missing;\n}\n", "Main.cpp:2:"},
        MessageRow{"go", "go", "go", "go", "package main\n\nfunc main() {\n\tx := 1\n}\n", "main.go:4:"},
        MessageRow{"rust", "rust", "rustc", "rustc", "fn main() {\n    let x: i32 = \"a\";\n}\n", "main.rs:2:"},
        MessageRow{"java", "java", "javac", "java",
                   "public class Main {\n  public static void main(String[] a) {\n    int x = \"s\";\n  }\n}\n",
                   "Main.java:3:"},
        MessageRow{"kotlin", "kotlin", "kotlinc", "kotlinc", "fun main() {\n  val x: Int = \"a\"\n}\n", "Main.kt:2:"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildCache, BuildKilledAtItsLimitLeavesNothing) {
  // Writes a partial artefact first, as a real compiler may, and then hangs.
  const fs::path slow = tools_.path() / "slowcc";
  // The loop looks for the argument after -o and writes there before the sleep begins, so a
  // half-written output exists when the limit strikes. Through exec the sleep takes over the
  // shell's own process, and no child is left to outlive it.
  testing::write_script(slow,
                        "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=\"$2\"; shift; done\n"
                        "printf partial > \"$out\"\nexec /bin/sleep 30");
  auto built = prepare("c", "int main(void){return 0;}\n", slow.string(), {std::chrono::milliseconds(300)});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "compiler timed out or failed to start: compile timed out");
  EXPECT_TRUE(entries(bin()).empty());

  // The same key builds for real next time.
  testing::write_script(slow, "exec gcc \"$@\"");
  // Script path, language and source are unchanged, so the key is too. Had the partial file been
  // kept as an artefact, this call would return it without compiling.
  auto rebuilt = prepare("c", "int main(void){return 0;}\n", slow.string());
  ASSERT_TRUE(rebuilt) << rebuilt.error();
  // The first four bytes of a Linux executable. The literal is split because E is a hex digit and
  // would otherwise be read as part of the \x7f escape.
  EXPECT_EQ(test_support::read_file(rebuilt->target).substr(0, 4),
            "\x7f"
            "ELF");
}

// A tool that cannot start and one that runs too long share a sentence that names the tool, and
// only the part after the colon differs. An unknown language is refused with a text of its own.
TEST_F(BuildCache, FailureTemplates) {
  const fs::path slow = tools_.path() / "slow";
  testing::write_script(slow, "exec /bin/sleep 30");
  const fs::path empty_path = tools_.path() / "nothing-here";
  fs::create_directories(empty_path);
  const std::string enoent = "No such file or directory (os error 2)";
  const struct {
    std::string language;
    std::string toolchain;
    std::string error;
  } rows[] = {
      {"c", "/nonexistent/gcc", "compiler timed out or failed to start: " + enoent},
      {"cpp20", slow.string(), "compiler timed out or failed to start: compile timed out"},
      {"go", "/nonexistent/go", "go build timed out or failed to start: " + enoent},
      {"rust", slow.string(), "rustc timed out or failed to start: compile timed out"},
      {"kotlin", "/nonexistent/kotlinc", "kotlinc timed out or failed to start: " + enoent},
      {"java", "java", "javac timed out or failed to start: " + enoent},  // javac always comes from PATH
      {"ruby", "ruby", "unsupported language: ruby"},
  };
  // With an empty folder as PATH, javac cannot be found even where it is installed. The slow
  // script still works because it calls sleep by its full path.
  const testing::ScopedEnv path("PATH", empty_path.string());
  for (const auto& row : rows) {
    // The limit of 200 ms is far below the script's 30 seconds, so those rows end by timeout.
    auto built = prepare(row.language, "source of " + row.language, row.toolchain, {std::chrono::milliseconds(200)});
    ASSERT_FALSE(built) << row.language;
    EXPECT_EQ(built.error(), row.error) << row.language;
    EXPECT_TRUE(entries(bin()).empty()) << row.language;
  }
}

// The data path is a regular file, so nothing can be created beneath it. Python needs no compiler,
// and the system's text arrives without the "timed out or failed to start" sentence in front.
TEST_F(BuildCache, UnusableDataDirectoryAnswersTheSystemText) {
  testing::write_text(data_.path() / "file", "not a folder");
  auto built = compile::prepare(data_.path() / "file", "python", "print(1)", "python3");
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "Not a directory (os error 20)");
}

TEST_F(BuildCache, ConcurrentBuildsOfOneKeyKeepOneArtefact) {
  const fs::path slow = tools_.path() / "slow-gcc";
  // The pause holds each compile open long enough for the three builds to overlap.
  testing::write_script(slow, "/bin/sleep 0.3\nexec gcc \"$@\"");
  const std::string source = "#include <stdio.h>\nint main(void){puts(\"same\");return 0;}\n";
  // Declared after the script path and the source, which the tasks use by reference. A future from
  // std::async waits for its task when destroyed, so a failed ASSERT that leaves early cannot pull
  // those values away from a running build.
  std::vector<std::future<std::expected<compile::Executable, std::string>>> builds;
  for (int i = 0; i < 3; ++i)
    builds.push_back(std::async(std::launch::async, [&] { return prepare("c", source, slow.string()); }));
  std::vector<fs::path> targets;
  for (auto& b : builds) {
    auto built = b.get();
    ASSERT_TRUE(built) << built.error();
    targets.push_back(built->target);
  }
  EXPECT_EQ(targets[0], targets[1]);
  EXPECT_EQ(targets[1], targets[2]);
  // Equal paths alone would not show a leftover from a build that lost the race, so the folder is
  // listed as well.
  EXPECT_EQ(entries(bin()), std::vector<std::string>{targets[0].filename().string()});
  EXPECT_EQ(entries(src()).size(), 1u) << "no temporary source is left behind";
}

// The toolchain text is split at spaces into the launcher, and a run of spaces counts as one: the
// two after "node" add no empty argument. The target is the stored script itself, which the
// launcher takes as its last argument.
TEST_F(BuildCache, ScriptsAreWrittenWholeAndRunThroughTheirInterpreter) {
  const struct {
    std::string language;
    std::string toolchain;
    std::string extension;
    std::vector<std::string> launcher;
  } rows[] = {
      {"python", "python3", ".py", {"python3"}},
      {"javascript", "node", ".js", {"node"}},
      {"typescript", "deno run --quiet", ".ts", {"deno", "run", "--quiet"}},
      {"typescript",
       "node  --experimental-strip-types --no-warnings",
       ".ts",
       {"node", "--experimental-strip-types", "--no-warnings"}},
      {"pypy3", "pypy3", ".py", {"pypy3"}},
  };
  for (const auto& row : rows) {
    // The toolchain is part of the text, so the five rows have five different sources and must
    // leave five files.
    const std::string source = "print('" + row.toolchain + "')\n";
    auto first = prepare(row.language, source, row.toolchain);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->launcher, row.launcher);
    EXPECT_EQ(first->target.extension(), row.extension);
    EXPECT_EQ(first->target.parent_path(), src());
    EXPECT_EQ(test_support::read_file(first->target), source);
    auto again = prepare(row.language, source, row.toolchain);
    ASSERT_TRUE(again);
    // Preparing the same script again leads to the same path, not to a second copy.
    EXPECT_EQ(again->target, first->target);
  }
  EXPECT_EQ(entries(src()).size(), 5u) << "pypy3 and python keep apart; no temporary names remain";
  EXPECT_TRUE(entries(bin()).empty());
}

// Split at spaces like the other launchers, this path would break after "PyPy" and name a program
// that does not exist. The whole path has to stay one launcher entry.
TEST_F(BuildCache, ScannedPypyPathWithSpacesIsOneProgram) {
  const fs::path pypy = tools_.path() / "PyPy 3.10" / "pypy3.exe";
  testing::write_script(pypy, "exit 0");
  auto built = prepare("pypy3_64", "print(1)\n", pypy.string());
  ASSERT_TRUE(built) << built.error();
  EXPECT_EQ(built->launcher, std::vector<std::string>{pypy.string()});
}

TEST_F(BuildCache, KotlinBuildsUnderATemporaryJarName) {
  const fs::path kotlinc = tools_.path() / "kotlinc";
  // Like the real compiler, refuses a -d target that does not end in .jar.
  testing::write_script(
      kotlinc, "echo x >> '" + count_file().string() +
                   "'\n"
                   "while [ $# -gt 0 ]; do [ \"$1\" = -d ] && out=\"$2\"; shift; done\n"
                   "case \"$out\" in *.jar) printf PK > \"$out\";; *) echo \"not a jar: $out\" >&2; exit 1;; esac");
  // The first pass builds and the second must hit the cache. The stub adds a line to the count
  // file on each call, so a single line at the end proves it.
  for (int i = 0; i < 2; ++i) {
    auto built = prepare("kotlin", "fun main() = println(1)\n", kotlinc.string());
    ASSERT_TRUE(built) << built.error();
    EXPECT_EQ(built->launcher, (std::vector<std::string>{"java", "-jar"}));
    EXPECT_EQ(built->target.extension(), ".jar");
    EXPECT_EQ(built->target.parent_path(), bin());
    EXPECT_EQ(test_support::read_file(built->target), "PK");
  }
  EXPECT_EQ(compiles(), 1u);
  EXPECT_EQ(entries(bin()).size(), 1u);
}

TEST_F(BuildCache, JavaBuildsAClassFolder) {
  // Only javac is checked, since the class is built here but never run.
  if (::system("command -v javac >/dev/null 2>&1") != 0) GTEST_SKIP() << "javac (default-jdk-headless) not installed";
  const std::string source = "public class Main { public static void main(String[] a) { System.out.println(1); } }\n";
  auto built = prepare("java", source, "java");
  ASSERT_TRUE(built) << built.error();
  // Stops here if the launcher is shorter, because the next lines index into it.
  ASSERT_EQ(built->launcher.size(), 3u);
  EXPECT_EQ(built->launcher[0], "java");
  EXPECT_EQ(built->launcher[1], "-cp");
  const fs::path classes = built->launcher[2];
  EXPECT_TRUE(fs::exists(classes / "Main.class"));
  // The target is the class name and not a path: java looks it up in the folder given after -cp.
  EXPECT_EQ(built->target, "Main");
  EXPECT_EQ(entries(bin()), std::vector<std::string>{classes.filename().string()});
  // The source lies in a folder of its own, named like the class folder, because javac demands
  // that a public class Main sits in a file called Main.java.
  EXPECT_EQ(entries(src() / classes.filename()), std::vector<std::string>{"Main.java"});

  auto broken = prepare("java", "public class Main { oops }", "java");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("error"), std::string::npos) << broken.error();
  // The one entry is the class folder of the good build above.
  EXPECT_EQ(entries(bin()).size(), 1u) << "the failed build's class folder is gone";
}

TEST(WriteFile, WritesAndReportsSystemErrors) {
  const TempDir dir;
  ASSERT_TRUE(compile::write_file(dir.path() / "a.txt", "first, longer text"));
  // The second text is shorter on purpose: if the file were not cut to its new length, the tail of
  // the first would remain.
  ASSERT_TRUE(compile::write_file(dir.path() / "a.txt", "second"));
  EXPECT_EQ(test_support::read_file(dir.path() / "a.txt"), "second");
  auto failed = compile::write_file(dir.path(), "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Is a directory (os error 21)");
  // On Linux /dev/full can be opened but refuses every write for lack of space, so this reaches
  // the errors that appear only after a successful open.
  auto full = compile::write_file("/dev/full", "x");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace quarn
