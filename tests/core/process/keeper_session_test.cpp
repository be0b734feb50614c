// A keeper session runs a series of programs under one keeper: each program gets what a contained
// spawn gives it, and nothing a program left is still there when its end is reported.
#include "core/process/keeper_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_test_support.h"
#include "support/files.h"

namespace quarn::process {
namespace {

using test_support::read_all;
using test_support::read_pid_line;

Command shell(const std::string& script) {
  Command command;
  command.program = "/bin/sh";
  command.args = {"-c", script};
  command.stdout_mode = Stdio::pipe;
  command.stderr_mode = Stdio::null;
  return command;
}

// The parent pid of a live process, or -1 when it has gone (or is only a zombie).
pid_t parent_of(const pid_t pid) {
  const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 4 >= stat.size() || stat[close + 2] == 'Z') return -1;
  std::istringstream rest(stat.substr(close + 4));
  pid_t parent = -1;
  rest >> parent;
  return parent;
}

bool alive(const pid_t pid) { return pid > 0 && parent_of(pid) != -1; }

// A program that leaves a sleeper in a session of its own and then sleeps itself.
struct Sleeping {
  std::optional<SessionChild> child;
  pid_t sleeper = -1;
};

Sleeping start_sleeping(KeeperSession& session) {
  auto child = session.spawn(shell("setsid sleep 60 & echo $!; exec sleep 60"));
  EXPECT_TRUE(child) << (child ? "" : child.error().message());
  if (!child) return {};
  const int out = child->take_stdout();
  const pid_t sleeper = read_pid_line(out);
  ::close(out);
  return {std::move(*child), sleeper};
}

struct SessionEndRow {
  const char* script;
  std::optional<int> code;
  std::optional<int> signal;
};

TEST(KeeperSession, ProgramsOneAfterAnotherEndTheirOwnWayUnderOneKeeper) {
  const std::vector<SessionEndRow> rows = {
      {"echo $PPID", 0, std::nullopt},
      {"echo $PPID; exit 3", 3, std::nullopt},
      {"echo $PPID; kill -TERM $$", std::nullopt, SIGTERM},
      {"echo $PPID; kill -SEGV $$", std::nullopt, SIGSEGV},
      {"echo $PPID", 0, std::nullopt},
  };
  KeeperSession session;
  std::set<std::string> parents;
  for (const auto& row : rows) {
    auto child = session.spawn(shell(row.script));
    ASSERT_TRUE(child) << row.script << ": " << child.error().message();
    const std::string out = read_all(child->take_stdout());
    const auto status = child->wait();
    ASSERT_TRUE(status) << row.script;
    EXPECT_EQ(status->code(), row.code) << row.script;
    EXPECT_EQ(status->signal(), row.signal) << row.script;
    parents.insert(out);
  }
  EXPECT_EQ(parents, std::set<std::string>{std::to_string(session.keeper_pid()) + "\n"});
}

// The end carries the kernel's account of each program's own peak: a short program's too, and not the
// peak of the program before it under the same keeper.
TEST(KeeperSession, EachEndCarriesThatProgramsOwnPeak) {
  const struct {
    const char* script;
    std::uint64_t at_least_kib;
    std::uint64_t below_kib;
  } rows[] = {
      {"exec dd if=/dev/zero of=/dev/null bs=48M count=1 2>/dev/null", 48u << 10, 64u << 10},
      {"exec true", 1, 16u << 10},
  };
  KeeperSession session;
  for (const auto& row : rows) {
    auto child = session.spawn(shell(row.script));
    ASSERT_TRUE(child) << row.script << ": " << child.error().message();
    EXPECT_FALSE(child->max_rss_kib()) << "nothing before the end";
    ASSERT_TRUE(child->wait()) << row.script;
    ASSERT_TRUE(child->max_rss_kib()) << row.script;
    EXPECT_GE(*child->max_rss_kib(), row.at_least_kib) << row.script;
    EXPECT_LT(*child->max_rss_kib(), row.below_kib) << row.script;
  }
}

TEST(KeeperSession, StartFailuresComeBackFromSpawnAndTheSessionGoesOn) {
  KeeperSession session;
  Command missing;
  missing.program = "/nonexistent/quarn-program";
  auto failed = session.spawn(missing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);

  Command no_dir = shell("true");
  no_dir.cwd = "/nonexistent/quarn-dir";
  failed = session.spawn(no_dir);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);

  auto child = session.spawn(shell("echo ok"));
  ASSERT_TRUE(child) << child.error().message();
  EXPECT_EQ(read_all(child->take_stdout()), "ok\n");
  EXPECT_TRUE(child->wait()->success());
}

