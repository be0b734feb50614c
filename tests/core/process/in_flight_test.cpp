// Children in flight when the application leaves, and contained children: nothing the helper started
// may outlive the application, nor, when contained, the child itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/process/process.h"
#include "support/child_test_support.h"
#include "support/files.h"

namespace quarn::process {
namespace {

using namespace std::chrono_literals;
using test_support::read_pid_line;

// Gone, or a zombie only (its parent died and an init that reaps slowly has it).
bool process_gone(const pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // A process that ended between the open and the read ("No such process") reads as empty.
    const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty()) return true;
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    ::usleep(20'000);
  }
  return false;
}

// A shell that starts a sleeper (through `how`), prints the sleeper's pid and waits.
Command sleeper_parent(const std::string& how, const bool contain) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", how + " sleep 60 & echo $!; wait"};
  command.stdout_mode = Stdio::pipe;
  command.contain = contain;
  return command;
}

struct Started {
  Child child;
  pid_t sleeper = -1;
};

Started start(const std::string& how, const bool contain) {
  auto child = spawn(sleeper_parent(how, contain));
  EXPECT_TRUE(child) << (child ? "" : child.error().message());
  if (!child) return {};
  const int out = child->take_stdout();
  const pid_t sleeper = read_pid_line(out);
  ::close(out);
  return {std::move(*child), sleeper};
}

struct InFlightRow {
  const char* name;
  const char* how;  // how the shell starts its sleeper
  bool contain;
};

void PrintTo(const InFlightRow& row, std::ostream* os) { *os << row.name; }

class KillInFlight : public ::testing::TestWithParam<InFlightRow> {
 protected:
  void SetUp() override { test_support::adopt_orphans(); }
};

TEST_P(KillInFlight, EndsTheChildAndWhatItStarted) {
  Started started = start(GetParam().how, GetParam().contain);
  ASSERT_GT(started.sleeper, 0);
  const pid_t program = started.child.program_pid();

  kill_in_flight();

  const auto status = started.child.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_TRUE(process_gone(program));
  EXPECT_TRUE(process_gone(started.sleeper));
}

