#include "app/path_import.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "support/child_test_support.h"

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

TEST(PathImport, RealLoginShellAnswersAPath) {
  // A real interactive login shell, with whatever rc files this machine has and no terminal.
  if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
  const auto path = login_shell_path(std::string("/bin/bash"), 20s);
  ASSERT_TRUE(path.has_value());
  EXPECT_NE(path->find('/'), std::string::npos) << *path;
}

std::map<std::string, std::string> environment_without_path() {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto eq = entry.find('=');
    if (entry.substr(0, eq) != "PATH") env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

TEST(PathImport, ImportChangesOnlyPath) {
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
    const test_support::ScopedEnv restore_path("PATH", old_path);
    const test_support::ScopedEnv shell("SHELL", c.shell_env);
    const auto before = environment_without_path();
    import_login_path();
    const char* now = std::getenv("PATH");
    EXPECT_EQ(now != nullptr ? std::string(now) : "", c.path) << c.name;
    EXPECT_EQ(environment_without_path(), before) << c.name;
  }
}

}  // namespace
}  // namespace quarn::shell
