// A keeper kept for a series of contained programs run one after another: a run's test cases.
//
// A contained spawn (Command::contain) starts a keeper for each program, and on a machine where
// starting a process is slow that keeper's own exec and fork cost more than the program does. A
// session starts one serving keeper ("quarn-keeper --serve", the same program) and hands it every
// program of the series over a control socket. The keeper gives each program exactly what a
// contained spawn gives it (a session of its own, an empty signal mask, default dispositions, only
// the three descriptors it is given, the command's working directory and environment, the PATH of
// the spawn helper), is the subreaper of everything it starts, and when a program has ended (or is
// stopped) kills and reaps every process left below it before it answers that the program ended. So
// between two programs of a session nothing of the first is left, as between two contained spawns.
//
// The serving keeper is in the registry of children in flight as a keeper: kill_in_flight() ends it
// and the program it runs, with all that program left. It holds no descriptor but its control socket
// and /dev/null, so it keeps no pipe of any program open. When the keeper is gone (killed from
// outside), the child it ran ends with an error and the next spawn starts a new keeper.
//
// Thread safety: a session and its children are used by one thread at a time. One child at a time:
// a child must have ended (try_wait answered, wait() or kill_and_wait()) before the next spawn, and a
// child must not outlive its session.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <system_error>

#include "core/process/process.h"

namespace quarn::process {

class KeeperSession;

// A program started by a session.
class SessionChild {
 public:
  SessionChild(SessionChild&& other) noexcept;
  SessionChild& operator=(SessionChild&& other) noexcept;
  SessionChild(const SessionChild&) = delete;
  SessionChild& operator=(const SessionChild&) = delete;
  ~SessionChild();  // kill_and_wait()

  pid_t program_pid() const { return program_; }
  // Pipe ends the parent holds (-1 when not piped). Take them to own them.
  int take_stdin();
  int take_stdout();
  int take_stderr();

  // Readable (POLLIN) when the keeper has something to say: then try_wait() answers or fails.
  int end_fd() const;
  // The program's status once it and everything it left have gone; nullopt while it runs. An error
  // when the keeper went away.
  std::expected<std::optional<ExitStatus>, std::error_code> try_wait();
  std::expected<ExitStatus, std::error_code> wait();
  // Kills the program and all it left (if it still runs) and waits until they have gone.
  void kill_and_wait();
  // The program's resident high-water mark in KiB over its whole life, as the kernel accounted it when
  // the keeper reaped it; nullopt before the end is known, or when the keeper went away first.
  std::optional<std::uint64_t> max_rss_kib() const { return max_rss_kib_; }

 private:
  friend class KeeperSession;
  SessionChild() = default;
  std::expected<std::optional<ExitStatus>, std::error_code> read_end(bool block);

  KeeperSession* session_ = nullptr;
  pid_t program_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  bool done_ = true;
  std::optional<std::error_code> error_;
  ExitStatus status_{};
  std::optional<std::uint64_t> max_rss_kib_;
};

class KeeperSession {
 public:
  KeeperSession() = default;
  KeeperSession(const KeeperSession&) = delete;
  KeeperSession& operator=(const KeeperSession&) = delete;
  ~KeeperSession();  // the keeper ends (killing a program still running) and is reaped

  // Starts the command's program under the session's keeper, starting the keeper first when there
  // is none. The program is contained whatever the command's `contain` says. A program that does not
  // exist or cannot be executed fails here with the error of exec, as with spawn().
  std::expected<SessionChild, std::error_code> spawn(const Command& command);

  // The keeper's pid (-1 before the first spawn): the parent of every program it starts.
  pid_t keeper_pid() const { return keeper_.pid(); }

 private:
  friend class SessionChild;
  std::error_code start_keeper();
  void drop_keeper();  // after the keeper failed to answer: it is ended and reaped

  Child keeper_;
  int control_ = -1;
};

}  // namespace quarn::process
