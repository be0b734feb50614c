/*
 * Updates the program in two steps: install_over() swaps the file at a path, and restart() then
 * executes the path recorded in program_image(). That path is resolved before main, so after a
 * swap at the same path it leads to the new file. Failed system calls in either step come back as
 * text, and the running process goes on.
 */
#include "platform/self_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <format>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarn::platform {
namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // write may take only part of the data, so the loop advances by what was taken; an interrupted
    // call is simply repeated.
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ProgramImage read_program_image() {
  ProgramImage image;
  std::error_code ec;
  image.path = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) image.path.clear();
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    // A null byte ends each argument: "app\0-x\0" gives "app" and "-x", and an empty argument is
    // kept. Without a closing null byte, substr stops at the end of the text.
    image.args.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return image;
}

// Recorded during static initialisation, before main: by the time an update is installed the file at
// /proc/self/exe may be the one being replaced.
[[maybe_unused]] const ProgramImage& recorded_at_start = program_image();

}  // namespace

std::expected<void, std::string> install_over(const std::filesystem::path& target, std::string_view package) {
  const std::filesystem::path dir = target.parent_path();
  const auto fail = [&dir](int code) {
    return std::unexpected(std::format("cannot install the update in {}: {}", dir.string(), os_error(code)));
  };

  // mkstemp fills in the six X in place, so temp then holds the real name. The file lies beside
  // the target because rename cannot cross file systems.
  std::string temp = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return fail(errno);
  // The code arrives by value, taken before close and unlink can overwrite errno.
  const auto abandon = [&temp, fd, &fail](int code) {
    ::close(fd);
    ::unlink(temp.c_str());
    return fail(code);
  };
  if (!write_all(fd, package)) return abandon(errno);
  if (::fsync(fd) != 0) return abandon(errno);
  // The new program keeps the old one's permission bits, executable in any case.
  struct stat old {};
  // An old mode of 0640 becomes 0751. mkstemp creates the file for its owner only, so the mode has
  // to be set explicitly.
  const mode_t mode = ::stat(target.c_str(), &old) == 0 ? ((old.st_mode & 07777) | 0111) : 0755;
  if (::fchmod(fd, mode) != 0) return abandon(errno);
  // On Linux the descriptor is gone even when close fails, so from here on abandon(), which would
  // close it again, is not used.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(code);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temp.c_str());
    return fail(code);
  }
  // The rename itself reaches the disk only with its directory.
  if (const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return {};
}

const ProgramImage& program_image() {
  static const ProgramImage image = read_program_image();
  return image;
}

std::expected<void, std::string> restart() {
  const ProgramImage& image = program_image();
  if (image.path.empty()) return std::unexpected(std::string("cannot restart: the program's path is unknown"));
  std::vector<std::string> args = image.args;
  if (args.empty()) args.push_back(image.path.string());
  std::vector<char*> argv;
  // These pointers lead into args, which must stay unchanged until execv.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Nothing of this run may leak into the next: every descriptor closes on exec (they stay usable
  // here should exec fail).
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (const dirent* entry = ::readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        // The entries "." and ".." convert to 0 and are passed over together with the standard
        // streams.
        if (fd > 2) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
      ::closedir(fds);
    }
  }
  // exec hands on the calling thread's signal mask, so signals blocked here would stay blocked in
  // the new run.
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
  ::execv(image.path.c_str(), argv.data());
  return std::unexpected(std::format("cannot restart {}: {}", image.path.string(), os_error(errno)));
}

}  // namespace quarn::platform
