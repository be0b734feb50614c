#include "core/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/process/child_steps.h"
#include "core/process/keeper_protocol.h"
#include "core/process/spawn_parts.h"

extern char** environ;

namespace quarn::process {

namespace detail {

namespace steps = child_steps;
using Clock = std::chrono::steady_clock;

// The PATH that children get, shared by every thread. Allocated once and never freed, so a thread
// still spawning while the process exits never meets a destroyed object.
struct PathSlot {
  std::mutex mutex;
  std::condition_variable published_cv;
  bool awaited = false;  // an import was announced and has not answered yet
  Clock::time_point deadline;
  std::function<void()> start;  // an announced import not started yet: the first spawn that needs it starts it
  Clock::duration limit{};      // how long spawns wait for it from its start
  std::optional<std::string> imported;
};

PathSlot& path_slot() {
  static PathSlot& slot = *new PathSlot;
  return slot;
}

// The PATH to look programs up in and to give the child: the imported one when there is one, else
// this process's own. Waits for an import still under way, up to its deadline.
std::optional<std::string> effective_path(const bool wait_for_import) {
  PathSlot& slot = path_slot();
  std::unique_lock lock(slot.mutex);
  if (wait_for_import && slot.awaited && slot.start) {
    // The first child that needs the import starts it; its deadline counts from now.
    std::function<void()> start = std::exchange(slot.start, nullptr);
    slot.deadline = Clock::now() + slot.limit;
    lock.unlock();
    start();
    lock.lock();
  }
  if (wait_for_import && slot.awaited) slot.published_cv.wait_until(lock, slot.deadline, [&] { return !slot.awaited; });
  if (wait_for_import && slot.imported) return slot.imported;
  lock.unlock();
  const char* inherited = std::getenv("PATH");
  if (inherited == nullptr) return std::nullopt;
  return std::string(inherited);
}

std::vector<std::string> exec_candidates(const std::string& program, const std::optional<std::string>& path_value) {
  if (program.find('/') != std::string::npos) return {program};
  // Looked up in the PATH this process gives its children, whatever environment the caller gives
  // this child.
  const std::string_view path = path_value ? std::string_view(*path_value) : "/bin:/usr/bin";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = path.find(':', start);
    const std::string_view dir = path.substr(start, colon == std::string_view::npos ? colon : colon - start);
    std::string candidate(dir.empty() ? std::string_view(".") : dir);  // an empty entry is the working directory
    candidate += '/';
    candidate += program;
    out.push_back(std::move(candidate));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return out;
}

std::vector<std::string> child_environment(const Command& command, const std::optional<std::string>& path) {
  std::map<std::string, std::string> env;
  if (!command.clear_env) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    if (path) env["PATH"] = *path;
  }
  for (const auto& name : command.env_remove) env.erase(name);
  for (const auto& [name, value] : command.env_set) env[name] = value;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// The keeper program beside this executable, found once.
const std::string& keeper_path() {
  static const std::string path = [] {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::path(steps::kKeeperName) : self.parent_path() / steps::kKeeperName).string();
  }();
  return path;
}

}  // namespace detail

namespace {

using detail::child_environment;
using detail::effective_path;
using detail::exec_candidates;
using detail::keeper_path;
using detail::path_slot;
using detail::PathSlot;

namespace steps = child_steps;
using Clock = std::chrono::steady_clock;

using detail::close_fd;
using detail::errno_code;

// A descriptor pair that closes itself; the parent keeps one end of each pipe and drops the rest.
struct Fds {
  int read = -1;
  int write = -1;
  Fds() = default;
  Fds(const Fds&) = delete;
  Fds& operator=(const Fds&) = delete;
  ~Fds() {
    close_fd(read);
    close_fd(write);
  }
};

std::error_code make_pipe(Fds& fds) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return errno_code(errno);
  fds.read = p[0];
  fds.write = p[1];
  return {};
}

