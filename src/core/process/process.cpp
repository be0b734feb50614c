#include "core/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace quarn::process {
namespace {

std::error_code errno_code(const int e) { return {e, std::system_category()}; }

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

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

std::vector<std::string> exec_candidates(const std::string& program);
std::vector<std::string> child_environment(const Command& command);

// Everything the child needs, built before fork: after fork in a threaded program only
// async-signal-safe calls are allowed, so no allocation happens there. Not movable: argv and envp
// point into the strings it owns.
struct Prepared {
  explicit Prepared(const Command& command)
      : candidates(exec_candidates(command.program)), env_storage(child_environment(command)) {
    arg_storage.push_back(command.program);
    arg_storage.insert(arg_storage.end(), command.args.begin(), command.args.end());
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
  std::vector<std::string> arg_storage;
  std::vector<char*> argv;
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  std::string cwd;
  bool has_cwd = false;
};

std::vector<std::string> exec_candidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  // Looked up in this process's PATH as it is now, so a PATH imported at start-up applies to every
  // later child whatever environment the caller gives that child.
  const char* path_env = std::getenv("PATH");
  const std::string_view path = path_env != nullptr ? path_env : "/bin:/usr/bin";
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

std::vector<std::string> child_environment(const Command& command) {
  std::map<std::string, std::string> env;
  if (!command.clear_env) {
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
  }
  for (const auto& name : command.env_remove) env.erase(name);
  for (const auto& [name, value] : command.env_set) env[name] = value;
  std::vector<std::string> out;
  out.reserve(env.size());
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// --- The registry of children in flight: async-signal-safe, lock-free. ---
//
// A slot holds a positive process group id (an uncontained child: SIGKILL to the group) or the
// negated pid of a keeper (SIGTERM: the keeper kills its program and every descendant itself). A slot
// is filled in the parent right after fork, with every signal blocked, and emptied before the child
// is reaped, so a pid in the registry is never one the kernel may have handed out again.
constexpr std::size_t kSlots = 1024;
std::atomic<pid_t> g_in_flight[kSlots];
static_assert(std::atomic<pid_t>::is_always_lock_free);

int register_in_flight(const pid_t entry) {
  for (std::size_t i = 0; i < kSlots; ++i) {
    pid_t empty = 0;
    if (g_in_flight[i].compare_exchange_strong(empty, entry)) return static_cast<int>(i);
  }
  return -1;  // full: the child runs unregistered
}

void unregister_in_flight(const int slot) {
  if (slot >= 0) g_in_flight[slot].store(0);
}

void on_fatal_signal(const int sig) {
  kill_in_flight();
  // SA_RESETHAND put the default back; the signal is blocked while this runs, so it ends the
  // process as soon as the handler returns.
  ::raise(sig);
}

// --- Child side: async-signal-safe only. ---

// Messages on the report pipe, each two ints: the errno of a step that failed before exec, or (from
// a keeper) the pid of the program it started.
enum Report : int { kExecFailed = 1, kProgramPid = 2 };

void report(const int report_fd, const int tag, const int value) {
  const int message[2] = {tag, value};
  const char* bytes = reinterpret_cast<const char*>(message);
  std::size_t done = 0;
  while (done < sizeof message) {
    const ssize_t n = ::write(report_fd, bytes + done, sizeof message - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void child_fail(const int report_fd, const int error) {
  report(report_fd, kExecFailed, error);
  ::_exit(127);
}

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
      struct Dirent64 {
        ino64_t d_ino;
        off64_t d_off;
        unsigned short d_reclen;
        unsigned char d_type;
        char d_name[];
      };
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

void default_dispositions() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::sigaction(sig, &dfl, nullptr);  // fails harmlessly for the signals the C library reserves
  }
}

[[noreturn]] void run_child(const Prepared& p, int in_fd, int out_fd, int err_fd, const int report_fd) {
  // Dispositions first, mask second: the parent blocked every signal around fork, so no handler of
  // the parent can run here before the defaults are back.
  default_dispositions();
  sigset_t empty;
  sigemptyset(&empty);
  if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) child_fail(report_fd, errno);

  // Own session: a group that can be killed as one, and no controlling terminal, so an interactive
  // shell started from a terminal cannot stop itself on terminal access.
  if (::setsid() < 0) child_fail(report_fd, errno);

  // Lift the sources above 2 first so that one dup2 cannot overwrite another's source.
  int* sources[] = {&in_fd, &out_fd, &err_fd};
  for (int* fd : sources) {
    if (*fd >= 0 && *fd <= 2) {
      const int moved = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) child_fail(report_fd, errno);
      *fd = moved;
    }
  }
  for (int target = 0; target <= 2; ++target) {
    const int fd = *sources[target];
    if (fd < 0) continue;  // inherited as it is
    if (::dup2(fd, target) < 0) child_fail(report_fd, errno);
  }
  if (!cloexec_from_3()) child_fail(report_fd, errno);

  if (p.has_cwd && ::chdir(p.cwd.c_str()) != 0) child_fail(report_fd, errno);

  int error = ENOENT;
  bool saw_eacces = false;
  for (const auto& path : p.candidates) {
    ::execve(path.c_str(), p.argv.data(), p.envp.data());
    error = errno;
    // Like a PATH search in a shell: keep looking past entries that do not hold the program, and
    // report a permission problem only when nothing else was found.
    if (error == EACCES) {
      saw_eacces = true;
      continue;
    }
    if (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT) continue;
    break;
  }
  if (saw_eacces && (error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT))
    error = EACCES;
  child_fail(report_fd, error);
}

// --- Keeper side (contained children): async-signal-safe only. ---
//
// These live in the keeper's copy of memory; the application never writes them.
volatile sig_atomic_t g_keeper_program = 0;
volatile sig_atomic_t g_keeper_program_reaped = 0;

void keeper_on_stop_request(int) {
  // Once the program is reaped its pid may belong to someone else; the sweep handles the rest.
  const pid_t program = g_keeper_program;
  if (program <= 0 || g_keeper_program_reaped) return;
  ::kill(-program, SIGKILL);
  ::kill(program, SIGKILL);
}

void close_every_descriptor() {
  if (::syscall(SYS_close_range, 0U, ~0U, 0U) == 0) return;
  for (int fd = 0; fd < 65536; ++fd) ::close(fd);
}

// Parent pid and start time of a process from /proc/<pid>/stat.
bool read_stat(const pid_t pid, pid_t& parent, unsigned long long& start) {
  char path[32] = "/proc/";
  {
    char digits[16];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(pid); v != 0 || n == 0; v /= 10)
      digits[n++] = static_cast<char>('0' + v % 10);
    int at = 6;
    while (n > 0) path[at++] = digits[--n];
    const char tail[] = "/stat";
    for (const char c : tail) path[at++] = c;
  }
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t size = 0;
  while (size < static_cast<ssize_t>(sizeof buf) - 1) {
    const ssize_t n = ::read(fd, buf + size, sizeof buf - 1 - static_cast<std::size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += n;
  }
  ::close(fd);
  // The command name may hold spaces and parentheses; the fields start after the last ')'.
  ssize_t at = size - 1;
  while (at >= 0 && buf[at] != ')') --at;
  if (at < 0) return false;
  // Fields after ")": 3 state, 4 ppid, ..., 22 starttime.
  int field = 2;
  unsigned long long value = 0;
  bool in_number = false;
  for (ssize_t i = at + 1; i < size; ++i) {
    const char c = buf[i];
    if (c == ' ') {
      if (in_number) {
        if (field == 4) parent = static_cast<pid_t>(value);
        if (field == 22) {
          start = value;
          return true;
        }
      }
      ++field;
      value = 0;
      in_number = false;
      continue;
    }
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned long long>(c - '0');
      in_number = true;
    }
  }
  return false;
}

struct ProcEntry {
  pid_t pid;
  pid_t parent;
  unsigned long long start;
  bool below_us;
};

// Kills every process whose parent chain leads to this keeper and reaps what comes back to it, until
// it has no child at all. As a subreaper the keeper is an ancestor of every process its program
// started, however they left the program's group or session, for as long as it lives. A process is
// signalled through a pidfd after checking that it is still the one scanned (same start time), so a
// pid that ended and was handed out again between scan and signal is never hit.
void sweep_descendants() {
  const pid_t self = static_cast<pid_t>(::syscall(SYS_getpid));
  constexpr std::size_t kMax = 1 << 16;
  void* memory = ::mmap(nullptr, kMax * sizeof(ProcEntry), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  auto* table = memory == MAP_FAILED ? nullptr : static_cast<ProcEntry*>(memory);
  while (true) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 && errno == ECHILD) break;

    std::size_t count = 0;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0 && table != nullptr) {
      alignas(8) char buf[8192];
      long n = 0;
      while ((n = ::syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0) {
        for (long off = 0; off < n;) {
          struct Dirent64 {
            ino64_t d_ino;
            off64_t d_off;
            unsigned short d_reclen;
            unsigned char d_type;
            char d_name[];
          };
          const auto* d = reinterpret_cast<const Dirent64*>(buf + off);
          off += d->d_reclen;
          pid_t pid = 0;
          bool numeric = d->d_name[0] != '\0';
          for (const char* c = d->d_name; *c != '\0'; ++c) {
            if (*c < '0' || *c > '9') {
              numeric = false;
              break;
            }
            pid = pid * 10 + (*c - '0');
          }
          if (!numeric || pid == self || count == kMax) continue;
          ProcEntry entry{pid, 0, 0, false};
          if (read_stat(pid, entry.parent, entry.start)) table[count++] = entry;
        }
      }
    }
    if (dir >= 0) ::close(dir);

    // Mark the tree below us, one generation per pass.
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t i = 0; i < count; ++i) {
        if (table[i].below_us) continue;
        bool below = table[i].parent == self;
        for (std::size_t j = 0; !below && j < count; ++j) below = table[j].below_us && table[j].pid == table[i].parent;
        if (below) table[i].below_us = changed = true;
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (!table[i].below_us) continue;
      const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, table[i].pid, 0));
      if (pidfd < 0) continue;
      pid_t parent = 0;
      unsigned long long start = 0;
      if (read_stat(table[i].pid, parent, start) && start == table[i].start)
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      ::close(pidfd);
    }
    // Let the killed end and their orphans come back to us before looking again.
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  if (table != nullptr) ::munmap(memory, kMax * sizeof(ProcEntry));
}

