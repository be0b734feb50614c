#include <gtest/gtest.h>

#include <sys/wait.h>
#include <array>
#include <cstdio>
#include <string>

namespace {

#ifdef QUARN_AUTOMATION
// The test build can make the manifest builder fail; the program must then say so in one line and
// exit with status 101, before any window or store exists.
TEST(Startup, ManifestFailureExitsWith101) {
  const std::string cmd = std::string("env SHELL=/nonexistent/shell QUARN_TEST_FAIL_MANIFEST=1 XDG_DATA_HOME=") +
                          ::testing::TempDir() + "/startup-101 " + QUARN_BINARY + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  const int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(out, "[shell] the generated application context panicked during creation\n");
}
#endif

}  // namespace