// Everything the child needs, built before clone: the child shares this memory and may only make
// async-signal-safe calls, so no allocation happens there. Not movable: the pointer arrays point into
// the strings it owns.
struct Prepared {
  Prepared(const Command& command, const int report_fd, const bool serving_keeper) {
    const auto path = effective_path(!command.inherited_path);
    const std::vector<std::string> program_candidates = exec_candidates(command.program, path);
    if (serving_keeper) {
      candidates = {keeper_path()};
      arg_storage = {keeper_path(), keeper_protocol::kServeFlag, std::to_string(report_fd)};
    } else if (command.contain) {
      candidates = {keeper_path()};
      arg_storage = {keeper_path(), std::to_string(report_fd), std::to_string(program_candidates.size())};
      arg_storage.insert(arg_storage.end(), program_candidates.begin(), program_candidates.end());
    } else {
      candidates = program_candidates;
    }
    if (!serving_keeper) {
      arg_storage.push_back(command.program);
      arg_storage.insert(arg_storage.end(), command.args.begin(), command.args.end());
    }
    env_storage = child_environment(command, command.inherited_path ? std::nullopt : path);
    for (auto& c : candidates) candidate_ptrs.push_back(c.c_str());
    for (auto& a : arg_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (command.cwd) {
      has_cwd = true;
      cwd = command.cwd->string();
    }
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;

  std::vector<std::string> candidates;  // paths to try with execve, in order
  std::vector<const char*> candidate_ptrs;
  std::vector<std::string> arg_storage;
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  std::string cwd;
  bool has_cwd = false;
};

// --- The registry of children in flight: async-signal-safe, lock-free. ---
//
// A slot holds a positive process group id (an uncontained child: SIGKILL to the group) or the
// negated pid of a keeper (SIGTERM: the keeper kills its program and every descendant itself). A slot
// is reserved before clone, which writes the child's pid into it before the child runs
// (CLONE_PARENT_SETTID), so a child is in the registry from its first instruction; until it has
// executed (a keeper: until clone returns) it is SIGKILLed like an uncontained child. A slot is
// emptied before the child is reaped, so a pid in the registry is never one the kernel may have
// handed out again.
constexpr std::size_t kSlots = 1024;
constexpr pid_t kReserved = std::numeric_limits<pid_t>::min();  // a slot whose clone has not run yet
std::atomic<pid_t> g_in_flight[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<pid_t>) == sizeof(pid_t), "clone writes the pid into a slot");

int register_in_flight(const pid_t entry) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    pid_t empty = 0;
    if (g_in_flight[i].compare_exchange_strong(empty, entry)) return static_cast<int>(i);
  }
  return -1;  // full: the child runs unregistered
}

// Set before the slot's pid is, cleared after it: a child to hang up rather than kill.
std::atomic<bool> g_hang_up[kSlots];

void unregister_in_flight(const int slot) {
  if (slot < 0) return;
  g_in_flight[slot].store(0);
  g_hang_up[slot].store(false);
}

using steps::Dirent64;

// Whether /proc/<pid>/stat names a process of group `pgid` that has not ended (a zombie has).
bool live_member(const char* pid_digits, const pid_t pgid) {
  char path[32] = "/proc/";
  std::size_t at = 6;
  for (const char* c = pid_digits; *c != '\0' && at + 6 < sizeof path; ++c) path[at++] = *c;
  for (const char* c = "/stat"; *c != '\0'; ++c) path[at++] = *c;
  path[at] = '\0';
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;  // ended since the directory was read
  char stat[512];
  ssize_t n = 0;
  do {
    n = ::read(fd, stat, sizeof stat - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  if (n <= 0) return false;
  stat[n] = '\0';
  // "pid (comm) state ppid pgrp ...": comm may hold anything, so the fields start after its last ')'.
  const char* p = nullptr;
  for (const char* c = stat; *c != '\0'; ++c)
    if (*c == ')') p = c;
  if (p == nullptr || p[1] != ' ' || p[2] == '\0') return false;
  const char state = p[2];
  p += 3;
  for (int field = 0; field < 2; ++field) {  // ppid, then pgrp
    while (*p == ' ') ++p;
    if (field == 1) break;
    while (*p != ' ' && *p != '\0') ++p;
  }
  pid_t group = 0;
  for (; *p >= '0' && *p <= '9'; ++p) group = group * 10 + (*p - '0');
  return group == pgid && state != 'Z' && state != 'X';
}

// Whether any process of group `pgid` has not ended yet; walks /proc with raw getdents64, so it
// allocates nothing and may run in a signal handler. Unreadable /proc counts as ended.
bool group_alive(const pid_t pgid) {
  const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buf[4096];
  bool alive = false;
  while (!alive) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long off = 0; off < n && !alive;) {
      const auto* d = reinterpret_cast<const Dirent64*>(buf + off);
      bool numeric = d->d_name[0] != '\0';
      for (const char* c = d->d_name; *c != '\0'; ++c) numeric = numeric && *c >= '0' && *c <= '9';
      if (numeric) alive = live_member(d->d_name, pgid);
      off += d->d_reclen;
    }
  }
  ::close(dir);
  return alive;
}

