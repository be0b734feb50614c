#include "core/process/run_with_timeout.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>

#include "support/child_test_support.h"

namespace quarn::compile {
namespace {

using namespace std::chrono_literals;

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

process::Command program(std::string name, std::vector<std::string> args = {}) {
  process::Command command;
  command.program = std::move(name);
  command.args = std::move(args);
  return command;
}

process::Command sh(const std::string& script) { return program("/bin/sh", {"-c", script}); }

TEST(RunWithTimeout, FinishedChildComesBackWithStatusAndOutputs) {
  struct Case {
    const char* name;
    process::Command command;
    std::optional<int> code;
    std::string out;
    std::string err;
  };
  // The first case pipes stdin on purpose: the runner must replace it with the null device, or the
  // read would wait on a pipe nobody writes to.
  process::Command reads_stdin = sh("if read line; then echo got; else echo eof; fi");
  reads_stdin.stdin_mode = process::Stdio::pipe;
  const Case cases[] = {
      {"stdin is at end", reads_stdin, 0, "eof\n", ""},
      {"silent success", program("/bin/true"), 0, "", ""},
      {"exit 3 keeps its output", sh("echo out; echo err >&2; exit 3"), 3, "out\n", "err\n"},
  };
  for (const auto& c : cases) {
    const auto ran = run_with_timeout(c.command, 30s);
    ASSERT_TRUE(ran.has_value()) << c.name << ": " << ran.error().text;
    EXPECT_EQ(ran->status.code(), c.code) << c.name;
    EXPECT_EQ(text(ran->stdout_bytes), c.out) << c.name;
    EXPECT_EQ(text(ran->stderr_bytes), c.err) << c.name;
  }
}

TEST(RunWithTimeout, MegabytesOnBothOutputsArriveWhole) {
  // Both streams are written at once, far beyond what a pipe holds, so reading one after the other
  // would stall the child.
  const auto ran = run_with_timeout(sh("seq 1 700000 >&2 & seq 700001 1400000; wait"), 60s);
  ASSERT_TRUE(ran.has_value()) << ran.error().text;
  std::string expected_err, expected_out;
  for (int i = 1; i <= 700000; ++i) expected_err += std::to_string(i) + "\n";
  for (int i = 700001; i <= 1400000; ++i) expected_out += std::to_string(i) + "\n";
  EXPECT_TRUE(ran->status.success());
  EXPECT_GT(expected_out.size(), 4'000'000u);
  EXPECT_TRUE(text(ran->stdout_bytes) == expected_out) << "stdout: " << ran->stdout_bytes.size() << " bytes";
  EXPECT_TRUE(text(ran->stderr_bytes) == expected_err) << "stderr: " << ran->stderr_bytes.size() << " bytes";
}

TEST(RunWithTimeout, PastTheLimitTheWholeGroupIsKilled) {
  test_support::adopt_orphans();
  struct Case {
    const char* name;
    std::chrono::nanoseconds limit;
    bool group_named;  // at a zero limit the child may die before it writes the file
  };
  const Case cases[] = {{"short limit", 1s, true}, {"zero limit", 0ns, false}};
  for (const auto& c : cases) {
    test_support::TempDir dir;
    const auto pid_file = dir.path() / "pid";
    // The child names its group (its own pid) in a file, since a timed-out run hands back no output.
    const auto started = std::chrono::steady_clock::now();
    const auto ran =
        run_with_timeout(sh("echo $$ > '" + pid_file.string() + "'; echo partial; sleep 60 & sleep 60"), c.limit);
    ASSERT_FALSE(ran.has_value()) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
    EXPECT_EQ(ran.error().code, std::errc::timed_out) << c.name;
    EXPECT_EQ(ran.error().text, "compile timed out") << c.name;

    pid_t pgid = 0;
    std::ifstream(pid_file) >> pgid;
    if (c.group_named) {
      EXPECT_GT(pgid, 0) << c.name;
    }
    if (pgid > 0) {
      EXPECT_TRUE(test_support::group_gone(pgid)) << c.name << ": a process of the group survived";
    }
  }
}

TEST(RunWithTimeout, StartFailureIsNotATimeout) {
  const auto ran = run_with_timeout(program("/nonexistent/quarn-compiler"), 5s);
  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().code.value(), ENOENT);
  EXPECT_NE(ran.error().code, std::errc::timed_out);
  EXPECT_EQ(ran.error().text, "No such file or directory (os error 2)");
}

TEST(RunWithTimeout, GrandchildHoldingAPipeDoesNotHoldTheCall) {
  const auto started = std::chrono::steady_clock::now();
  const auto ran = run_with_timeout(sh("sleep 60 & echo hi $!"), 30s);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(ran.has_value()) << ran.error().text;

  const std::string out = text(ran->stdout_bytes);
  pid_t grandchild = 0;
  if (out.starts_with("hi ")) grandchild = std::stoi(out.substr(3));
  if (grandchild > 0) ::kill(grandchild, SIGKILL);

  EXPECT_TRUE(ran->status.success());
  EXPECT_TRUE(out.starts_with("hi ")) << out;
  EXPECT_LT(took, 5s);
}

TEST(RunWithTimeout, FailedExitQueryReturnsItsError) {
  // With SIGCHLD ignored the kernel reaps the child itself, so asking for its status fails.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
  const auto ran = run_with_timeout(sh("echo hi; sleep 0.2"), 30s);
  ::sigaction(SIGCHLD, &old, nullptr);

  ASSERT_FALSE(ran.has_value());
  EXPECT_EQ(ran.error().code.value(), ECHILD);
  EXPECT_EQ(ran.error().text, "No child processes (os error 10)");
}

}  // namespace
}  // namespace quarn::compile
