// The steps a new child takes between its start and exec, shared by the spawn helper and the keeper
// program (keeper/main.cpp). Everything here is async-signal-safe and allocates nothing: the spawn
// helper runs it in a child that shares the application's memory (clone with CLONE_VM|CLONE_VFORK),
// where only such calls are allowed.
//
// The report pipe carries messages of two ints from a child to the spawning process: the errno of a
// step that failed before exec, or (from a keeper) the pid of the program it started. End of input
// on it means that every writer either executed its program (the pipe is close-on-exec there) or
// closed it.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quarn::process::child_steps {

enum Report : int { kExecFailed = 1, kProgramPid = 2 };

// One record of getdents64, read in place from its buffer: the walks of /proc and /proc/self/fd use
// the raw call, which allocates nothing.
struct Dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// The keeper's argv: its path, the report descriptor, the number of exec candidates, the candidates,
// then the program's argv (whose first entry is the program as the caller named it).
inline constexpr const char* kKeeperName = "quarn-keeper";

inline void report(const int report_fd, const int tag, const int value) {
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

[[noreturn]] inline void fail(const int report_fd, const int error) {
  report(report_fd, kExecFailed, error);
  ::_exit(127);
}

inline void default_dispositions() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::sigaction(sig, &dfl, nullptr);  // fails harmlessly for the signals the C library reserves
  }
}

inline bool absent(const int error) {
  return error == ENOENT || error == ENOTDIR || error == ESTALE || error == ENODEV || error == ETIMEDOUT;
}

// Tries each candidate path in order; answers the errno to report when none could be executed.
inline int exec_first(const char* const* candidates, const std::size_t count, char* const* argv, char* const* envp) {
  int error = ENOENT;
  bool saw_eacces = false;
  for (std::size_t i = 0; i < count; ++i) {
    ::execve(candidates[i], argv, envp);
    error = errno;
    // Like a PATH search in a shell: keep looking past entries that do not hold the program, and
    // report a permission problem only when nothing else was found.
    if (error == EACCES) {
      saw_eacces = true;
      continue;
    }
    if (absent(error)) continue;
    break;
  }
  if (saw_eacces && absent(error)) error = EACCES;
  return error;
}

}  // namespace quarn::process::child_steps