// Sleeps in steps of 10 ms until done() or the grace has passed. Async-signal-safe.
template <typename Done>
void wait_up_to_grace(const Done& done) {
  constexpr long kStepNs = 10'000'000;
  for (long waited = 0; waited < std::chrono::nanoseconds(kHangUpGrace).count() && !done(); waited += kStepNs) {
    timespec step{};
    step.tv_nsec = kStepNs;
    while (::nanosleep(&step, &step) != 0 && errno == EINTR) {
    }
  }
}

void on_fatal_signal(const int sig) {
  kill_in_flight();
  // SA_RESETHAND put the default back; the signal is blocked while this runs, so it ends the
  // process as soon as the handler returns.
  ::raise(sig);
}

// --- Child side: async-signal-safe only. ---

// Marks every descriptor from 3 up close-on-exec, so only 0, 1 and 2 survive exec while the error
// report pipe stays usable until then. Older kernels lack CLOSE_RANGE_CLOEXEC; the fallback walks
// /proc/self/fd with raw getdents64, which needs no allocation.
bool cloexec_from_3() {
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return true;
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buf[4096];
  while (true) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n < 0) {
      ::close(dir);
      return false;
    }
    if (n == 0) break;
    for (long off = 0; off < n;) {
      const auto* d = reinterpret_cast<const Dirent64*>(buf + off);
      int fd = 0;
      bool numeric = d->d_name[0] != '\0';
      for (const char* c = d->d_name; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
          numeric = false;
          break;
        }
        fd = fd * 10 + (*c - '0');
      }
      if (numeric && fd >= 3 && fd != dir) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      off += d->d_reclen;
    }
  }
  ::close(dir);
  return true;
}

// Room for the child's few frames (the largest is a 4 KiB directory buffer), with a wide margin.
constexpr std::size_t kChildStack = 128 * 1024;

struct ChildStart {
  const Prepared* prepared;
  int in_fd, out_fd, err_fd, report_fd;
  bool keeper;  // the program is the keeper, which unblocks signals itself once it can take them
};

// The child's side of spawn(), run by clone with CLONE_VM|CLONE_VFORK: on a stack of its own, in the
// application's memory, while the spawning thread waits for its exec or its end. It may change only
// its own stack (and errno); async-signal-safe calls only.
int run_child(void* arg) {
  ChildStart start = *static_cast<const ChildStart*>(arg);
  const Prepared& p = *start.prepared;
  const int report_fd = start.report_fd;
  // Dispositions first, mask second: the parent blocked every signal around clone, so no handler of
  // the parent can run here before the defaults are back.
  steps::default_dispositions();
  if (!start.keeper) {
    sigset_t empty;
    sigemptyset(&empty);
    if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) steps::fail(report_fd, errno);
  }

  // Own session: a group that can be killed as one, and no controlling terminal, so an interactive
  // shell started from a terminal cannot stop itself on terminal access.
  if (::setsid() < 0) steps::fail(report_fd, errno);

  // Lift the sources above 2 first so that one dup2 cannot overwrite another's source.
  int* sources[] = {&start.in_fd, &start.out_fd, &start.err_fd};
  for (int* fd : sources) {
    if (*fd >= 0 && *fd <= 2) {
      const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) steps::fail(report_fd, errno);
      *fd = moved;
    }
  }
  for (int target = 0; target <= 2; ++target) {
    const int fd = *sources[target];
    if (fd < 0) continue;  // inherited as it is
    if (::dup2(fd, target) < 0) steps::fail(report_fd, errno);
  }
  if (!cloexec_from_3()) steps::fail(report_fd, errno);
  // The keeper reports the program's pid and exec errors on the same pipe after its own exec.
  if (start.keeper && ::fcntl(report_fd, F_SETFD, 0) != 0) steps::fail(report_fd, errno);

  if (p.has_cwd && ::chdir(p.cwd.c_str()) != 0) steps::fail(report_fd, errno);

  steps::fail(report_fd,
              steps::exec_first(p.candidate_ptrs.data(), p.candidate_ptrs.size(), p.argv.data(), p.envp.data()));
}

