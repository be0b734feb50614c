// Child processes: the one spawn-and-kill helper that every part of the program uses.
//
// spawn() starts a program from an argv (never through a shell) in a session of its own (setsid: its
// own process group, no controlling terminal), with an empty signal mask, default signal dispositions
// and no inherited descriptors besides the three it is given. kill_group_and_reap() ends the whole
// group, so grandchildren that a compiler driver or a user's program started die with it.
//
// Starting a child copies nothing of this process: the child is made with clone(CLONE_VM|CLONE_VFORK)
// and runs a few async-signal-safe steps in this process's memory until it executes, while the
// spawning thread waits. Its cost is therefore the same however large the application has grown.
//
// Contained children (Command::contain, used for the user's programs). A process can leave its group
// (setpgid), its session (setsid) or its parent (a double fork), and a group kill then misses it. A
// contained spawn therefore starts a keeper first: the small program "quarn-keeper" from the
// directory of this process's executable (found once, at kill_in_flight_on_exit() or the first
// contained spawn; a missing keeper fails the spawn with ENOENT). It runs in a session of its own,
// makes itself a child subreaper (PR_SET_CHILD_SUBREAPER) and starts the program as its own
// child. Every orphan below the program is re-parented to the keeper rather than to init, so the
// keeper stays an ancestor of everything the program started. When the program ends (or the keeper
// is asked to stop it with SIGTERM), the keeper kills every process whose parent chain leads to it,
// reaps them, and ends with the program's exit status (a program killed by a signal makes the keeper
// end by the same signal, without a core file). pid() is then the keeper, the process to wait for:
// once it is reaped no process of the run is left. program_pid() is the program itself (for /proc
// samples).
//
// Why a keeper and not the application as subreaper: every orphan of every process the application
// starts (the web engine's helpers, a browser the opener launched, a daemon a login shell started)
// would then be re-parented to the application, where nobody waits for them (zombies) and where they
// must not be killed; and a wait for "any child" to collect them would take pids that their owners
// (GLib child watches, other Children) are waiting for. A keeper's only children are the program and
// those orphans, so it may wait for any child and kill every descendant. The keeper holds no
// descriptor, so it cannot keep a pipe of any run open. The cost is one more exec per contained
// spawn (the keeper starts its program the way this helper does, without copying itself); a series
// of programs run one after another shares one keeper through a KeeperSession (keeper_session.h).
//
// The children's PATH. Every child gets an explicit environment: this process's, with PATH replaced
// by the imported one when publish_imported_path() gave one, and a bare program name is looked up in
// that same PATH (never in the PATH the command sets for its child). An import announced with
// expect_imported_path() starts when the first spawn needs it; from then until publish_imported_path()
// a spawn waits for it, at most until the limit given to expect_imported_path() has passed since the
// start; a command with inherited_path (the import's own probe) never waits, never starts the import
// and sees this process's environment as it is. The environment of this process is changed
// only at the top of start-up, before any thread exists (the web engine's painting switch), so no
// thread's getenv can race a setenv of ours.
//
// Children in flight: every unreaped Child is in a lock-free registry (an uncontained child as its
// process group, a contained one as its keeper) from its start until just before its reap, and
// kill_in_flight() ends them all: SIGKILL to each group, SIGTERM to each keeper (which then kills its
// whole tree), a hang-up to each group started with hang_up_first. It is async-signal-safe.
// kill_in_flight_on_exit() makes it run on exit(), quick_exit() and SIGTERM, SIGINT, SIGHUP and
// SIGQUIT (the handler then re-raises the signal with its default action; a signal ignored at start-up
// stays ignored); a caller that leaves with _Exit calls kill_in_flight() itself first. A keeper that
// outlives the application still finishes its sweep.
//
// Hanging up (Command::hang_up_first, used for the login shell that the PATH import runs). A shell
// reading the user's rc files may be inside a tool that holds a lock of its own while it works (a
// version manager rehashing its shims takes a lock file and removes it in an exit trap); a SIGKILL
// leaves that file behind, and every later shell of the user's then waits on it. Such a child is
// stopped the way a closed terminal stops a shell: SIGHUP to its group, which runs the exit traps,
// then up to kHangUpGrace for it to end, then SIGKILL to whatever of the group is left. This holds
// for kill_group_and_reap() and for kill_in_flight(), which then waits up to the grace before it
// returns.
//
// Thread safety: a Child is used by one thread at a time; distinct Children are independent.
// kill_in_flight() may run on any thread or in a signal handler at any time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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
  bool contain = false;         // run under a keeper, so that nothing the program starts outlives it
  bool inherited_path = false;  // start at once with this process's own PATH (see "The children's PATH")
  // Stopped the way a closed terminal stops a shell (see "Hanging up" above); uncontained only.
  bool hang_up_first = false;
};

inline constexpr std::chrono::milliseconds kHangUpGrace{500};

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

  pid_t pid() const { return pid_; }              // the process to wait for (a keeper when contained)
  pid_t program_pid() const { return program_; }  // the program itself
  // Pipe ends the parent holds (-1 when not piped). Take them to own them.
  int take_stdin();
  int take_stdout();
  int take_stderr();

  // Non-blocking exit check; the status once the child has been reaped.
  std::expected<std::optional<ExitStatus>, std::error_code> try_wait();
  std::expected<ExitStatus, std::error_code> wait();
  // SIGKILL to the child's whole process group (never to a pid already reaped), then reap the child;
  // a child started with hang_up_first is hung up first (see "Hanging up").
  // Contained: SIGTERM to the keeper, which kills the program and all it left, then reap the keeper.
  void kill_group_and_reap();
  bool reaped() const { return reaped_; }

 private:
  friend std::expected<Child, std::error_code> spawn(const Command&);
  friend std::expected<Child, std::error_code> spawn_with(const Command&, int);
  std::expected<std::optional<ExitStatus>, std::error_code> reap(bool block);
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool keeper_ = false;
  bool hang_up_ = false;
  int slot_ = -1;  // registry slot, -1 when none
  int stdin_ = -1, stdout_ = -1, stderr_ = -1;
  bool reaped_ = true;
  ExitStatus status_{};
};

// Starts the command. A program that does not exist or cannot be executed fails here with the
// error of exec (e.g. ENOENT), not later.
std::expected<Child, std::error_code> spawn(const Command& command);

// Ends every child in flight (see above). Async-signal-safe.
void kill_in_flight();

// Called once at start-up, before the first spawn: kill_in_flight() on every way out but _Exit.
void kill_in_flight_on_exit();

// Announces an import of PATH that `start` begins: the first spawn that needs the children's PATH
// calls `start` (once, on that spawn's thread; it must return at once and answer through
// publish_imported_path() later or from within), and that spawn and every later one wait for the
// answer, but no longer than `limit` from that call. Until a spawn needs it nothing runs. Any thread.
void expect_imported_path(std::function<void()> start, std::chrono::nanoseconds limit);

// The import's answer: the PATH every later child gets, or nullopt to keep this process's own. Wakes
// every waiting spawn. Any thread; a later call replaces the earlier answer.
void publish_imported_path(std::optional<std::string> path);

// Called once at start-up: the program ignores SIGPIPE, so a child that closes its input early cannot
// end it.
void ignore_sigpipe();

}  // namespace quarn::process