// The first child of a contained spawn. It starts the program as its own child, waits for it, clears
// away every process the program left, and ends the way the program ended.
[[noreturn]] void run_keeper(const Prepared& p, const int in_fd, const int out_fd, const int err_fd,
                             const int report_fd) {
  default_dispositions();
  if (::setsid() < 0) child_fail(report_fd, errno);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) child_fail(report_fd, errno);
  struct sigaction stop {};
  stop.sa_handler = keeper_on_stop_request;
  sigfillset(&stop.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &stop, nullptr);

  // A raw fork: the library's fork handlers may take locks that threads of the application held when
  // this process was forked from it.
  const pid_t program = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (program == 0) run_child(p, in_fd, out_fd, err_fd, report_fd);
  if (program < 0) child_fail(report_fd, errno);
  g_keeper_program = program;
  report(report_fd, kProgramPid, program);
  // Holding no descriptor, the keeper cannot keep a pipe of this or any other run open.
  close_every_descriptor();
  sigset_t empty;
  sigemptyset(&empty);
  ::sigprocmask(SIG_SETMASK, &empty, nullptr);

  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  g_keeper_program_reaped = 1;
  int status = 0;
  while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
  }
  sweep_descendants();

  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(sig, SIG_DFL);
    ::kill(static_cast<pid_t>(::syscall(SYS_getpid)), sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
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
  } else if (::kill(-pid_, SIGKILL) != 0) {
    // The child is unreaped, so its pid (which is also its group id) cannot have been reused.
    ::kill(pid_, SIGKILL);
  }
  (void)wait();
}

std::expected<Child, std::error_code> spawn(const Command& command) {
  if (command.program.empty()) return std::unexpected(errno_code(ENOENT));
  const Prepared prepared(command);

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

  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (command.contain) run_keeper(prepared, in.read, out.write, err.write, report_pipe.write);
    run_child(prepared, in.read, out.write, err.write, report_pipe.write);
  }
  const int fork_errno = errno;
  const int slot = pid > 0 ? register_in_flight(command.contain ? -pid : pid) : -1;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
    if (message[0] == kProgramPid)
      program = message[1];
    else
      child_errno = message[1] != 0 ? message[1] : EIO;
  }
  if (torn && child_errno == 0) child_errno = EIO;

  Child child;
  child.pid_ = pid;
  child.program_ = program;
  child.keeper_ = command.contain;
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

void kill_in_flight() {
  for (auto& slot : g_in_flight) {
    const pid_t entry = slot.load();
    if (entry > 0) {
      if (::kill(-entry, SIGKILL) != 0) ::kill(entry, SIGKILL);
    } else if (entry < 0) {
      ::kill(-entry, SIGTERM);
    }
  }
}

void kill_in_flight_on_exit() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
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

}  // namespace quarn::process
