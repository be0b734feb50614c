#include "app/path_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "core/process/run_with_timeout.h"
#include "support/child_test_support.h"
#include "support/files.h"

extern char** environ;

namespace quarn::shell {
namespace {

using namespace std::chrono_literals;

// A stand-in login shell: refuses any argv but ("-ilc", command), runs `body` (which may set PATH and
// print banners), and `eval "$2"` wherever the body says, so the real command line is what prints.
std::string fake_shell(const test_support::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string script = "#!/bin/sh\n[ $# -eq 2 ] && [ \"$1\" = -ilc ] || exit 97\n" + body + "\n";
  return test_support::write_file(dir.path() / name, script, true).string();
}

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

TEST(PathImport, ShellProgramAndArguments) {
  struct Case {
    const char* name;
    std::optional<std::string> shell_env;
    std::string program;
  };
  const Case cases[] = {
      {"unset", std::nullopt, "/bin/zsh"},
      {"not UTF-8", std::string("/bin/\xff\xfe"), "/bin/zsh"},
      {"encoded surrogate", std::string("/bin/\xed\xa0\x80sh"), "/bin/zsh"},
      {"empty is kept", std::string(), ""},
      {"set", std::string("/usr/bin/fish"), "/usr/bin/fish"},
      {"non-ASCII UTF-8", std::string("/opt/\xc3\xa9/bash"), "/opt/\xc3\xa9/bash"},
  };
  const PathMarkers markers{"<B>", "<E>"};
  for (const auto& c : cases) {
    const auto command = login_shell_command(c.shell_env, markers);
    EXPECT_EQ(command.program, c.program) << c.name;
    EXPECT_EQ(command.args, (std::vector<std::string>{"-ilc", "echo -n \"<B>${PATH}<E>\""})) << c.name;
  }
}

TEST(PathImport, MarkersDifferPerRun) {
  const PathMarkers a = fresh_markers();
  const PathMarkers b = fresh_markers();
  EXPECT_NE(a.begin, b.begin);
  EXPECT_NE(a.begin, a.end);
  EXPECT_EQ(a.begin.find_first_of("$`\\\"'"), std::string::npos) << "markers sit inside double quotes";
}

TEST(PathImport, TextBetweenTheMarkers) {
  const PathMarkers m{"<B>", "<E>"};
  struct Case {
    const char* name;
    std::string out;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"plain", "<B>/a:/b<E>", "/a:/b"},
      {"banners around", "hello\n<B>/a:/b<E>bye\n", "/a:/b"},
      {"ASCII white space trimmed", "<B> \t /a:/b \r\n<E>", "/a:/b"},
      {"Unicode white space trimmed", "<B>\u3000\u00a0/a:/b\u2028\u0085<E>", "/a:/b"},
      {"inner spaces kept", "<B>/a b:/c<E>", "/a b:/c"},
      {"invalid UTF-8 replaced",
       "<B>/a\xff"
       "b:/c\xe2\x82<E>",
       "/a\ufffd"
       "b:/c\ufffd"},
      {"end marker searched after begin", "<E><B>/a<E>", "/a"},
      {"no begin marker", "/a:/b<E>", std::nullopt},
      {"no end marker", "<B>/a:/b", std::nullopt},
      {"empty", "<B><E>", std::nullopt},
      {"only white space", "<B> \n\u3000 <E>", std::nullopt},
      {"inner newline", "<B>/a\n/b<E>", std::nullopt},
      {"inner NUL", std::string("<B>/a\0/b<E>", 11), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_output(bytes(c.out), m), c.path) << c.name;
}

TEST(PathImport, LoginShellPathFromFakeShells) {
  test_support::TempDir dir;
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"banners on both outputs",
       "echo 'Welcome to the machine'; echo 'rc warning' >&2; PATH=/opt/tool/bin:/usr/bin; eval \"$2\"; echo bye",
       "/opt/tool/bin:/usr/bin"},
      {"spaces, list and newline", "PATH='  /a/bin:/b/bin\n'; eval \"$2\"", "/a/bin:/b/bin"},
      {"invalid UTF-8", "PATH=$(printf '/a\\377b:/c'); eval \"$2\"",
       "/a\ufffd"
       "b:/c"},
      {"only white space", "PATH='   '; eval \"$2\"", std::nullopt},
      {"exit 1 after printing", "PATH=/a/bin; eval \"$2\"; exit 1", std::nullopt},
      {"embedded newline", "PATH='/a/bin\n/b/bin'; eval \"$2\"", std::nullopt},
      {"markers never printed", "echo -n /a/bin", std::nullopt},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string shell = fake_shell(dir, "shell" + std::to_string(n++), c.body);
    EXPECT_EQ(login_shell_path(shell, 10s), c.path) << c.name;
  }
}