pid_t wait_pid(const pid_t pid, int* status, const int flags) {
  while (true) {
    const pid_t r = ::waitpid(pid, status, flags);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace

bool ExitStatus::success() const { return WIFEXITED(raw) && WEXITSTATUS(raw) == 0; }

std::optional<int> ExitStatus::code() const {
  if (!WIFEXITED(raw)) return std::nullopt;
  return WEXITSTATUS(raw);
}

std::optional<int> ExitStatus::signal() const {
  if (!WIFSIGNALED(raw)) return std::nullopt;
  return WTERMSIG(raw);
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      program_(std::exchange(other.program_, -1)),
      keeper_(std::exchange(other.keeper_, false)),
      hang_up_(std::exchange(other.hang_up_, false)),
      slot_(std::exchange(other.slot_, -1)),
      stdin_(std::exchange(other.stdin_, -1)),
      stdout_(std::exchange(other.stdout_, -1)),
      stderr_(std::exchange(other.stderr_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      status_(other.status_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this == &other) return *this;
  kill_group_and_reap();
  close_fd(stdin_);
  close_fd(stdout_);
  close_fd(stderr_);
  pid_ = std::exchange(other.pid_, -1);
  program_ = std::exchange(other.program_, -1);
  keeper_ = std::exchange(other.keeper_, false);
  hang_up_ = std::exchange(other.hang_up_, false);
  slot_ = std::exchange(other.slot_, -1);
  stdin_ = std::exchange(other.stdin_, -1);
  stdout_ = std::exchange(other.stdout_, -1);
  stderr_ = std::exchange(other.stderr_, -1);
  reaped_ = std::exchange(other.reaped_, true);
  status_ = other.status_;
  return *this;
}

Child::~Child() {
  kill_group_and_reap();
  close_fd(stdin_);
  close_fd(stdout_);
  close_fd(stderr_);
}

int Child::take_stdin() { return std::exchange(stdin_, -1); }
int Child::take_stdout() { return std::exchange(stdout_, -1); }
int Child::take_stderr() { return std::exchange(stderr_, -1); }

std::expected<std::optional<ExitStatus>, std::error_code> Child::reap(const bool block) {
  if (reaped_) return status_;
  // Leave the registry between the exit and the reap: the exit path may still signal the pid up to
  // here, and the kernel cannot hand it out again before the reap.
  siginfo_t info{};
  int r = 0;
  do {
    r = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    const int e = errno;
    // ECHILD: someone else reaped it (SIGCHLD ignored, or a stray wait). The pid is no longer ours,
    // so it must never be signalled again.
    if (e == ECHILD) {
      reaped_ = true;
      unregister_in_flight(std::exchange(slot_, -1));
    }
    return std::unexpected(errno_code(e));
  }
  if (info.si_pid == 0) return std::nullopt;
  unregister_in_flight(std::exchange(slot_, -1));
  int status = 0;
  if (wait_pid(pid_, &status, 0) < 0) {
    const int e = errno;
    reaped_ = true;
    return std::unexpected(errno_code(e));
  }
  reaped_ = true;
  status_ = ExitStatus{status};
  return status_;
}

std::expected<std::optional<ExitStatus>, std::error_code> Child::try_wait() { return reap(false); }

std::expected<ExitStatus, std::error_code> Child::wait() {
  auto status = reap(true);
  if (!status) return std::unexpected(status.error());
  return **status;
}

void Child::kill_group_and_reap() {
  if (reaped_ || pid_ <= 0) return;
  if (keeper_) {
    // Only the keeper knows whether the program is still unreaped; it kills it and everything it
    // left, then ends.
    ::kill(pid_, SIGTERM);
  } else {
    if (hang_up_ && (::kill(-pid_, SIGHUP) == 0 || ::kill(pid_, SIGHUP) == 0)) {
      wait_up_to_grace([this] { return !group_alive(pid_); });
    }
    // The child is unreaped, so its pid (which is also its group id) cannot have been reused;
    // whatever of a hung-up group ignored the hang-up goes now.
    if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  }
  (void)wait();
}

std::expected<Child, std::error_code> spawn_with(const Command& command, int serve_fd);

std::expected<Child, std::error_code> spawn(const Command& command) { return spawn_with(command, -1); }

// A serve_fd of 0 or more starts a serving keeper with that descriptor as its standard input instead
// of the command's program; it is registered and signalled as a keeper.
std::expected<Child, std::error_code> spawn_with(const Command& command, const int serve_fd) {
  const bool serving = serve_fd >= 0;
  if (command.program.empty() && !serving) return std::unexpected(errno_code(ENOENT));

  Fds in, out, err, report_pipe;
  const auto connect = [](const Stdio mode, Fds& fds, const bool child_reads) -> std::error_code {
    switch (mode) {
      case Stdio::inherit:
        return {};
      case Stdio::null: {
        const int fd = ::open("/dev/null", (child_reads ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (fd < 0) return errno_code(errno);
        (child_reads ? fds.read : fds.write) = fd;
        return {};
      }
      case Stdio::pipe:
        return make_pipe(fds);
    }
    return {};
  };
  if (auto e = connect(command.stdin_mode, in, true)) return std::unexpected(e);
  if (auto e = connect(command.stdout_mode, out, false)) return std::unexpected(e);
  if (auto e = connect(command.stderr_mode, err, false)) return std::unexpected(e);
  if (auto e = make_pipe(report_pipe)) return std::unexpected(e);
  const Prepared prepared(command, report_pipe.write, serving);

  // The child runs in this process's memory until it executes, so starting it costs the same however
  // large the application has grown: nothing is copied, not even the page tables.
  void* stack = ::mmap(nullptr, kChildStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return std::unexpected(errno_code(errno));
  const bool keeper = command.contain || serving;
  ChildStart start{&prepared, serving ? serve_fd : in.read, out.write, err.write, report_pipe.write, keeper};
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const int slot = register_in_flight(kReserved);
  const bool hang_up = command.hang_up_first && !keeper;
  if (slot >= 0) g_hang_up[slot].store(hang_up);
  // A full registry lets the child run unregistered, as before the registry existed.
  pid_t unregistered = 0;
  pid_t* const pid_slot = slot >= 0 ? reinterpret_cast<pid_t*>(&g_in_flight[slot]) : &unregistered;
  const pid_t pid = ::clone(run_child, static_cast<char*>(stack) + kChildStack,
                            CLONE_VM | CLONE_VFORK | CLONE_PARENT_SETTID | SIGCHLD, &start, pid_slot);
  const int fork_errno = errno;
  if (pid > 0 && keeper && slot >= 0) g_in_flight[slot].store(-pid);
  if (pid <= 0) unregister_in_flight(slot);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::munmap(stack, kChildStack);
  if (pid < 0) return std::unexpected(errno_code(fork_errno));

  close_fd(report_pipe.write);
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  // End of input on the report pipe means exec succeeded (it is close-on-exec, and a keeper closes
  // its copy); messages before it say which step failed, or which pid a keeper's program has.
  int message[2];
  std::size_t got = 0;
  int child_errno = 0;
  pid_t program = pid;
  bool torn = false;
  while (true) {
    const ssize_t n = ::read(report_pipe.read, reinterpret_cast<char*>(message) + got, sizeof message - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      torn = got != 0;
      break;
    }
    got += static_cast<std::size_t>(n);
    if (got < sizeof message) continue;
    got = 0;
    if (message[0] == steps::kProgramPid)
      program = message[1];
    else
      child_errno = message[1] != 0 ? message[1] : EIO;
  }
  if (torn && child_errno == 0) child_errno = EIO;

  Child child;
  child.pid_ = pid;
  child.program_ = program;
  child.keeper_ = keeper;
  child.hang_up_ = hang_up;
  child.slot_ = slot;
  child.reaped_ = false;
  if (child_errno != 0) {
    (void)child.wait();
    return std::unexpected(errno_code(child_errno));
  }
  child.stdin_ = command.stdin_mode == Stdio::pipe ? std::exchange(in.write, -1) : -1;
  child.stdout_ = command.stdout_mode == Stdio::pipe ? std::exchange(out.read, -1) : -1;
  child.stderr_ = command.stderr_mode == Stdio::pipe ? std::exchange(err.read, -1) : -1;
  return child;
}

std::expected<Child, std::error_code> detail::spawn_serving_keeper(const int control_fd) {
  Command command;
  command.stdin_mode = Stdio::inherit;  // replaced by the control socket
  command.stdout_mode = Stdio::null;
  command.stderr_mode = Stdio::null;
  return spawn_with(command, control_fd);
}

void kill_in_flight() {
  bool hung_up = false;
  for (std::size_t i = 0; i < kSlots; ++i) {
    const pid_t entry = g_in_flight[i].load();
    if (entry == kReserved) continue;
    if (entry > 0 && g_hang_up[i].load()) {
      if (::kill(-entry, SIGHUP) != 0) ::kill(entry, SIGHUP);
      hung_up = true;
    } else if (entry > 0) {
      if (::kill(-entry, SIGKILL) != 0) ::kill(entry, SIGKILL);
    } else if (entry < 0) {
      ::kill(-entry, SIGTERM);
    }
  }
  if (!hung_up) return;
  // Each hung-up child is waited for (its exit traps run), and whatever of its group is left then
  // killed. A slot emptied meanwhile was reaped by its owner, whose pid must not be signalled again.
  const auto all_ended = [] {
    for (std::size_t i = 0; i < kSlots; ++i) {
      const pid_t entry = g_in_flight[i].load();
      if (entry > 0 && g_hang_up[i].load() && group_alive(entry)) return false;
    }
    return true;
  };
  wait_up_to_grace(all_ended);
  for (std::size_t i = 0; i < kSlots; ++i) {
    const pid_t entry = g_in_flight[i].load();
    if (entry > 0 && g_hang_up[i].load() && ::kill(-entry, SIGKILL) != 0) ::kill(entry, SIGKILL);
  }
}

void kill_in_flight_on_exit() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  (void)keeper_path();  // found while /proc/self/exe still names the program that was started
  std::atexit(kill_in_flight);
  std::at_quick_exit(kill_in_flight);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_RESETHAND;
  sigfillset(&action.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    struct sigaction current {};
    // A signal the program was started with ignored (nohup) stays ignored.
    if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

void expect_imported_path(std::function<void()> start, const std::chrono::nanoseconds limit) {
  PathSlot& slot = path_slot();
  const std::lock_guard lock(slot.mutex);
  slot.awaited = true;
  slot.start = std::move(start);
  slot.limit = std::chrono::duration_cast<Clock::duration>(limit);
}

void publish_imported_path(std::optional<std::string> path) {
  PathSlot& slot = path_slot();
  {
    const std::lock_guard lock(slot.mutex);
    slot.imported = std::move(path);
    slot.awaited = false;
    slot.start = nullptr;
  }
  slot.published_cv.notify_all();
}

}  // namespace quarn::process
