#include "core/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// --- Child side: async-signal-safe only. ---

[[noreturn]] void child_fail(const int report_fd, const int error) {
  const int e = error;
  const char* bytes = reinterpret_cast<const char*>(&e);
  std::size_t done = 0;
  while (done < sizeof e) {
    const ssize_t n = ::write(report_fd, bytes + done, sizeof e - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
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

[[noreturn]] void run_child(const Prepared& p, int in_fd, int out_fd, int err_fd, const int report_fd) {
  // Dispositions first, mask second: the parent blocked every signal around fork, so no handler of
  // the parent can run here before the defaults are back.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::sigaction(sig, &dfl, nullptr);  // fails harmlessly for the signals the C library reserves
  }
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

std::expected<std::optional<ExitStatus>, std::error_code> Child::try_wait() {
  if (reaped_) return status_;
  int status = 0;
  const pid_t r = wait_pid(pid_, &status, WNOHANG);
  if (r == 0) return std::nullopt;
  if (r < 0) {
    const int e = errno;
    // ECHILD: someone else reaped it (SIGCHLD ignored, or a stray wait). The pid is no longer ours,
    // so it must never be signalled again.
    if (e == ECHILD) reaped_ = true;
    return std::unexpected(errno_code(e));
  }
  reaped_ = true;
  status_ = ExitStatus{status};
  return status_;
}

std::expected<ExitStatus, std::error_code> Child::wait() {
  if (reaped_) return status_;
  int status = 0;
  if (wait_pid(pid_, &status, 0) < 0) {
    const int e = errno;
    if (e == ECHILD) reaped_ = true;
    return std::unexpected(errno_code(e));
  }
  reaped_ = true;
  status_ = ExitStatus{status};
  return status_;
}

void Child::kill_group_and_reap() {
  if (reaped_ || pid_ <= 0) return;
  // The child is unreaped, so its pid (which is also its group id) cannot have been reused.
  if (::kill(-pid_, SIGKILL) != 0) ::kill(pid_, SIGKILL);
  (void)wait();
}

std::expected<Child, std::error_code> spawn(const Command& command) {
  if (command.program.empty()) return std::unexpected(errno_code(ENOENT));
  const Prepared prepared(command);

  Fds in, out, err, report;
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
  if (auto e = make_pipe(report)) return std::unexpected(e);

  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(prepared, in.read, out.write, err.write, report.write);
  const int fork_errno = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return std::unexpected(errno_code(fork_errno));

  close_fd(report.write);
  close_fd(in.read);
  close_fd(out.write);
  close_fd(err.write);

  // End of input on the report pipe means exec succeeded (it is close-on-exec); four bytes are the
  // errno of the step that failed.
  int child_errno = 0;
  std::size_t got = 0;
  while (got < sizeof child_errno) {
    const ssize_t n = ::read(report.read, reinterpret_cast<char*>(&child_errno) + got, sizeof child_errno - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > 0) {
    int status = 0;
    wait_pid(pid, &status, 0);
    return std::unexpected(errno_code(got == sizeof child_errno ? child_errno : EIO));
  }

  Child child;
  child.pid_ = pid;
  child.reaped_ = false;
  child.stdin_ = command.stdin_mode == Stdio::pipe ? std::exchange(in.write, -1) : -1;
  child.stdout_ = command.stdout_mode == Stdio::pipe ? std::exchange(out.read, -1) : -1;
  child.stderr_ = command.stderr_mode == Stdio::pipe ? std::exchange(err.read, -1) : -1;
  return child;
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace quarn::process
