/*
 * Checks how a list of processes becomes a set of flagged category and name pairs. Name
 * normalising, rule matching, loading an override from the store and reading the process folder
 * are tested one by one; the last test joins them and has scan_flagged find a real program in the
 * live table. Rule loading builds on the integrity fixture for its store, while the folder tests
 * lay out a process table of their own in a temporary directory and hand its path to proc_source.
 */
#include "integrity/rules.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "core/store/meta.h"
#include "integrity_fixture.h"

namespace quarn::integrity {
namespace {

TEST(ProcessNames, Normalising) {
  // The rows fit one order of steps: strip every trailing .exe, then every trailing .EXE, then
  // lower the case. So a.EXE.exe loses both and becomes a, but a.exe.EXE loses just the last one,
  // as the first pass is already over. Chrome.Exe matches neither spelling and keeps its ending.
  const struct {
    std::string raw;
    std::string normalised;
  } rows[] = {
      {"Chrome.exe", "chrome"},
      {"chrome", "chrome"},
      {"Chrome.Exe", "chrome.exe"},
      {"OBS64.EXE", "obs64"},
      {"LM Studio", "lm studio"},
      {"x.exe.exe", "x"},
      {"a.EXE.exe", "a"},
      {"a.exe.EXE", "a.exe"},
      {"ÉDGE", "édge"},
      {"\xff"
       "chrome",
       "\xEF\xBF\xBD"
       "chrome"},
      {"İ", "i\xCC\x87"},
  };
  // Lowering can change the length: İ grows from two bytes to three. A byte that is not UTF-8
  // becomes the replacement character, and its literal is split because the c of chrome would
  // otherwise be read as another hex digit.
  for (const auto& row : rows) EXPECT_EQ(normalise_name(row.raw), row.normalised) << row.raw;
}

FlaggedSet flag(std::vector<ProcessInfo> processes, const std::vector<ProcessRule>& rules = builtin_rules()) {
  return flagged_processes(processes, rules);
}

TEST(ProcessRules, BuiltInMatching) {
  const struct {
    // The set holds the normalised name, not the raw one. quarn-helper-chrome contains chrome just
    // as vmware-chrome does, yet it must stay unflagged.
    const char* name;
    FlaggedSet expected;
  } rows[] = {
      {"Chrome.exe", {{"browser", "chrome"}}},
      {"Chrome.Exe", {{"browser", "chrome.exe"}}},
      {"OBS64.EXE", {{"screen-recording", "obs64"}}},
      {"LM Studio", {{"ai-assistant", "lm studio"}}},
      {"msedgewebview2", {}},
      {"quarn-helper-chrome", {}},
      {"vmware-chrome", {{"browser", "vmware-chrome"}}},  // the first matching rule decides
      {"bash", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(flag({{row.name, ""}}), row.expected) << row.name;
  // Ten processes with the same name collapse into one entry, so the result does not change with
  // the number of helper processes.
  EXPECT_EQ(flag(std::vector<ProcessInfo>(10, {"chrome", "/usr/bin/chrome"})), (FlaggedSet{{"browser", "chrome"}}));
}

TEST(ProcessRules, OverrideRulesAndTheirPaths) {
  // A rule may be an object or a list. In the list form the category comes first and the paths
  // fourth, and unknown keys such as extra are ignored.
  auto rules = parse_rules(R"([{"category":"custom","exact":["tool"]},["paths-only",[],[],["/snap/"]],
                               {"category":"loud","substrings":["LOUD"],"extra":1}])");
  ASSERT_TRUE(rules) << rules.error();
  EXPECT_EQ(flag({{"tool", ""}, {"toolbox", ""}}, *rules), (FlaggedSet{{"custom", "tool"}}));
  // The path is lowered before matching, so /SNAP/ meets the rule's /snap/.
  EXPECT_EQ(flag({{"x", "/SNAP/x/bin"}, {"y", ""}}, *rules), (FlaggedSet{{"paths-only", "x"}}));
  // Rule text is not lowered: LOUD is sought in the normalised name loud and never found. chrome
  // goes unflagged because the given rules replace the built-in ones.
  EXPECT_EQ(flag({{"LOUD", ""}, {"chrome", ""}}, *rules), FlaggedSet{});
}

class RuleLoading : public IntegrityFixture {
 protected:
  // Returns the rules together with what loading printed to stderr. Without a text the store is
  // left as it is. Capturing starts after the write, so the output belongs to the load alone, and
  // the store lock is held throughout.
  std::pair<std::vector<ProcessRule>, std::string> load(const std::optional<std::string>& override_text) {
    auto held = db_->conn.lock();
    EXPECT_TRUE(held);
    if (override_text) {
      EXPECT_TRUE(store::meta_set((*held)->get(), kRulesKey, *override_text));
    }
    ::testing::internal::CaptureStderr();
    Rules rules = load_rules((*held)->get());
    return {*rules, ::testing::internal::GetCapturedStderr()};
  }
};

TEST_F(RuleLoading, AnUnreadableOverrideIsReportedAtEveryLoadAndTheBuiltInsApply) {
  const struct {
    const char* text;
    const char* reason;
  } rows[] = {
      {"not json", "parse error"},
      {R"({"category":"x"})", "not a list"},
      {R"([{"substrings":["a"]}])", "missing field `category`"},
      {R"([{"category":"a","category":"b"}])", "duplicate field `category`"},
      {R"([{"category":"a","substrings":[1]}])", "not text"},
      {R"([["a",[],[],[],[]]])", "more than four"},
  };
  for (const auto& row : rows) {
    // Loaded twice because the report must come each time, not just at the first load.
    for (int time = 0; time < 2; ++time) {
      auto [rules, err] = load(row.text);
      EXPECT_EQ(rules.size(), 6u) << row.text;
      EXPECT_TRUE(err.starts_with("[integrity] bad integrity:process_rules override (")) << err;
      EXPECT_NE(err.find(row.reason), std::string::npos) << err;
      EXPECT_TRUE(err.ends_with("); using built-in rules\n")) << err;
    }
  }
  // An empty list counts as no override: the six built-in rules apply and nothing is reported.
  auto [empty, quiet] = load("[]");
  EXPECT_EQ(empty.size(), 6u);
  EXPECT_EQ(quiet, "");
  // The category alone makes a valid rule, and a single such rule replaces all six built-in ones.
  auto [custom, fine] = load(R"([{"category":"only"}])");
  ASSERT_EQ(custom.size(), 1u);
  EXPECT_EQ(custom[0].category, "only");
  EXPECT_EQ(fine, "");
}

TEST_F(RuleLoading, NoOverrideMeansTheBuiltIns) {
  auto [rules, err] = load(std::nullopt);
  ASSERT_EQ(rules.size(), 6u);
  // Position matters, since the first matching rule decides the category.
  EXPECT_EQ(rules[0].category, "browser");
  EXPECT_EQ(rules[5].category, "virtualization");
  EXPECT_EQ(err, "");
}

class ProcFolder : public ::testing::Test {
 protected:
  // Leaving out the name writes no status file, and leaving out exe makes no link. The link's
  // target need not exist, as creating a symlink does not check it.
  void process(const std::string& pid, const std::optional<std::string>& name, const std::optional<std::string>& exe) {
    std::filesystem::create_directories(dir_ / pid);
    if (name) std::ofstream(dir_ / pid / "status") << "Name:\t" << *name << "\nUmask:\t0022\nState:\tS (sleeping)\n";
    if (exe) std::filesystem::create_symlink(*exe, dir_ / pid / "exe");
  }
  test_support::TempDir dir_{"quarn-proc"};
};

TEST_F(ProcFolder, NamesPathsAndProcessesThatAreGone) {
  process("10", "chrome", "/opt/google/chrome/chrome");
  process("11", "chatgpt-desktop", "/usr/bin/chatgpt-desktop-app");  // cut at 15 bytes by the kernel
  process("12", "abcdefghijklmno", "/usr/bin/other");                // 15 bytes, file name unrelated
  process("13", std::nullopt, std::nullopt);                         // exited while listed
  process("14", "firefox", std::nullopt);                            // another user's: no exe link
  process("15", "chatgpt-desktop", "/usr/bin/chatgpt-desktop-beta (deleted)");
  std::filesystem::create_directories(dir_ / "self");
  std::ofstream(dir_ / "self" / "status") << "Name:\tbogus\n";
  // chatgpt-desktop is exactly 15 bytes, so the file name behind the exe link replaces it when it
  // begins with those bytes; other does not, so abcdefghijklmno stays. The " (deleted)" mark is
  // dropped from the name but kept in the path. The self folder is no number and is passed over.
  auto listed = proc_source(dir_.path())();
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, std::string> got;
  for (const auto& p : *listed) got[p.name] = p.path;
  EXPECT_EQ(got,
            (std::map<std::string, std::string>{{"chrome", "/opt/google/chrome/chrome"},
                                                {"chatgpt-desktop-app", "/usr/bin/chatgpt-desktop-app"},
                                                {"abcdefghijklmno", "/usr/bin/other"},
                                                {"chatgpt-desktop-beta", "/usr/bin/chatgpt-desktop-beta (deleted)"},
                                                {"firefox", ""}}))
      << listed->size();
  // The map would merge processes of equal name, so the count is checked on the list itself. Of
  // the six numbered folders the one without a status file is missing.
  EXPECT_EQ(listed->size(), 5u);
}

TEST_F(ProcFolder, AnUnreadableProcessTableIsAnErrorNotAnEmptyMachine) {
  platform::Runtime runtime(1, 1);
  auto rules = std::make_shared<const std::vector<ProcessRule>>(builtin_rules());
  auto missing = scan_flagged(runtime, rules, proc_source(dir_ / "absent"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // An exception thrown by the source has to come back as an error value too, with its text kept.
  auto threw = scan_flagged(runtime, rules, []() -> std::expected<std::vector<ProcessInfo>, std::string> {
    throw std::runtime_error("boom");
  });
  ASSERT_FALSE(threw);
  EXPECT_EQ(threw.error(), "scan task failed: boom");
  EXPECT_EQ(scan_failed_text("boom"), "[integrity] process scan failed: boom");
}

// The live process table, with a program of ours under a flagged name.
TEST_F(ProcFolder, TheRealScanFindsAFlaggedProgram) {
  const auto copy = dir_ / "chatgpt-helper";
  std::filesystem::copy_file("/bin/sleep", copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(copy.c_str(), "chatgpt-helper", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  platform::Runtime runtime(1, 1);
  auto rules = std::make_shared<const std::vector<ProcessRule>>(builtin_rules());
  std::expected<FlaggedSet, std::string> found;
  // Up to 100 tries of 20 ms give the child at least two seconds, well within the 30 it sleeps.
  for (int attempt = 0; attempt < 100; ++attempt) {  // until the exec has replaced the forked image
    found = scan_flagged(runtime, rules, proc_source());
    if (found && found->contains({"ai-assistant", "chatgpt-helper"})) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Checked after the child is killed and reaped, so a failure here leaves no process behind.
  ASSERT_TRUE(found) << found.error();
  EXPECT_TRUE(found->contains({"ai-assistant", "chatgpt-helper"}));
}

}  // namespace
}  // namespace quarn::integrity
