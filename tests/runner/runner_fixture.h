// Helpers of the practice-runtime tests: temporary folders, fake tools, environment overrides and
// checks on processes a run may have left behind.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "runner/verdict.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace quarn::verdict {

inline void PrintTo(Verdict verdict, std::ostream* os) { *os << verdict_name(verdict); }

}  // namespace quarn::verdict

namespace quarn::testing {

using TempDir = ::quarn::test_support::TempDir;

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// An executable shell script (a fake tool).
inline void write_script(const std::filesystem::path& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

// Sets (or unsets) an environment variable for the scope. Tests run one per process, and the
// variable is set before any work starts.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Gone, or only a zombie waiting for a reaper that is not us.
inline bool process_gone(pid_t pid) {
  const std::string stat = test_support::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A process killed with SIGKILL finishes its exit shortly after the signal; allow it that moment.
inline bool process_gone_soon(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    if (process_gone(pid)) return true;
    ::usleep(10'000);
  }
  return false;
}

// Names in a folder (not recursive), sorted.
inline std::vector<std::string> entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quarn::testing
