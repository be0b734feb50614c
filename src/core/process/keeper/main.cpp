// The keeper of a contained child: a small program of its own, started by the spawn helper in a
// session of its own with every signal blocked and default dispositions, so that starting it never
// copies the application. It makes itself a child subreaper, starts the program as its own child,
// waits for it, clears away every process the program left, and ends the way the program ended.
//
// argv: [keeper, report descriptor, candidate count, candidates..., program argv...]; the
// environment and the working directory are the program's. See core/process/process.h for why a
// keeper exists and child_steps.h for the report pipe.
//
// argv: [keeper, "--serve", report descriptor]: a keeper kept for a series of programs run one after
// another (see core/process/keeper_session.h). Its standard input is the control socket; it starts
// each program it is asked for, clears away everything the program left once it has ended, and only
// then answers that it ended, so the next program never meets a leftover of the one before.
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "core/process/child_steps.h"
#include "core/process/keeper_protocol.h"

extern char** environ;

namespace {

namespace steps = quarn::process::child_steps;
namespace protocol = quarn::process::keeper_protocol;

volatile sig_atomic_t g_keeper_program = 0;
volatile sig_atomic_t g_keeper_program_reaped = 0;
volatile sig_atomic_t g_stop_requested = 0;

void keeper_on_stop_request(int) {
  g_stop_requested = 1;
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
          const auto* d = reinterpret_cast<const steps::Dirent64*>(buf + off);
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

// Programs are started with clone(CLONE_VM|CLONE_VFORK): the child runs its few async-signal-safe
// steps in the keeper's memory, on a stack of its own, while the keeper waits for its exec or its
// end. A fork would copy the keeper's pages only to throw them away at exec, and on a machine where
// a page fault is dear that copy costs as much as the program's own start.
alignas(64) char g_child_stack[64 * 1024];

pid_t start_child(int (*steps_of_child)(void*), void* arg) {
  return static_cast<pid_t>(
      ::clone(steps_of_child, g_child_stack + sizeof g_child_stack, CLONE_VM | CLONE_VFORK | SIGCHLD, arg));
}

// --- Serving a series of programs. ---

bool read_all(const int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void answer(const protocol::Answer kind, const int value, const std::uint64_t max_rss_kib = 0) {
  const protocol::AnswerMessage message{static_cast<std::uint32_t>(kind), value, max_rss_kib};
  const char* bytes = reinterpret_cast<const char*>(&message);
  std::size_t done = 0;
  while (done < sizeof message) {
    const ssize_t n = ::send(protocol::kControlFd, bytes + done, sizeof message - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the application is gone; the next read tells
    done += static_cast<std::size_t>(n);
  }
}

// One start request: the header with the three descriptors, then the strings.
struct Start {
  int fds[3] = {-1, -1, -1};
  char* payload = nullptr;
  std::size_t payload_size = 0;
  const char* cwd = nullptr;
  const char** candidates = nullptr;
  std::size_t candidate_count = 0;
  char** argv = nullptr;
  char** envp = nullptr;

  Start() = default;
  Start(const Start&) = delete;
  Start& operator=(const Start&) = delete;
  ~Start() {
    close_fds();
    if (payload != nullptr) ::munmap(payload, payload_size);
    // The pointer arrays live in the same mapping, after the strings.
  }
  void close_fds() {
    for (int& fd : fds) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
};

enum class Read { message, stop, end };

// Reads the next message. A start request's strings are laid out as cwd (empty: none), the
// candidates, the program's argv and its environment, each NUL-terminated.
Read read_message(Start& start) {
  protocol::RequestHeader header{};
  alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))];
  iovec io{&header, sizeof header};
  msghdr msg{};
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n = 0;
  do {
    n = ::recvmsg(protocol::kControlFd, &msg, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  } while (n < 0 && errno == EINTR);
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
    for (std::size_t i = 0; i < count; ++i) {
      if (i < 3 && start.fds[i] < 0)
        start.fds[i] = fds[i];
      else
        ::close(fds[i]);
    }
  }
  if (n != static_cast<ssize_t>(sizeof header)) return Read::end;
  if (header.kind == static_cast<std::uint32_t>(protocol::Request::stop) && header.size == 0) return Read::stop;
  if (header.kind != static_cast<std::uint32_t>(protocol::Request::start) || header.size > protocol::kMaxPayload ||
      header.counts[0] == 0 || header.counts[1] == 0)
    return Read::end;
  for (const int fd : start.fds)
    if (fd < 0) return Read::end;

  const std::size_t pointers = (header.counts[0] + 1 + header.counts[1] + 1 + header.counts[2] + 1) * sizeof(char*);
  const std::size_t text_room = (header.size + alignof(char*)) & ~(alignof(char*) - 1);
  start.payload_size = text_room + pointers;
  void* memory = ::mmap(nullptr, start.payload_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return Read::end;
  start.payload = static_cast<char*>(memory);
  if (header.size > 0 && !read_all(protocol::kControlFd, start.payload, header.size)) return Read::end;

  // cwd, then every string; each must end inside the payload.
  char** table = reinterpret_cast<char**>(start.payload + text_room);
  std::size_t at = 0;
  const auto next = [&]() -> char* {
    char* s = start.payload + at;
    while (at < header.size && start.payload[at] != '\0') ++at;
    if (at >= header.size) return nullptr;
    ++at;
    return s;
  };
  char* cwd = next();
  if (cwd == nullptr) return Read::end;
  start.cwd = *cwd != '\0' ? cwd : nullptr;
  std::size_t slot = 0;
  char** lists[3] = {nullptr, nullptr, nullptr};
  for (int list = 0; list < 3; ++list) {
    lists[list] = table + slot;
    for (std::uint32_t i = 0; i < header.counts[list]; ++i) {
      char* s = next();
      if (s == nullptr) return Read::end;
      table[slot++] = s;
    }
    table[slot++] = nullptr;
  }
  start.candidates = const_cast<const char**>(lists[0]);
  start.candidate_count = header.counts[0];
  start.argv = lists[1];
  start.envp = lists[2];
  return Read::message;
}

struct ProgramStart {
  const Start* start;
  int report_fd;
};

// The program's side of a start: the same steps as a contained child's program. It shares the
// keeper's memory, so it changes only its own copies.
int start_program(void* arg) {
  const ProgramStart& what = *static_cast<const ProgramStart*>(arg);
  const Start& start = *what.start;
  const int report_fd = what.report_fd;
  int fds[3] = {start.fds[0], start.fds[1], start.fds[2]};
  steps::default_dispositions();
  sigset_t empty;
  sigemptyset(&empty);
  if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) steps::fail(report_fd, errno);
  if (::setsid() < 0) steps::fail(report_fd, errno);
  for (int& fd : fds) {
    if (fd <= 2) {
      const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (moved < 0) steps::fail(report_fd, errno);
      fd = moved;
    }
  }
  for (int target = 0; target <= 2; ++target)
    if (::dup2(fds[target], target) < 0) steps::fail(report_fd, errno);
  if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < 65536; ++fd)
      if (fd != report_fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  if (start.cwd != nullptr && ::chdir(start.cwd) != 0) steps::fail(report_fd, errno);
  steps::fail(report_fd, steps::exec_first(start.candidates, start.candidate_count, start.argv, start.envp));
}

// Runs one program to its end and clears away what it left. Answers started (or failed) and ended.
// Returns false when the application asked the keeper to end or has gone.
bool run_program(Start& start, const sigset_t& wait_mask) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    answer(protocol::Answer::failed, errno);
    return true;
  }
  ProgramStart what{&start, report[1]};
  const pid_t program = start_child(start_program, &what);
  ::close(report[1]);
  start.close_fds();
  if (program < 0) {
    const int error = errno;
    ::close(report[0]);
    answer(protocol::Answer::failed, error);
    return true;
  }
  g_keeper_program = program;
  g_keeper_program_reaped = 0;
  // The child has executed or ended by now; a message on the pipe says which step failed.
  int message[2];
  int error = 0;
  if (read_all(report[0], message, sizeof message)) error = message[1] != 0 ? message[1] : EIO;
  ::close(report[0]);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
  if (error == 0) answer(protocol::Answer::started, program);