TEST(KeeperSession, ProgramGetsTheCommandsSetting) {
  test_support::TempDir dir;
  // A descriptor the caller left without close-on-exec must not reach the program.
  const int opened = ::open("/dev/null", O_RDONLY);
  const int leaked = ::dup2(opened, 201);
  ::close(opened);
  ASSERT_EQ(leaked, 201);
  KeeperSession session;
  // The masks are read by the program itself, after the shell execs grep: a child reading the shell's
  // status could catch it forking, when the shell blocks every signal for a moment.
  Command command = shell(
      "read line; echo \"$line $QUARN_SESSION_VAR\"; pwd; echo $$; cut -d' ' -f6 /proc/$$/stat; "
      "exec grep -E '^Sig(Blk|Ign):' /proc/self/status");
  command.stdin_mode = Stdio::pipe;
  command.cwd = dir.path();
  command.env_set = {{"QUARN_SESSION_VAR", "set"}};
  auto child = session.spawn(command);
  ASSERT_TRUE(child) << child.error().message();
  const int in = child->take_stdin();
  ASSERT_EQ(::write(in, "hello\n", 6), 6);
  ::close(in);
  std::istringstream lines(read_all(child->take_stdout()));
  std::string greeting, cwd, pid, sid, blocked, ignored;
  std::getline(lines, greeting);
  std::getline(lines, cwd);
  std::getline(lines, pid);
  std::getline(lines, sid);
  std::getline(lines, blocked);
  std::getline(lines, ignored);
  EXPECT_EQ(greeting, "hello set");
  EXPECT_EQ(cwd, dir.path().string());
  EXPECT_EQ(sid, pid) << "the program leads a session of its own";
  EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");
  EXPECT_EQ(ignored, "SigIgn:\t0000000000000000");
  EXPECT_TRUE(child->wait()->success());

  // The listing runs as the shell's only command, so no pipe of the shell's own shows in it.
  child = session.spawn(shell("ls /proc/$$/fd"));
  ::close(leaked);
  ASSERT_TRUE(child) << child.error().message();
  std::set<std::string> fds;
  std::istringstream listing(read_all(child->take_stdout()));
  for (std::string line; std::getline(listing, line);) fds.insert(line);
  EXPECT_EQ(fds, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_TRUE(child->wait()->success());
}

TEST(KeeperSession, WhatAProgramLeftIsGoneWhenItsEndIsReported) {
  test_support::adopt_orphans();
  KeeperSession session;
  // One leftover in the program's group, one in a session of its own, one double-forked away.
  auto child = session.spawn(shell("sleep 60 & echo $!; setsid sleep 60 & echo $!; (sleep 60 & echo $!) ; exit 0"));
  ASSERT_TRUE(child) << child.error().message();
  const int out = child->take_stdout();
  std::vector<pid_t> left = {read_pid_line(out), read_pid_line(out), read_pid_line(out)};
  ::close(out);
  for (const pid_t pid : left) ASSERT_GT(pid, 0);
  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->success());
  for (const pid_t pid : left) EXPECT_FALSE(alive(pid)) << pid;
}

TEST(KeeperSession, StoppingAProgramEndsItsTreeAndTheNextOneRuns) {
  test_support::adopt_orphans();
  KeeperSession session;
  auto [child, sleeper] = start_sleeping(session);
  ASSERT_TRUE(child);
  const pid_t program = child->program_pid();
  ASSERT_TRUE(alive(sleeper));
  EXPECT_FALSE(child->try_wait().value().has_value()) << "still running";

  child->kill_and_wait();
  const auto status = child->try_wait();
  ASSERT_TRUE(status);
  ASSERT_TRUE(status->has_value());
  EXPECT_EQ((*status)->signal(), SIGKILL);
  EXPECT_FALSE(alive(program));
  EXPECT_FALSE(alive(sleeper));

  auto next = session.spawn(shell("echo next"));
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(read_all(next->take_stdout()), "next\n");
}

TEST(KeeperSession, LeavingTheApplicationEndsTheRunningProgramAndItsTree) {
  test_support::adopt_orphans();
  KeeperSession session;
  auto [child, sleeper] = start_sleeping(session);
  ASSERT_TRUE(child);
  const pid_t program = child->program_pid();

  kill_in_flight();

  const auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->signal(), SIGKILL);
  EXPECT_FALSE(alive(program));
  EXPECT_FALSE(alive(sleeper));
}

TEST(KeeperSession, AKeeperKilledFromOutsideFailsItsProgramAndIsReplaced) {
  test_support::adopt_orphans();
  KeeperSession session;
  auto child = session.spawn(shell("exec sleep 60"));
  ASSERT_TRUE(child) << child.error().message();
  const pid_t first_keeper = session.keeper_pid();
  ASSERT_EQ(::kill(first_keeper, SIGKILL), 0);

  EXPECT_FALSE(child->wait()) << "the end of a program whose keeper died is not known";
  ::kill(child->program_pid(), SIGKILL);  // orphaned by the keeper's death

  auto next = session.spawn(shell("echo again"));
  ASSERT_TRUE(next) << next.error().message();
  EXPECT_EQ(read_all(next->take_stdout()), "again\n");
  EXPECT_TRUE(next->wait()->success());
  EXPECT_NE(session.keeper_pid(), first_keeper);
}

}  // namespace
}  // namespace quarn::process
