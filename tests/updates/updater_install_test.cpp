#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "updates/updater.h"
#include "updates/updater_test_support.h"

namespace {

namespace fs = std::filesystem;
namespace updater = quarn::updater;
namespace updates = quarn::testing::updates;

// An updater whose installation goes to `path`; the key is never used by install().
updater::Updater installer_for(const fs::path& path, const fs::path& key_dir) {
  const auto key = updates::make_key_pair(key_dir, "install");
  updater::Config config;
  config.current_version = "0.3.82";
  config.public_key = key.public_base64();
  config.install_path = path;
  auto made = updater::Updater::make(std::move(config));
  if (!made) throw std::runtime_error(made.error());
  return std::move(*made);
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Install, ReplacesTheProgramWholeAndExecutable) {
  updates::TempDir keys, bin;
  const fs::path program = bin / "quarn";
  updates::write_file(program, "old build");
  ::chmod(program.c_str(), 0750);
  const auto installer = installer_for(program, keys.path());

  ASSERT_TRUE(installer.install("new build, longer than the old one"));
  EXPECT_EQ(quarn::test_support::read_file(program), "new build, longer than the old one");
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u) << "old bits kept, executable for all";
  EXPECT_EQ(names_in(bin.path()), std::vector<std::string>{"quarn"}) << "no temporary file left behind";

  // A program file that is gone is created, executable.
  fs::remove(program);
  ASSERT_TRUE(installer.install("fresh"));
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0111, 0111u);
}

TEST(Install, ThroughTheRealPathALinkToTheProgramStaysALink) {
  // The program's path is its real path; a link to it is not replaced by a file.
  updates::TempDir keys, bin;
  const fs::path real = bin / "quarn-0.3.82";
  updates::write_file(real, "old");
  fs::create_symlink(real, bin / "quarn");
  const auto installer = installer_for(fs::canonical(bin / "quarn"), keys.path());
  ASSERT_TRUE(installer.install("new"));
  EXPECT_TRUE(fs::is_symlink(bin / "quarn"));
  EXPECT_EQ(quarn::test_support::read_file(bin / "quarn"), "new");
}

// Root may write anywhere, so the unwritable directory is tried by a child that has dropped to
// "nobody"; an ordinary user tries it directly on a read-only directory.
TEST(Install, UnwritableDirectoryFailsAndLeavesTheProgram) {
  updates::TempDir keys, bin;
  const fs::path program = bin / "quarn";
  updates::write_file(program, "old build");
  ::chmod(program.c_str(), 0755);
  const auto installer = installer_for(program, keys.path());
  const std::string expected = "cannot install the update in " + bin.path().string() + ": Permission denied";

  if (::geteuid() != 0) {
    ::chmod(bin.path().c_str(), 0555);
    const auto installed = installer.install("new build");
    ::chmod(bin.path().c_str(), 0755);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), expected);
  } else {
    ::chmod(bin.path().c_str(), 0755);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      const gid_t nobody_group = 65534;
      const uid_t nobody = 65534;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody_group, nobody_group, nobody_group) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(2);
      const auto installed = installer.install("new build");
      const std::string answer = installed ? std::string("installed") : installed.error();
      (void)!::write(pipe_fds[1], answer.data(), answer.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not drop to nobody";
    EXPECT_EQ(answer, expected);
  }
  EXPECT_EQ(quarn::test_support::read_file(program), "old build");
  EXPECT_EQ(names_in(bin.path()), std::vector<std::string>{"quarn"});
}

TEST(ProgramImage, IsTheRealPathOfThisProgram) {
  const auto& image = updater::program_image();
  EXPECT_EQ(image.path, fs::canonical("/proc/self/exe"));
  ASSERT_FALSE(image.args.empty());
}

// The restart test re-runs this test binary from a copy: the copy (the "child") replaces its own file
// with a script and restarts. The script runs only if the restart executes the recorded path; the old
// file, which /proc/self/exe still names, would run this test again instead.
constexpr const char* kRestartDir = "QUARN_UPDATER_RESTART_DIR";

TEST(Restart, ExecutesTheRecordedPathWithTheRecordedArguments) {
  if (const char* dir = std::getenv(kRestartDir)) {
    const fs::path marker_dir(dir);
    const std::string script =
        "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$" + std::string(kRestartDir) + "/marker\"\n";
    updater::Config config;
    config.current_version = "0.3.82";
    config.public_key = updates::make_key_pair(marker_dir, "k").public_base64();
    auto made = updater::Updater::make(std::move(config));
    if (!made) ::_exit(3);
    if (!made->install(script)) ::_exit(4);
    const auto restarted = updater::restart();
    updates::write_file(marker_dir / "restart-error", restarted.error());
    ::_exit(5);
  }

  updates::TempDir dir;
  const fs::path copy = dir / "quarn-tests-copy";
  fs::copy_file(fs::canonical("/proc/self/exe"), copy);
  ::chmod(copy.c_str(), 0755);
  ::setenv(kRestartDir, dir.path().c_str(), 1);
  const int code =
      updates::run_program({copy.string(), "--gtest_filter=Restart.ExecutesTheRecordedPathWithTheRecordedArguments"});
  ::unsetenv(kRestartDir);

  EXPECT_EQ(code, 0) << quarn::test_support::read_file(dir / "restart-error");
  EXPECT_EQ(
      quarn::test_support::read_file(dir / "marker"),
      fs::canonical(copy).string() + "\n--gtest_filter=Restart.ExecutesTheRecordedPathWithTheRecordedArguments\n");
}

}  // namespace