  bool keep_serving = true;
  bool control_open = true;
  while (error == 0) {
    pollfd fds[2];
    nfds_t count = 0;
    if (pidfd >= 0) fds[count++] = {pidfd, POLLIN, 0};
    pollfd* const control = control_open ? &fds[count] : nullptr;
    if (control_open) fds[count++] = {protocol::kControlFd, POLLIN, 0};
    // Without a pidfd the end is noticed by asking often.
    const timespec tick{0, 1'000'000};
    const int ready = ::ppoll(fds, count, pidfd >= 0 ? nullptr : &tick, &wait_mask);
    if (g_stop_requested) keep_serving = false;  // the handler has killed the program
    if (ready > 0 && control != nullptr && control->revents != 0) {
      Start ignored;
      const Read what = read_message(ignored);
      // A start while a program runs is a fault of the other side: taken as its going away.
      if (what != Read::stop) {
        keep_serving = false;
        control_open = false;
      }
      ::kill(-program, SIGKILL);
      ::kill(program, SIGKILL);
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) break;
  }
  if (pidfd >= 0) ::close(pidfd);
  g_keeper_program_reaped = 1;
  int status = 0;
  // The kernel's account of the program's peak covers its whole life, also a life shorter than the
  // application's sampling period. The program has a memory map of its own from its exec on; exec
  // also counts the map it left, the keeper's, so the keeper's own small resident size is the floor.
  rusage usage{};
  while (::wait4(program, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  sweep_descendants();
  if (error != 0)
    answer(protocol::Answer::failed, error);
  else
    answer(protocol::Answer::ended, status, usage.ru_maxrss > 0 ? static_cast<std::uint64_t>(usage.ru_maxrss) : 0);
  return keep_serving && !g_stop_requested;
}

[[noreturn]] void serve(const int report_fd) {
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) steps::fail(report_fd, errno);
  struct sigaction stop {};
  stop.sa_handler = keeper_on_stop_request;
  sigfillset(&stop.sa_mask);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &stop, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  // Every signal stays blocked but while waiting: a stop request is taken only where the keeper
  // knows what runs. Closing the report pipe tells the application the keeper is ready; only the
  // control socket and /dev/null on 1 and 2 stay open.
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
    for (int fd = 3; fd < 65536; ++fd) ::close(fd);
  sigset_t wait_mask;
  sigemptyset(&wait_mask);
  while (!g_stop_requested) {
    pollfd control{protocol::kControlFd, POLLIN, 0};
    if (::ppoll(&control, 1, nullptr, &wait_mask) < 0) continue;
    Start start;
    const Read what = read_message(start);
    if (what == Read::end) break;
    if (what == Read::stop) continue;  // the program it meant has already ended
    if (!run_program(start, wait_mask)) break;
  }
  sweep_descendants();
  ::_exit(0);
}

struct OneShot {
  int report_fd;
  const char* const* candidates;
  std::size_t count;
  char* const* argv;
};

int start_one_shot(void* arg) {
  const OneShot& what = *static_cast<const OneShot*>(arg);
  steps::default_dispositions();
  sigset_t empty;
  sigemptyset(&empty);
  if (::sigprocmask(SIG_SETMASK, &empty, nullptr) != 0) steps::fail(what.report_fd, errno);
  if (::setsid() < 0) steps::fail(what.report_fd, errno);
  // The report pipe had to survive the keeper's own exec; the program's exec closes it.
  if (::fcntl(what.report_fd, F_SETFD, FD_CLOEXEC) != 0) steps::fail(what.report_fd, errno);
  steps::fail(what.report_fd, steps::exec_first(what.candidates, what.count, what.argv, environ));
}

}  // namespace

int main(int argc, char** argv) {
  int report_fd = -1;
  if (argc == 3 && std::strcmp(argv[1], protocol::kServeFlag) == 0) {
    if (!parse_int(argv[2], report_fd)) return 127;
    serve(report_fd);
  }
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
  OneShot what{report_fd, candidates, static_cast<std::size_t>(count), program_argv};
  const pid_t program = start_child(start_one_shot, &what);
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
