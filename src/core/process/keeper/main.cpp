// The keeper of a contained child: a small program of its own, started by the spawn helper in a
// session of its own with every signal blocked and default dispositions, so that starting it never
// copies the application. It makes itself a child subreaper, starts the program as its own child,
// waits for it, clears away every process the program left, and ends the way the program ended.
//
// argv: [keeper, report descriptor, candidate count, candidates..., program argv...]; the
// environment and the working directory are the program's. See core/process/process.h for why a
// keeper exists and child_steps.h for the report pipe.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

#include "core/process/child_steps.h"

extern char** environ;

namespace {

namespace steps = quarn::process::child_steps;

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

bool parse_int(const char* text, int& out) {
  if (text == nullptr || *text == '\0') return false;
  long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9' || value > 1'000'000) return false;
    value = value * 10 + (*c - '0');
  }
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int report_fd = -1;
  int count = 0;
  if (argc < 4 || !parse_int(argv[1], report_fd) || !parse_int(argv[2], count) || count < 1 || 3 + count >= argc)
    return 127;
  const char* const* candidates = argv + 3;
  char* const* program_argv = argv + 3 + count;

  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) steps::fail(report_fd, errno);
  struct sigaction stop {};
  stop.sa_handler = keeper_on_stop_request;
  sigfillset(&stop.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &stop, nullptr);

  // Every signal is still blocked, so a stop request waits until the program's pid is known.
  const pid_t program = ::fork();
  if (program == 0) {
    steps::default_dispositions();
    sigset_t empty;
    sigemptyset(&empty);
    if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) steps::fail(report_fd, errno);
    if (::setsid() < 0) steps::fail(report_fd, errno);
    // The report pipe had to survive the keeper's own exec; the program's exec closes it.
    if (::fcntl(report_fd, F_SETFD, FD_CLOEXEC) != 0) steps::fail(report_fd, errno);
    steps::fail(report_fd, steps::exec_first(candidates, static_cast<std::size_t>(count), program_argv, environ));
  }
  if (program < 0) steps::fail(report_fd, errno);
  g_keeper_program = program;
  steps::report(report_fd, steps::kProgramPid, program);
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
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}