TEST(PathImport, ShellsThatCannotAnswer) {
  test_support::TempDir dir;
  const std::string hanging = fake_shell(dir, "hanging", "PATH=/a/bin; /bin/sleep 60; eval \"$2\"");
  struct Case {
    const char* name;
    std::optional<std::string> shell_env;
  };
  const Case cases[] = {
      {"hangs past the limit", hanging},
      {"does not exist", std::string("/nonexistent/quarn-shell")},
      {"empty SHELL", std::string()},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(login_shell_path(c.shell_env, 300ms), std::nullopt) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
  }
}

// An rc file that is inside a tool holding a lock file when the limit passes (a version manager's
// rehash takes one and removes it in an exit trap): the probe must not leave the lock behind, or
// every later shell of the user's waits on it.
TEST(PathImport, ShellStoppedAtTheLimitRunsItsExitTraps) {
  test_support::TempDir dir;
  const std::string lock = (dir.path() / "rehash.lock").string();
  const auto locker = test_support::write_file(
      dir.path() / "rehash",
      "#!/bin/bash\ntrap \"/bin/rm -f '" + lock + "'\" EXIT\n: > '" + lock + "'\n/bin/sleep 60\n", true);
  const std::string shell = fake_shell(dir, "slow-rc", "PATH=/a/bin; " + locker.string() + "; eval \"$2\"");
  EXPECT_EQ(login_shell_path(shell, 1s), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST(PathImport, RealLoginShellAnswersAPath) {
  // A real interactive login shell, with whatever rc files this machine has and no terminal. The
  // limit is this machine's, not the program's: an rc file may wait out a lock another program left
  // (a version manager waits 60 s for its rehash lock before it gives up and goes on).
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  const auto path = login_shell_path(std::string("/bin/bash"), 90s);
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find('/'), std::string::npos) << *path;
}

using Env = std::map<std::string, std::string>;

Env parse_env(const std::string& text) {
  Env env;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    start = end + 1;
  }
  return env;
}

