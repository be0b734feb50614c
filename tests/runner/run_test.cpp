// Real programs against test cases: limits, memory, output caps, programs that leave processes
// behind, and every installed language.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <format>
#include <string_view>

#include "runner/compile.h"
#include "runner/detect.h"
#include "runner/run.h"
#include "runner/runner_fixture.h"

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using verdict::Verdict;

// Gives each test its own data folder, so a build is not reused between tests. run() takes a
// source through detection, compilation and one case, and the tests then look only at the
// CaseResult.
class RealRuns : public ::testing::Test {
 protected:
  // Builds with the machine's compiler for `language` (or `toolchain`) and runs one case.
  run::CaseResult run(std::string_view language, const std::string& source, run::CaseSpec spec, run::Limits limits = {},
                      std::string toolchain = {}) {
    // An empty toolchain means the detected one; a given command such as "clang++" is used as it
    // stands.
    if (toolchain.empty()) {
      auto info = detect::detect_for_language(language);
      // A fatal assertion cannot be used in a function that returns a value, so the failure is
      // recorded and the code goes on with an empty toolchain.
      if (!info) ADD_FAILURE() << info.error();
      toolchain = info ? info->command : "";
    }
    auto built = compile::prepare(data_.path(), language, source, toolchain);
    if (!built) {
      // The reason is recorded here; the default result returned next will usually fail the
      // caller's checks too, so read the first failure.
      ADD_FAILURE() << built.error();
      return {};
    }
    // A name before :: is never looked up as a function, so run:: means the namespace although
    // this method is called run as well.
    return run::run_one(*built, work(), spec, 0, limits);
  }
  fs::path work() const {
    // Does nothing when the folder exists, so work() may be called repeatedly.
    fs::create_directories(data_.path() / "work");
    return data_.path() / "work";
  }
  // A path the program writes to, outside its work folder.
  std::string shared(const std::string& name) const { return (marks_.path() / name).string(); }

  // Holds the builds and the work folder; marks_ is separate, so that files written there do not
  // depend on what happens to the work folder.
  TempDir data_;
  TempDir marks_;
};

// volatile makes each increment a real memory access that the compiler may not remove.
constexpr const char* kEndlessLoop = "int main(void){ volatile unsigned long n = 0; for (;;) ++n; }\n";

// A limit of 200 ms plus the grace of 300 gives 500. The exact equality shows that a killed run
// reports the wait limit itself and not a measured time.
TEST_F(RealRuns, EndlessLoopIsKilledAtTheWaitLimit) {
  const auto result = run("c", kEndlessLoop, {"", "", false}, {200, 256});
  EXPECT_EQ(result.verdict, Verdict::tle);
  EXPECT_EQ(result.time_ms, 500u) << "time limit plus 300, never more";
}

TEST_F(RealRuns, SlowProgramWithinTheWaitLimitIsJudgedOnItsExit) {
  // The program outlives its 100 ms limit by 60 ms, well inside the 300 ms grace. A loaded machine can
  // still push one run past the wait limit, so a tle is tried again; a runner that judged by the time
  // limit would answer tle every time.
  run::CaseResult result;
  // The first result that is not tle is kept; after three tle in a row the last one reaches the
  // checks and fails them.
  for (int attempt = 0; attempt < 3; ++attempt) {
    result = run("c",
                 "#define _GNU_SOURCE\n#include <unistd.h>\n#include <stdio.h>\nint "
                 "main(void){usleep(160000);puts(\"done\");return 0;}\n",
                 {"", "done", false}, {100, 256});
    if (result.verdict != Verdict::tle) break;
  }
  EXPECT_EQ(result.verdict, Verdict::ok);
  EXPECT_GT(result.time_ms, 100u) << "past the time limit, and still not tle";
  // The upper bound is the wait limit: 100 + 300.
  EXPECT_LE(result.time_ms, 400u);
}

// source is a std::string because some rows build theirs with touch_300.
struct ExitRow {
  const char* name;
  std::string source;
  double memory_limit_mb;
  Verdict verdict;
};

void PrintTo(const ExitRow& row, std::ostream* os) { *os << row.name; }

class ExitVerdicts : public RealRuns, public ::testing::WithParamInterface<ExitRow> {};

