#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

Ran run_program(const std::string& cmd) {
  Ran ran;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return ran;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) ran.out.append(buf.data(), n);
  ran.status = pclose(p);
  return ran;
}

// A data directory that cannot be created (a file stands where a folder must be) ends start-up with
// the store's one line and status 1, not a crash.
TEST(Startup, UncreatableDataDirectoryExitsWith1) {
  const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / "startup-uncreatable";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::ofstream(home / "quarn-file") << "not a folder";
  const std::string cmd = std::string("env SHELL=/nonexistent/shell XDG_DATA_HOME=") + (home / "quarn-file").string() +
                          " " + QUARN_BINARY + " 2>&1";
  const Ran ran = run_program(cmd);
  ASSERT_TRUE(WIFEXITED(ran.status)) << ran.out;
  EXPECT_EQ(WEXITSTATUS(ran.status), 1);
  EXPECT_TRUE(ran.out.starts_with("create app data dir: ")) << ran.out;
  EXPECT_EQ(ran.out.find('\n'), ran.out.size() - 1) << "one line: " << ran.out;
}

#ifdef QUARN_AUTOMATION
// The test build can make the manifest builder fail; the program must then say so in one line and
// exit with status 101, before any window or store exists.
std::pair<int, std::string> run_binary(const std::string& env) {
  const std::string cmd =
      "env " + env + " XDG_DATA_HOME=" + ::testing::TempDir() + "/startup-101 " + QUARN_BINARY + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  return {pclose(p), out};
}

TEST(Startup, ManifestFailureExitsWith101) {
  const auto [status, out] = run_binary("SHELL=/nonexistent/shell QUARN_TEST_FAIL_MANIFEST=1");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(out, "[shell] the generated application context panicked during creation\n");
}

// The manifest is built after the probe has been started and before any window exists: reaching it
// while the login shell still hangs shows that nothing before the window waits for the probe.
TEST(Startup, HangingLoginShellDoesNotHoldStartUp) {
  const std::string dir = ::testing::TempDir() + "/startup-hang";
  std::filesystem::create_directories(dir);
  const std::string shell = dir + "/hanging-shell";
  {
    std::ofstream script(shell);
    script << "#!/bin/sh\nexec /bin/sleep 60\n";
  }
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  const auto started = std::chrono::steady_clock::now();
  const auto [status, out] = run_binary("SHELL=" + shell + " QUARN_TEST_FAIL_MANIFEST=1");
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101) << out;
  EXPECT_LT(took, std::chrono::seconds(5)) << "start-up waited for the login shell's limit";
}
#endif

}  // namespace
