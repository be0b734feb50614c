/*
 * Starts real programs through spawn and checks what the system then shows of them: descriptors,
 * signal state, session, environment, exit status and error codes. The helpers cmd and with build
 * a Command; run_capturing takes it through spawn, reading the output and waiting, in that order.
 * Several tests first put this process into an unusual state, such as a blocked signal or a
 * changed PATH, because a child would inherit it unless spawn steps in. The children are the shell
 * and small system tools, and some checks read Linux's /proc.
 */
#include "core/process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>

#include "support/child_test_support.h"

namespace quarn::process {
namespace {

using test_support::read_all;

Command cmd(std::string program, std::vector<std::string> args = {}) {
  Command command;
  command.program = std::move(program);
  command.args = std::move(args);
  return command;
}

// Works on its own copy of the command, so a case table can adjust a field inline without touching
// the caller's object.
template <class Change>
Command with(Command command, const Change& change) {
  change(command);
  return command;
}

// If spawn or wait fails, status keeps its default value, so the expectation failure recorded by
// run_capturing is what tells the reader, not this field.
struct Ran {
  std::string out;
  ExitStatus status;
};

// Runs a command with its standard output piped and answers what it printed.
Ran run_capturing(Command command) {
  command.stdout_mode = Stdio::pipe;
  auto child = spawn(command);
  EXPECT_TRUE(child.has_value()) << (child ? "" : child.error().message());
  if (!child) return {};
  Ran ran;
  // The output is drained before waiting: a child that fills the pipe blocks until someone reads,
  // so waiting first could hang.
  ran.out = read_all(child->take_stdout());
  const auto status = child->wait();
  EXPECT_TRUE(status.has_value());
  if (status) ran.status = *status;
  return ran;
}

TEST(ProcessSpawn, ChildHoldsOnlyTheThreeStandardDescriptors) {
  // Descriptors a careless parent leaves open: without close-on-exec, at a low and a high number.
  const int low = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(low, 0);
  // dup2 leaves close-on-exec off on the new descriptor, and 200 is far enough from the low
  // numbers to expose a clean-up that stops early.
  const int high = ::dup2(low, 200);
  ASSERT_EQ(high, 200);
  int leaky_pipe[2];
  ASSERT_EQ(::pipe(leaky_pipe), 0);

  // $$ is the shell's own pid, so the listing names the descriptors of the process that spawn
  // started.
  const Ran ran = run_capturing(cmd("/bin/sh", {"-c", "ls /proc/$$/fd"}));

  ::close(low);
  ::close(high);
  ::close(leaky_pipe[0]);
  ::close(leaky_pipe[1]);

  // Comparing sets is exact both ways: a missing 0, 1 or 2 fails just as an extra 200 does.
  std::set<std::string> fds;
  std::istringstream lines(ran.out);
  for (std::string line; std::getline(lines, line);) fds.insert(line);
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"})) << ran.out;
}

TEST(ProcessSpawn, ChildStartsWithEmptyMaskAndDefaultDispositions) {
  // The test runner already ignores SIGPIPE, as the program does; add a blocked and an ignored signal.
  sigset_t block, old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  // The old mask is kept because the block applies to the test's own thread and must be undone for
  // the tests that follow.
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &block, &old_mask), 0);
  struct sigaction ignore {
  }, old_usr1{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &old_usr1), 0);

  // The kernel prints each mask in hexadecimal with signal n at bit n-1. Were the state inherited,
  // blocked SIGTERM (15) would show as 4000 and ignored SIGUSR1 (10) as 200 in the last digits,
  // instead of zeros.
  const Ran ran = run_capturing(cmd("grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}));

  ::sigaction(SIGUSR1, &old_usr1, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

  EXPECT_EQ(ran.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
}

TEST(ProcessSpawn, ChildLeadsItsOwnSessionAndGroup) {
  auto child = spawn(with(cmd("sleep", {"30"}), [](Command& c) {
    c.stdout_mode = Stdio::null;
    c.stderr_mode = Stdio::null;
  }));
  ASSERT_TRUE(child.has_value());
  const pid_t pid = child->pid();
  // A process whose session id equals its pid is the session leader, and the same holds for the
  // group, which lets one signal to the group reach its descendants there.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_NE(::getsid(pid), ::getsid(0));

  child->kill_group_and_reap();
  EXPECT_TRUE(child->reaped());
  // The child is already reaped, so the kernel has no status left to give; wait must answer from
  // what the earlier reaping stored.
  const auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal(), SIGKILL);
}

enum class Ending { kill_group_and_reap, destructor };

class ProcessGroupEnd : public testing::TestWithParam<Ending> {};

TEST_P(ProcessGroupEnd, KillsGrandchildrenAndReaps) {
  test_support::adopt_orphans();
  // Declared outside the block because the id is still needed after the child object is gone.
  pid_t pgid = -1;
  {
    // The closing wait keeps the shell alive beside its background sleep, so the group has two
    // members when it is ended.
    auto child = spawn(cmd("/bin/sh", {"-c", "sleep 60 & echo $!; wait"}));
    ASSERT_TRUE(child.has_value());
    pgid = child->pid();
    // Once the grandchild's pid is printed it exists in the group.
    const int out = child->take_stdout();
    char buf[32] = {};
    ASSERT_GT(::read(out, buf, sizeof buf - 1), 0);
    ::close(out);
    // For the destructor case nothing is called here; leaving the block must do the same work.
    if (GetParam() == Ending::kill_group_and_reap) child->kill_group_and_reap();
  }
  errno = 0;
  // With WNOHANG a running child would give 0 and an unreaped zombie its pid; only a child already
  // collected gives -1 with ECHILD.
  EXPECT_EQ(::waitpid(pgid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "the child was not reaped";
  EXPECT_TRUE(test_support::group_gone(pgid)) << "a process of the group survived";
}

INSTANTIATE_TEST_SUITE_P(Endings, ProcessGroupEnd, testing::Values(Ending::kill_group_and_reap, Ending::destructor),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return info.param == Ending::destructor ? "destructor" : "kill_group_and_reap";
                         });

// Each failure arises on the way to running the program, and spawn must report it as an error
// value instead of returning a child that exits at once.
TEST(ProcessSpawn, StartFailuresComeBackFromSpawn) {
  test_support::TempDir dir;
  // The false argument leaves the file without execute permission, which is what turns the result
  // into EACCES.
  const auto not_executable = test_support::write_file(dir.path() / "plain.txt", "echo hi\n", false);
  struct Case {
    const char* name;
    Command command;
    int error;
  };
  const Case cases[] = {
      {"absent absolute path", cmd("/nonexistent/quarn-tool"), ENOENT},
      {"absent in PATH", cmd("quarn-no-such-tool-7f3a"), ENOENT},
      {"empty program", cmd(""), ENOENT},
      {"not executable", cmd(not_executable.string()), EACCES},
      {"a directory", cmd(dir.path().string()), EACCES},
      {"missing working directory", with(cmd("/bin/true"), [&](Command& c) { c.cwd = dir.path() / "gone"; }), ENOENT},
  };
  for (const auto& c : cases) {
    const auto child = spawn(c.command);
    ASSERT_FALSE(child.has_value()) << c.name;
    // ENOENT also stands for a missing working directory, so the case name in the message is
    // needed to tell the rows apart.
    EXPECT_EQ(child.error().value(), c.error) << c.name << ": " << child.error().message();
  }
}

TEST(ProcessSpawn, BareNameIsLookedUpInThisProcessPathAtSpawnTime) {
  test_support::TempDir dir;
  test_support::write_file(dir.path() / "quarn-probe-tool", "#!/bin/sh\necho found\n", true);
  // Copied into a string before the variable is changed, since a pointer from getenv may not
  // survive the change.
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const test_support::ScopedEnv path("PATH", dir.path().string() + ":" + old_path);

  EXPECT_EQ(run_capturing(cmd("quarn-probe-tool")).out, "found\n");
  // The child's own PATH does not steer the look-up.
  EXPECT_EQ(run_capturing(with(cmd("quarn-probe-tool"),
                               [](Command& c) {
                                 // The script needs nothing from PATH once found: its interpreter
                                 // is an absolute path and echo is built into the shell.
                                 c.env_set = {{"PATH", "/nonexistent"}};
                               }))
                .out,
            "found\n");
}

TEST(ProcessSpawn, EnvironmentAndWorkingDirectoryAreTheCommands) {
  test_support::TempDir dir;
  const test_support::ScopedEnv inherited("QUARN_INHERITED", "inh");
  struct Case {
    const char* name;
    Command command;
    std::string out;
  };
  const Case cases[] = {
      {"inherited", cmd("/bin/sh", {"-c", "echo \"$QUARN_INHERITED\""}), "inh\n"},
      {"set",
       with(cmd("/bin/sh", {"-c", "echo \"$QUARN_SET\""}),
            [](Command& c) {
              c.env_set = {{"QUARN_SET", "one"}};
            }),
       "one\n"},
      {"replaced",
       with(cmd("/bin/sh", {"-c", "echo \"$QUARN_INHERITED\""}),
            [](Command& c) {
              c.env_set = {{"QUARN_INHERITED", "new"}};
            }),
       "new\n"},
      {"removed",
       with(cmd("/bin/sh", {"-c", "echo \"${QUARN_INHERITED-unset}\""}),
            [](Command& c) { c.env_remove = {"QUARN_INHERITED"}; }),
       "unset\n"},
      {"cleared",
       with(cmd("/usr/bin/env"),
            [](Command& c) {
              // Set before clear_env on purpose: clearing must drop the inherited variables but
              // keep those in env_set, whatever the order of assignment. As env prints its whole
              // environment, one output line proves nothing else came through.
              c.env_set = {{"QUARN_SET", "two"}};
              c.clear_env = true;
            }),
       "QUARN_SET=two\n"},
      {"working directory", with(cmd("/bin/pwd"), [&](Command& c) { c.cwd = dir.path(); }), dir.path().string() + "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_capturing(c.command).out, c.out) << c.name;
}

TEST(ProcessSpawn, PipedStdinReachesTheChild) {
  auto child = spawn(with(cmd("cat"), [](Command& c) { c.stdin_mode = Stdio::pipe; }));
  ASSERT_TRUE(child.has_value());
  const int in = child->take_stdin();
  // Five bytes fit in an empty pipe, so this write cannot block. The close after it gives cat its
  // end of input; without that, the read below would never finish.
  ASSERT_EQ(::write(in, "ping\n", 5), 5);
  ::close(in);
  EXPECT_EQ(read_all(child->take_stdout()), "ping\n");
  EXPECT_TRUE(child->wait()->success());
}

// Exactly one of code and signal is set in each row. For the shell that kills itself, code must
// stay empty rather than become 143, the 128 + 15 by which shells report such a death.
TEST(ProcessSpawn, ExitStatusTellsCodeFromSignal) {
  struct Case {
    const char* script;
    bool success;
    std::optional<int> code;
    std::optional<int> signal;
  };
  const Case cases[] = {
      {"exit 0", true, 0, std::nullopt},
      {"exit 3", false, 3, std::nullopt},
      {"kill -TERM $$", false, std::nullopt, SIGTERM},
  };
  for (const auto& c : cases) {
    const Ran ran = run_capturing(cmd("/bin/sh", {"-c", c.script}));
    EXPECT_EQ(ran.status.success(), c.success) << c.script;
    EXPECT_EQ(ran.status.code(), c.code) << c.script;
    EXPECT_EQ(ran.status.signal(), c.signal) << c.script;
  }
}

}  // namespace
}  // namespace quarn::process
