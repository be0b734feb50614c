// Child processes: the one spawn-and-kill helper that every part of the program uses.
//
// spawn() starts a program from an argv (never through a shell) in a session of its own (setsid: its
// own process group, no controlling terminal), with an empty signal mask, default signal dispositions
// and no inherited descriptors besides the three it is given. kill_group() ends the whole group, so
// grandchildren that a compiler driver or a user's program started die with it.
//
// Thread safety: a Child is used by one thread at a time; distinct Children are independent.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quarn::process {

// What the child's standard input, output or error is connected to.
enum class Stdio { null, pipe, inherit };

struct Command {
  std::string program;                         // looked up in PATH when it holds no "/"
  std::vector<std::string> args;               // argv[1..]
  std::optional<std::filesystem::path> cwd;    // default: the caller's working directory
  std::map<std::string, std::string> env_set;  // added to (or replacing in) the inherited environment
  std::vector<std::string> env_remove;
  bool clear_env = false;  // start from an empty environment instead
  Stdio stdin_mode = Stdio::null;
  Stdio stdout_mode = Stdio::pipe;
  Stdio stderr_mode = Stdio::pipe;
};

// The platform's wait status of an ended child.
struct ExitStatus {
  int raw = 0;
  bool success() const;             // exited with code 0
  std::optional<int> code() const;  // exit code, when it exited
  std::optional<int> signal() const;
};

class Child {
 public:
  Child() = default;
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  ~Child();  // kills the group and reaps if still running

  pid_t pid() const { return pid_; }
  // Pipe ends the parent holds (-1 when not piped). Take them to own them.
  int take_stdin();
  int take_stdout();
  int take_stderr();

  // Non-blocking exit check; the status once the child has been reaped.
  std::expected<std::optional<ExitStatus>, std::error_code> try_wait();
  std::expected<ExitStatus, std::error_code> wait();
  // SIGKILL to the child's whole process group (never to a pid already reaped), then reap the child.
  void kill_group_and_reap();
  bool reaped() const { return reaped_; }

 private:
  friend std::expected<Child, std::error_code> spawn(const Command&);
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  bool reaped_ = true;
  ExitStatus status_{};
};

// Starts the command. A program that does not exist or cannot be executed fails here with the
// error of exec (e.g. ENOENT), not later.
std::expected<Child, std::error_code> spawn(const Command& command);

// Called once at start-up: the program ignores SIGPIPE, so a child that closes its input early cannot
// end it.
void ignore_sigpipe();

}  // namespace quarn::process