// The limit of 10 s keeps time out of the decision. An unsuccessful exit becomes mle once the peak
// reaches 97 % of the memory limit: for 256 MiB that is 248.32, for 1024 MiB it is 993.28. A peak
// of about 300 MiB is thus above the first mark and below the second.
TEST_P(ExitVerdicts, UnsuccessfulExitIsJudgedByPeakMemory) {
  const auto result = run("c", GetParam().source, {"", "", false}, {10000, GetParam().memory_limit_mb});
  EXPECT_EQ(result.verdict, GetParam().verdict) << "peak " << result.memory_mb << " MiB";
}

// Touches 300 MiB and holds it for 100 ms, then ends as `ending` says.
std::string touch_300(const char* ending) {
  // Doubled braces stand for single ones in the C source; the lone {} receives the ending. The
  // memset is needed because untouched anonymous pages do not count as resident memory.
  return std::format(R"(#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
int main(void) {{
  size_t size = 300u << 20;
  char *p = mmap(0, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  memset(p, 1, size);
  usleep(100000);
  {}
}}
)",
                     ending);
}

// Holds 240 MiB (below 97 % of 256) and crosses the mark for about a millisecond with 12 MiB more:
// a spike that sampling the current resident size every 20 ms would almost always miss.
constexpr const char* kBriefSpike = R"(#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
int main(void) {
  size_t base = 240u << 20, spike = 12u << 20;
  char *p = mmap(0, base, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  memset(p, 1, base);
  usleep(50000);
  char *q = mmap(0, spike, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  munmap(q, spike);
  usleep(100000);
  abort();
}
)";

// The spike row peaks at 240 + 12 = 252 MiB, above the mark of 248.32, whereas its steady 240 MiB
// alone would be a plain runtime error. The last row exceeds its limit by far and is still ok: a
// program that exits with 0 is judged on its output, here empty as expected.
INSTANTIATE_TEST_SUITE_P(
    Table, ExitVerdicts,
    ::testing::Values(ExitRow{"exit_3_is_runtime_error", "int main(void){return 3;}\n", 256, Verdict::runtime_error},
                      ExitRow{"exit_3_after_300_mib_is_mle", touch_300("return 3;"), 256, Verdict::mle},
                      ExitRow{"abort_after_300_mib_is_mle", touch_300("abort();"), 256, Verdict::mle},
                      ExitRow{"brief_spike_above_the_mark_counts", kBriefSpike, 256, Verdict::mle},
                      ExitRow{"below_97_percent_is_runtime_error", touch_300("abort();"), 1024, Verdict::runtime_error},
                      ExitRow{"exit_0_after_300_mib_is_judged_on_output", touch_300("return 0;"), 256, Verdict::ok}),
    [](const auto& info) { return std::string(info.param.name); });

// Programs that end within one sampling period: the peak is still what they used.
struct ShortLifeRow {
  const char* name;
  const char* language;
  const char* source;
  const char* input;
  // Inclusive lower bound; below_mb is exclusive.
  double at_least_mb;
  double below_mb;
};

// Keeps the pointers and bounds of a row out of GoogleTest's messages.
void PrintTo(const ShortLifeRow& row, std::ostream* os) { *os << row.name; }

class ShortLives : public RealRuns, public ::testing::WithParamInterface<ShortLifeRow> {};

// The verdict is not checked: the C++ row prints a sum while the expected output is empty, and
// only the measured peak matters.
TEST_P(ShortLives, PeakIsMeasured) {
  const auto& row = GetParam();
  const auto result = run(row.language, row.source, {row.input, "", false}, {10000, 1024});
  EXPECT_GE(result.memory_mb, row.at_least_mb);
  EXPECT_LT(result.memory_mb, row.below_mb);
}

// Touches 40 MiB at once and exits.
constexpr const char* kTouch40AndExit = R"(#define _GNU_SOURCE
#include <sys/mman.h>
int main(void) {
  return mmap(0, 40u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0) == MAP_FAILED;
}
)";

// MAP_POPULATE makes the 40 MiB resident within the mmap call, so the program needs no loop and
// ends almost at once. The bound of 48 leaves 8 MiB for the process itself; a figure above it
// would mean that memory of something else was counted.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortLives,
    ::testing::Values(
        // The C++ runtime alone keeps over three mebibytes resident.
        ShortLifeRow{"cpp_a_plus_b", "cpp",
                     "#include <iostream>\nint main(){long a, b; std::cin >> a >> b; std::cout << a + b << \"\\n\";}\n",
                     "1 2\n", 2.5, 40.0},
        ShortLifeRow{"c_touching_40_mib", "c", kTouch40AndExit, "", 40.0, 48.0}),
    [](const auto& info) { return std::string(info.param.name); });

