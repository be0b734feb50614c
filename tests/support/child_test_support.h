// Helpers for tests that start child processes: temporary directories with small scripts, scoped
// environment changes, reading a pipe to its end, and waiting until a process group is gone.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/temp_dir.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace quarn::test_support {

using TempDir = ::quarn::test_support::TempDir;

inline std::filesystem::path write_file(const std::filesystem::path& path, const std::string& text,
                                        const bool executable) {
  {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  ::chmod(path.c_str(), executable ? 0755 : 0644);
  return path;
}

// Sets (or with nullopt unsets) one variable and puts the old value back at the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Reads a descriptor to its end and closes it.
inline std::string read_all(const int fd) {
  std::string out;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Makes this test process the reaper of orphaned descendants, so that a killed grandchild does not
// linger as a zombie of an init that reaps slowly (a zombie still counts as a member of its group).
// Reads one line holding a pid (as a shell's `echo $!` prints it); -1 at end of input.
inline pid_t read_pid_line(const int fd) {
  std::string line;
  char c = 0;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line.empty() ? -1 : static_cast<pid_t>(std::stoi(line));
}

inline void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// True once no process of the group exists, polling up to the bound.
inline bool group_gone(const pid_t pgid, const std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (true) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (::kill(-pgid, 0) != 0 && errno == ESRCH) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace quarn::test_support