INSTANTIATE_TEST_SUITE_P(Table, KillInFlight,
                         ::testing::Values(InFlightRow{"group", "", false}, InFlightRow{"contained_group", "", true},
                                           InFlightRow{"contained_own_session", "setsid", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A child started to be hung up: a shell whose own child took a lock file it removes in an exit trap
// (the way a version manager's rehash does inside a login shell), or a shell that ignores hang-ups.
struct HangUpRow {
  const char* name;
  bool ignores_hang_up;
  bool at_exit;  // stopped by kill_in_flight(), else by kill_group_and_reap()
};

void PrintTo(const HangUpRow& row, std::ostream* os) { *os << row.name; }

class HangUp : public ::testing::TestWithParam<HangUpRow> {
 protected:
  void SetUp() override { test_support::adopt_orphans(); }
};

TEST_P(HangUp, ExitTrapsRunAndNothingIsLeft) {
  const test_support::TempDir dir;
  const std::string lock = (dir.path() / "lock").string();
  Command command;
  command.program = "/bin/bash";
  const std::string inner = GetParam().ignores_hang_up
                                ? "trap '' HUP; : > '" + lock + "'; echo $$; exec sleep 60"
                                : "trap \"rm -f '" + lock + "'\" EXIT; : > '" + lock + "'; echo $$; sleep 60";
  command.args = {"-c", "/bin/bash -c \"$1\"; echo after", "shell", inner};
  command.stdout_mode = Stdio::pipe;
  command.hang_up_first = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error().message();
  const int out = child->take_stdout();
  const pid_t holder = read_pid_line(out);
  ::close(out);
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(std::filesystem::exists(lock));

  if (GetParam().at_exit) {
    kill_in_flight();
    ASSERT_TRUE(child->wait());
  } else {
    child->kill_group_and_reap();
  }
  EXPECT_TRUE(process_gone(holder));
  EXPECT_EQ(std::filesystem::exists(lock), GetParam().ignores_hang_up)
      << "the exit trap of a process that takes hang-ups runs; one that ignores them is killed";
}

INSTANTIATE_TEST_SUITE_P(Table, HangUp,
                         ::testing::Values(HangUpRow{"reap_trap_runs", false, false},
                                           HangUpRow{"reap_ignored_hang_up", true, false},
                                           HangUpRow{"exit_trap_runs", false, true},
                                           HangUpRow{"exit_ignored_hang_up", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// How a helper process leaves after starting its children.
struct ExitRow {
  const char* name;
  int signal;  // 0: the helper calls exit()
};

void PrintTo(const ExitRow& row, std::ostream* os) { *os << row.name; }

class LeavingTheProcess : public ::testing::TestWithParam<ExitRow> {
 protected:
  void SetUp() override { test_support::adopt_orphans(); }
};

// A forked helper with the exit hooks installed starts an uncontained and a contained child, each with
// a sleeper (the contained one in a session of its own), reports the four pids and then leaves as the
// row says; all four must be gone.
TEST_P(LeavingTheProcess, EveryChildInFlightEndsWithIt) {
  int report[2], go[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t helper = ::fork();
  ASSERT_GE(helper, 0);
  if (helper == 0) {
    ::close(report[0]);
    ::close(go[1]);
    kill_in_flight_on_exit();
    Started plain = start("", false);
    Started contained = start("setsid", true);
    const pid_t pids[4] = {plain.child.program_pid(), plain.sleeper, contained.child.program_pid(), contained.sleeper};
    if (::write(report[1], pids, sizeof pids) != static_cast<ssize_t>(sizeof pids)) ::_exit(3);
    char byte = 0;
    while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
    }
    std::exit(0);
  }
  ::close(report[1]);
  ::close(go[0]);
  pid_t pids[4] = {};
  ASSERT_EQ(::read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
  ::close(report[0]);
  for (const pid_t pid : pids) ASSERT_GT(pid, 0);

  if (GetParam().signal != 0) ::kill(helper, GetParam().signal);
  ::close(go[1]);  // the helper's read ends: its cue to exit()
  int status = 0;
  ASSERT_EQ(::waitpid(helper, &status, 0), helper);
  if (GetParam().signal != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "the signal is raised again after the clean-up";
    EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  for (const pid_t pid : pids) EXPECT_TRUE(process_gone(pid)) << pid;
}

INSTANTIATE_TEST_SUITE_P(Table, LeavingTheProcess,
                         ::testing::Values(ExitRow{"exit", 0}, ExitRow{"sigterm", SIGTERM}, ExitRow{"sigint", SIGINT},
                                           ExitRow{"sighup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A contained child ends the way its program ended, and fails to start the way a plain one does.
struct EndRow {
  const char* name;
  std::vector<std::string> argv;
  std::optional<int> code;
  std::optional<int> signal;
};

void PrintTo(const EndRow& row, std::ostream* os) { *os << row.name; }

class ContainedEnd : public ::testing::TestWithParam<EndRow> {};

TEST_P(ContainedEnd, StatusIsTheProgramsStatus) {
  Command command;
  command.program = GetParam().argv.front();
  command.args.assign(GetParam().argv.begin() + 1, GetParam().argv.end());
  command.stdout_mode = Stdio::null;
  command.stderr_mode = Stdio::null;
  command.contain = true;
  auto child = spawn(command);
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_NE(child->program_pid(), child->pid()) << "the program runs under a keeper";
  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code(), GetParam().code);
  EXPECT_EQ(status->signal(), GetParam().signal);
}

INSTANTIATE_TEST_SUITE_P(Table, ContainedEnd,
                         ::testing::Values(EndRow{"success", {"/bin/true"}, 0, std::nullopt},
                                           EndRow{"exit_code", {"/bin/sh", "-c", "exit 3"}, 3, std::nullopt},
                                           EndRow{"killed", {"/bin/sh", "-c", "kill -TERM $$"}, std::nullopt, SIGTERM},
                                           EndRow{
                                               "crashed", {"/bin/sh", "-c", "kill -SEGV $$"}, std::nullopt, SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContainedSpawn, MissingProgramFailsAtSpawn) {
  Command command;
  command.program = "/nonexistent/quarn-program";
  command.contain = true;
  auto child = spawn(command);
  ASSERT_FALSE(child);
  EXPECT_EQ(child.error(), std::errc::no_such_file_or_directory);
}

TEST(ContainedSpawn, KillingTheChildEndsItsWholeTree) {
  test_support::adopt_orphans();
  Started started = start("setsid", true);
  ASSERT_GT(started.sleeper, 0);
  started.child.kill_group_and_reap();
  EXPECT_TRUE(process_gone(started.child.program_pid()));
  EXPECT_TRUE(process_gone(started.sleeper));
}

}  // namespace
}  // namespace quarn::process