// 97 % of 64 MiB is 62.08, so the 63 MiB block alone is over the mark.
TEST_F(RealRuns, ShortCrashAboveTheMarkIsMle) {
  // 63 MiB of a 64 MiB limit, touched at once, then a crash: over in a few milliseconds.
  const auto result = run("c", R"(#define _GNU_SOURCE
#include <stdlib.h>
#include <sys/mman.h>
int main(void) {
  mmap(0, 63u << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  abort();
}
)",
                          {"", "", false}, {10000, 64});
  EXPECT_EQ(result.verdict, Verdict::mle) << "peak " << result.memory_mb << " MiB";
}

// The program gets its 300 MiB under a limit of 256, so the limit is a measure for judging and
// does not make the allocation fail. The range around 300 catches a reading that is too low as
// well as one inflated by the test process.
TEST_F(RealRuns, MemoryIsTheProgramsOwnPeak) {
  const auto result = run("c", touch_300("return 0;"), {"", "", false}, {10000, 256});
  EXPECT_GE(result.memory_mb, 300.0);
  EXPECT_LT(result.memory_mb, 340.0) << "not the parent's memory at the fork";
}

// The wait limit is 300 + 300 = 600 ms, long enough to print far more than is kept. A killed run
// must still hand back some output, but no more than the cap for unsuccessful runs.
TEST_F(RealRuns, EndlessPrinterSendsAtMostOneMebibyte) {
  const auto result = run("c", "#include <stdio.h>\nint main(void){for(;;) fputs(\"spam spam spam\\n\", stdout);}\n",
                          {"", "", false}, {300, 256});
  EXPECT_EQ(result.verdict, Verdict::tle);
  EXPECT_GT(result.stdout_text.size(), 0u);
  EXPECT_LE(result.stdout_text.size(), run::kUnsuccessfulOutputLimit);
}

// The program writes 70 blocks of 1 MiB, six more than are kept. The verdict is wrong_answer
// because the expected output is empty.
TEST_F(RealRuns, OutputIsKeptUpTo64MiB) {
  const auto result = run("c", R"(#include <stdio.h>
#include <string.h>
int main(void) { static char block[1 << 20]; memset(block, 'a', sizeof block);
  for (int i = 0; i < 70; ++i) fwrite(block, 1, sizeof block, stdout); return 0; }
)",
                          {"", "", false}, {20000, 256});
  EXPECT_EQ(result.verdict, Verdict::wrong_answer);
  EXPECT_GT(result.stdout_text.size(), run::kOutputKeepLimit);
  // The keep limit is not exact: the stored text may pass it by up to 8192 bytes.
  EXPECT_LE(result.stdout_text.size(), run::kOutputKeepLimit + 8192);
}

// The program starts `sleep 60` sharing its output, records the sleeper's pid, and then either waits
// for it or exits at once.
std::string with_sleeper(const std::string& pid_file, bool wait_for_it) {
  // The sleeper inherits standard output, so it still holds the stream open after its parent has
  // gone. pid_file is pasted into a C string literal and must therefore contain no quote or
  // backslash. If execl fails the child leaves with _exit(127) and does not run on through the
  // parent's code.
  return std::format(R"(#define _GNU_SOURCE
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
int main(void) {{
  pid_t child = fork();
  if (child == 0) {{ execl("/bin/sleep", "sleep", "60", (char*)0); _exit(127); }}
  FILE* f = fopen("{}", "w"); fprintf(f, "%d", (int)child); fclose(f);
  puts("started"); fflush(stdout);
  {}
  return 0;
}}
)",
                     pid_file, wait_for_it ? "waitpid(child, 0, 0);" : "");
}

// std::stoi throws on an empty file, so call this only after the program has written its pid.
// with_sleeper closes the file before it prints "started".
pid_t read_pid(const std::string& file) { return static_cast<pid_t>(std::stoi(test_support::read_file(file))); }

// The program sits in waitpid and uses no processor time, so only elapsed time can end it. Text
// flushed before the kill has to be in the result, and the sleeper must go along with its parent.
TEST_F(RealRuns, ProgramWaitingForAChildEndsAtTheWaitLimitWithNothingLeft) {
  const auto result = run("c", with_sleeper(shared("pid"), true), {"", "started", false}, {200, 256});
  EXPECT_EQ(result.verdict, Verdict::tle);
  EXPECT_EQ(result.time_ms, 500u);
  EXPECT_EQ(result.stdout_text, "started\n");
  EXPECT_TRUE(testing::process_gone_soon(read_pid(shared("pid"))));
}