Env own_environment() {
  Env env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

// The environment a child started now sees, as a command's child would get it.
Env child_environment() {
  process::Command command;
  command.program = "/usr/bin/env";
  const auto ran = compile::run_with_timeout(command, 30s);
  if (!ran) return {};
  return parse_env(std::string(ran->stdout_bytes.begin(), ran->stdout_bytes.end()));
}

// Each test leaves no imported PATH behind for the next.
struct ForgetImport {
  ~ForgetImport() { process::publish_imported_path(std::nullopt); }
};

TEST(PathImport, ImportChangesOnlyTheChildrensPath) {
  test_support::TempDir dir;
  const std::string good = fake_shell(dir, "good", "PATH=/imported/bin:/usr/bin; export QUARN_LEAK=1; eval \"$2\"");
  const std::string failing = fake_shell(dir, "failing", "PATH=/imported/bin; eval \"$2\"; exit 1");
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  struct Case {
    const char* name;
    std::optional<std::string> shell_env;
    std::string path;
  };
  const Case cases[] = {
      {"from the login shell", good, "/imported/bin:/usr/bin"},
      {"kept when the shell fails", failing, old_path},
      {"kept when SHELL is unusable", std::string("/nonexistent/quarn-shell"), old_path},
  };
  for (const auto& c : cases) {
    const ForgetImport forget;
    const test_support::ScopedEnv shell("SHELL", c.shell_env);
    const Env before = own_environment();
    import_login_path();
    EXPECT_EQ(own_environment(), before) << c.name << ": this process's environment is never changed";
    Env expected = before;
    expected["PATH"] = c.path;
    EXPECT_EQ(child_environment(), expected) << c.name;
  }
}

// What a command started while the probe is still running gets, started the way each kind of child
// is: a bare program name looked up in PATH, plain (a compiler, a probe) or contained (a test run).
struct RaceRow {
  const char* name;
  bool contain;
};

class ProbeRace : public ::testing::TestWithParam<RaceRow> {};

TEST_P(ProbeRace, ChildStartedBeforeTheAnswerSeesTheImportedPath) {
  test_support::TempDir dir;
  const auto tools = dir.path() / "imported";
  std::filesystem::create_directories(tools);
  test_support::write_file(tools / "quarn-imported-tool", "#!/bin/sh\nprintf '%s' \"$PATH\"\n", true);
  const std::string imported = tools.string() + ":/usr/bin:/bin";
  // A slow rc file: the answer comes well after the command below has asked to start.
  const std::string slow = fake_shell(dir, "slow", "/bin/sleep 1; PATH='" + imported + "'; eval \"$2\"");
  const ForgetImport forget;
  const test_support::ScopedEnv shell("SHELL", slow);

  import_login_path_when_needed();
  process::Command command;
  command.program = "quarn-imported-tool";
  command.contain = GetParam().contain;
  const auto ran = compile::run_with_timeout(command, 30s);
  ASSERT_TRUE(ran.has_value()) << ran.error().text;
  EXPECT_TRUE(ran->status.success());
  EXPECT_EQ(std::string(ran->stdout_bytes.begin(), ran->stdout_bytes.end()), imported);
}

INSTANTIATE_TEST_SUITE_P(Table, ProbeRace, ::testing::Values(RaceRow{"plain", false}, RaceRow{"contained", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The shell starts when the first child needs the PATH, not while the window and the pages start, and
// only once; the children's wait counts from that start, so a child asking long after start-up still
// gets the imported PATH.
TEST(PathImport, ProbeRunsOnceWhenTheFirstChildNeedsIt) {
  test_support::TempDir dir;
  const auto runs = dir.path() / "runs";
  const std::string slow = fake_shell(
      dir, "slow", "echo run >> '" + runs.string() + "'; /bin/sleep 0.3; PATH=/imported/bin:/usr/bin; eval \"$2\"");
  const ForgetImport forget;
  const test_support::ScopedEnv shell("SHELL", slow);
  constexpr auto kLimit = 1s;

  import_login_path_when_needed(kLimit);
  std::this_thread::sleep_for(kLimit + kProbeEndMargin + 300ms);
  EXPECT_FALSE(std::filesystem::exists(runs)) << "no child has needed the PATH yet";
  EXPECT_EQ(child_environment()["PATH"], "/imported/bin:/usr/bin");
  EXPECT_EQ(child_environment()["PATH"], "/imported/bin:/usr/bin");
  EXPECT_EQ(test_support::read_file(runs), "run\n") << "the shell ran once";
}

TEST(PathImport, HangingProbeHoldsChildrenOnlyUntilItsLimit) {
  test_support::TempDir dir;
  const std::string hanging = fake_shell(dir, "hanging", "PATH=/imported/bin; /bin/sleep 60; eval \"$2\"");
  const std::string old_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const ForgetImport forget;
  const test_support::ScopedEnv shell("SHELL", hanging);
  constexpr auto kLimit = 2s;

  const auto started = std::chrono::steady_clock::now();
  import_login_path_when_needed(kLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit) << "the caller does not wait for the probe";
  // The shell sleeps for a minute; a child must start once the limit has passed, with the inherited PATH.
  EXPECT_EQ(child_environment()["PATH"], old_path);
  EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit + kProbeEndMargin + 10s);
}

}  // namespace
}  // namespace quarn::shell