// Reading the output until it closes would take the sleeper's full 60 s. The run has to finish on
// the exit of the program itself and then remove the sleeper.
TEST_F(RealRuns, ChildLeftHoldingTheOutputDoesNotHoldTheRun) {
  const auto started = std::chrono::steady_clock::now();
  const auto result = run("c", with_sleeper(shared("pid"), false), {"", "started", false}, {10000, 256});
  // Half of the sleeper's time, which leaves ample room for compiling on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "the sleeper runs 60 s";
  EXPECT_EQ(result.verdict, Verdict::ok);
  EXPECT_TRUE(testing::process_gone_soon(read_pid(shared("pid"))));
}

// The program starts a sleeper that leaves it as `leave` says (its group, its session, or its parent
// by a double fork), waits until the sleeper has recorded its pid, prints "started" and, when
// `then_loop`, spins past its limit.
std::string with_escaping_sleeper(const std::string& pid_file, const std::string& leave, bool then_loop) {
  // The pid is written to a .tmp file and then renamed, so the parent's access() loop cannot see a
  // half-written file. The sleeper records its own getpid() and not the parent's child value,
  // because after a double fork these are different processes. The path is needed four times,
  // hence the repeated argument.
  return std::format(R"(#define _GNU_SOURCE
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
int main(void) {{
  pid_t child = fork();
  if (child == 0) {{
    {}
    FILE* f = fopen("{}.tmp", "w"); fprintf(f, "%d", (int)getpid()); fclose(f);
    rename("{}.tmp", "{}");
    execl("/bin/sleep", "sleep", "60", (char*)0);
    _exit(127);
  }}
  while (access("{}", F_OK) != 0) usleep(1000);
  puts("started"); fflush(stdout);
  {}
  return 0;
}}
)",
                     leave, pid_file, pid_file, pid_file, pid_file, then_loop ? "for (;;) {}" : "");
}

struct EscapeRow {
  const char* name;
  // Pasted in as it stands, so it must be complete statements. With several forks, only the
  // process that reaches the end becomes the sleeper.
  const char* leave;  // C statements run by the forked child before it records its pid
};

void PrintTo(const EscapeRow& row, std::ostream* os) { *os << row.name; }

class EscapingSleeper : public RealRuns, public ::testing::WithParamInterface<EscapeRow> {};

// The program exits by itself with the right output, so cleaning up must happen on the normal path
// and not only after a kill. "started" is printed once the pid file exists, which makes reading it
// reliable.
TEST_P(EscapingSleeper, IsGoneWhenTheCaseEnds) {
  const auto result =
      run("c", with_escaping_sleeper(shared("pid"), GetParam().leave, false), {"", "started", false}, {10000, 256});
  EXPECT_EQ(result.verdict, Verdict::ok);
  EXPECT_TRUE(testing::process_gone(read_pid(shared("pid")))) << "nothing of the case outlives it";
}

// Here the program spins after printing and is stopped after 200 + 300 ms, so the sleeper has to
// be found when the runner ends the case by force.
TEST_P(EscapingSleeper, IsGoneWhenTheCaseIsKilledAtItsLimit) {
  const auto result =
      run("c", with_escaping_sleeper(shared("pid"), GetParam().leave, true), {"", "started", false}, {200, 256});
  EXPECT_EQ(result.verdict, Verdict::tle);
  EXPECT_TRUE(testing::process_gone(read_pid(shared("pid"))));
}

// A sleeper in its own group or session is missed by a signal sent to the program's process group.
// The daemon row goes further: the intermediate parents exit, so the sleeper is no longer a
// descendant that can be followed through parent links.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapingSleeper,
    ::testing::Values(EscapeRow{"own_group", "setpgid(0, 0);"}, EscapeRow{"own_session", "setsid();"},
                      EscapeRow{"double_forked_daemon",
                                "if (fork() != 0) _exit(0); setsid(); if (fork() != 0) _exit(0);"}),
    [](const auto& info) { return std::string(info.param.name); });

// sqrt(81) is 9 and pow(81, 3) is 531441. The operands are read at run time, so the compiler
// cannot compute the calls in advance and the library must really be linked.
TEST_F(RealRuns, CProgramUsingLibmLinks) {
  const auto result = run("c", R"(#include <math.h>
#include <stdio.h>
int main(void) { double x, y; if (scanf("%lf %lf", &x, &y) != 2) return 1; printf("%.0f %.0f\n", sqrt(x), pow(x, y)); return 0; }
)",
                          {"81 3\n", "9 531441", false});
  EXPECT_EQ(result.verdict, Verdict::ok) << result.stdout_text;
}

// 4 MiB of input stays unread when the program exits with 0; this must neither hold up the run nor
// change the verdict.
TEST_F(RealRuns, ProgramThatDoesNotReadItsInputIsJudgedNormally) {
  const auto result = run("c", "#include <stdio.h>\nint main(void){puts(\"done\");return 0;}\n",
                          {std::string(4 << 20, 'x'), "done", false});
  EXPECT_EQ(result.verdict, Verdict::ok);
}

TEST_F(RealRuns, ProgramThatFailsToStartIsARuntimeError) {
  // Built by hand with a path where no file exists, bypassing compile::prepare, so the failure
  // comes at the start of the program.
  const compile::Executable missing{{}, data_.path() / "missing.exe"};
  const auto result = run::run_one(missing, work(), {"", "", true}, 4, {});
  // Index and hidden flag are carried over from the request even though nothing ran, so the result
  // can still be matched to its case.
  EXPECT_EQ(result.index, 4u);
  EXPECT_EQ(result.verdict, Verdict::runtime_error);
  EXPECT_EQ(result.time_ms, 0u);
  EXPECT_EQ(result.memory_mb, 0.0);
  EXPECT_EQ(result.stdout_text, "");
  EXPECT_TRUE(result.hidden);
}

// The first case finds no note.txt, creates it and prints "wrote"; the second reads it and prints
// "kept". This holds only if the cases run one after the other and the folder is not emptied in
// between.
TEST_F(RealRuns, CasesShareTheWorkFolder) {
  auto built = compile::prepare(data_.path(), "c", R"(#include <stdio.h>
int main(void) { FILE* f = fopen("note.txt", "r"); if (!f) { f = fopen("note.txt", "w"); fputs("kept", f); fclose(f); puts("wrote"); return 0; }
  char b[16] = {0}; fgets(b, sizeof b, f); puts(b); return 0; }
)",
                                "gcc");
  ASSERT_TRUE(built) << built.error();
  std::vector<std::size_t> seen;
  const auto results = run::run_all(*built, work(), {{"", "wrote", false}, {"", "kept", false}}, {},
                                    [&seen](const run::CaseResult& r) { seen.push_back(r.index); });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].verdict, Verdict::ok);
  EXPECT_EQ(results[1].verdict, Verdict::ok) << results[1].stdout_text;
  // The callback is called once per case, in case order.
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1}));
}

// tool is what the shell looks up to decide whether the row can run; toolchain is the command
// handed to the compile step. They differ where the command carries options, as for Deno.
struct LanguageRow {
  const char* name;
  std::string language;
  std::string toolchain;  // empty: detected
  std::string tool;       // what must be installed
  std::string source;
  // Null by default, so rows that leave it out depend on the presence of the tool alone.
  bool (*usable)() = nullptr;  // a further condition on the installed tool
};

void PrintTo(const LanguageRow& row, std::ostream* os) { *os << row.name; }

// Applies the rule of the detection code to the installed node, so the row is left out on a
// version that detection would refuse. A failed probe counts as no.
bool node_strips_types() {
  const auto version = detect::probe("node", {"--version"});
  return version && detect::node_runs_typescript(*version);
}

// scripts/test brings every toolchain and sets QUARN_TEST_ALL_TOOLCHAINS, so there a missing one is a
// failure; elsewhere its row is skipped.
bool all_toolchains_required() {
  // Only the exact value "1" counts; unset or anything else means that missing tools are skipped.
  const char* value = std::getenv("QUARN_TEST_ALL_TOOLCHAINS");
  return value != nullptr && std::string_view(value) == "1";
}

class Languages : public RealRuns, public ::testing::WithParamInterface<LanguageRow> {};

TEST_P(Languages, GreetsFromStandardInput) {
  const auto& row = GetParam();
  // command -v is built into the shell, hence the call through system(). The && stops usable()
  // from running when the tool is absent.
  const bool installed =
      ::system(("command -v " + row.tool + " >/dev/null 2>&1").c_str()) == 0 && (row.usable == nullptr || row.usable());
  if (!installed) {
    // FAIL() returns from the test, so the skip below is reached only when the toolchain is
    // optional.
    if (all_toolchains_required()) FAIL() << row.tool << " is not installed or too old; scripts/test brings one";
    GTEST_SKIP() << row.tool << " is not installed or too old";
  }
  // Programs read "Ada" from standard input and must print "hello Ada". The 10 s and 1024 MiB
  // leave room for runtimes with a heavy start, such as the JVM.
  const auto result = run(row.language, row.source, {"Ada\n", "hello Ada", false}, {10000, 1024}, row.toolchain);
  EXPECT_EQ(result.verdict, Verdict::ok) << result.stdout_text;
  // A zero would mean that the peak was not measured for this kind of program.
  EXPECT_GT(result.memory_mb, 0.0);
}

// Shared by the four C++ rows, which differ only in language key and compiler.
constexpr const char* kCppGreeter =
    "#include <iostream>\n#include <string>\nint main(){std::string s; std::cin >> s; std::cout << \"hello \" << s << "
    "\"\\n\";}\n";

// Detection gives one command per language, so the clang, clang++, node and deno rows name theirs
// to be tested even where another candidate would win. The two TypeScript commands match the ones
// expected in the detection table.
INSTANTIATE_TEST_SUITE_P(
    Table, Languages,
    ::testing::Values(
        LanguageRow{
            "c_gcc", "c", "", "gcc",
            "#include <stdio.h>\nint main(void){char s[32]; scanf(\"%31s\", s); printf(\"hello %s\\n\", s);}\n"},
        LanguageRow{
            "c_clang", "c", "clang", "clang",
            "#include <stdio.h>\nint main(void){char s[32]; scanf(\"%31s\", s); printf(\"hello %s\\n\", s);}\n"},
        LanguageRow{"cpp", "cpp", "", "g++", kCppGreeter}, LanguageRow{"cpp20", "cpp20", "", "g++", kCppGreeter},
        LanguageRow{"cpp20_clang", "cpp20", "clang++", "clang++", kCppGreeter},
        LanguageRow{"cpp23", "cpp23", "", "g++", kCppGreeter},
        LanguageRow{"python", "python", "", "python3", "print('hello', input())\n"},
        LanguageRow{"javascript", "javascript", "", "node",
                    "const s = require('fs').readFileSync(0, 'utf8').trim(); console.log('hello ' + s);\n"},
        LanguageRow{"java", "java", "", "javac",
                    "import java.util.Scanner;\npublic class Main { public static void main(String[] a) {"
                    " System.out.println(\"hello \" + new Scanner(System.in).next()); } }\n"},
        LanguageRow{
            "go", "go", "", "go",
            "package main\nimport \"fmt\"\nfunc main() { var s string; fmt.Scan(&s); fmt.Println(\"hello\", s) }\n"},
        LanguageRow{"rust", "rust", "", "rustc",
                    "use std::io::Read;\nfn main() { let mut s = String::new(); std::io::stdin().read_to_string(&mut "
                    "s).unwrap();"
                    " println!(\"hello {}\", s.trim()); }\n"},
        LanguageRow{"pypy3", "pypy3", "", "pypy3", "import sys\nprint('hello', sys.stdin.readline().strip())\n"},
        LanguageRow{"kotlin", "kotlin", "", "kotlinc", "fun main() { println(\"hello \" + readLine()!!.trim()) }\n"},
        // Type annotations, so a run that did not strip them would fail.
        LanguageRow{"typescript_node_type_stripping", "typescript", "node --experimental-strip-types --no-warnings",
                    "node",
                    "import { readFileSync } from 'node:fs';\n"
                    "const name: string = readFileSync(0, 'utf8').trim();\nconsole.log(`hello ${name}`);\n",
                    node_strips_types},
        LanguageRow{"typescript_deno", "typescript", "deno run --quiet", "deno",
                    "const input: string = await new Response(Deno.stdin.readable).text();\n"
                    "console.log(`hello ${input.trim()}`);\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The conversion is kib * 1,000,000 / 1024: one KiB gives 976.5625, cut to 976. For the largest
// 64-bit value the product would not fit, so the result stays at the maximum instead of wrapping
// to a small figure.
TEST(Text, MemoryCounterUnitsAreMillionthsOfAMebibyte) {
  EXPECT_EQ(run::micro_mebibytes_from_kib(1024), 1'000'000u);  // 1,048,576 bytes read as 1.0
  EXPECT_EQ(run::micro_mebibytes_from_kib(1), 976u);           // truncated, not rounded
  EXPECT_EQ(run::micro_mebibytes_from_kib(~0ull), ~0ull);      // saturating
}

}  // namespace
}  // namespace quarn
