// A writer killed at random moments: every answered snapshot is kept whole, no version, note or side
// file ever holds part of a text, and the folder takes the next write and snapshot.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "notes/usernotes.h"
#include "notes_fixture.h"
#include "support/child_test_support.h"

namespace quarn::notes_test {
namespace {

// Only the data directory is used by the module functions; the child must not start threads.
class DirApp : public platform::App {
 public:
  explicit DirApp(fs::path dir) : dir_(std::move(dir)) {}
  std::expected<fs::path, std::string> app_data_dir() const override { return dir_; }
  std::expected<void, std::string> emit(std::string_view, const Json&) override { return {}; }
  std::expected<std::uint64_t, std::string> listen(std::string_view, std::string_view) override { return 0; }
  void unlisten(std::string_view, std::uint64_t) override {}
  platform::Window* window(std::string_view) override { return nullptr; }
  std::expected<void, std::string> open_url(std::string_view) override { return {}; }
  platform::StateRegistry& state() override { return state_; }
  platform::Runtime& runtime() override { std::abort(); }

 private:
  fs::path dir_;
  platform::StateRegistry state_;
};

constexpr int kTrials = 200;
constexpr int kRounds = 40;  // per child: fewer than the 50 kept versions

// "<kind><i>\n" and then a fill that differs from text to text.
std::string sent(char kind, int i, std::size_t size) {
  std::string head = std::string(1, kind) + std::to_string(i) + "\n";
  std::string text = head + std::string(size - head.size(), static_cast<char>('a' + i % 26));
  return text;
}

// Which sent text a file holds, or -1 when it is not one of them whole.
int which(char kind, const std::string& text, std::size_t size) {
  if (text.size() != size || text.empty() || text[0] != kind) return -1;
  const int i = std::atoi(text.c_str() + 1);
  return text == sent(kind, i, size) ? i : -1;
}

constexpr std::size_t kVersionSize = 8u << 20;
constexpr std::size_t kNoteSize = 64u << 10;
constexpr std::size_t kSideSize = 4u << 10;

[[noreturn]] void writer(const fs::path& data, int report) {
  DirApp app(data);
  auto say = [report](char kind, int i) {
    const std::string line = std::string(1, kind) + std::to_string(i) + "\n";
    (void)!::write(report, line.data(), line.size());
  };
  // The note is written before its snapshot, as the notes page does: creating a note drops versions
  // that an earlier note at its path left, so a snapshot taken before the note exists would go.
  for (int i = 0; i < kRounds; ++i) {
    if (usernotes::write(app, "n.md", sent('N', i, kNoteSize))) say('N', i);
    if (usernotes::snapshot(app, "n.md", sent('V', i, kVersionSize))) say('V', i);
    if (usernotes::sidecar_write(app, "n.md", sent('S', i, kSideSize))) say('S', i);
  }
  ::_exit(0);
}

TEST(CrashSafety, AKilledWriterLeavesOnlyWholeTexts) {
  test_support::TempDir base("quarn-notes-crash");
  std::mt19937 random(4242);
  int killed_mid_run = 0;
  for (int trial = 0; trial < kTrials; ++trial) {
    const fs::path data = base.path() / std::to_string(trial);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      writer(data, pipe_fds[1]);
    }
    ::close(pipe_fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 120'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++killed_mid_run;
    std::set<int> answered_versions;
    std::istringstream lines(test_support::read_all(pipe_fds[0]));
    for (std::string line; std::getline(lines, line);)
      if (line[0] == 'V') answered_versions.insert(std::atoi(line.c_str() + 1));

    DirApp app(data);
    auto listed = usernotes::versions(app, "n.md");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_LT(listed->size(), 50u);
    std::set<int> kept;
    for (const Json& v : *listed) {
      auto text = usernotes::version_read(app, "n.md", v["id"].get<std::string>());
      ASSERT_TRUE(text) << text.error();
      const int i = which('V', text->get<std::string>(), kVersionSize);
      EXPECT_GE(i, 0) << "trial " << trial << ": version " << v["id"] << " is not a whole sent text";
      kept.insert(i);
    }
    for (int i : answered_versions) EXPECT_TRUE(kept.contains(i)) << "trial " << trial << ": answered version " << i;

    const fs::path note = data / "usernotes" / "n.md";
    if (fs::exists(note)) {
      EXPECT_GE(which('N', test_support::read_file(note), kNoteSize), 0) << "trial " << trial << ": the note";
    }
    const fs::path side = data / "usernotes" / "n.md.quarn.json";
    if (fs::exists(side)) {
      EXPECT_GE(which('S', test_support::read_file(side), kSideSize), 0) << "trial " << trial << ": the side file";
    }

    if (fs::exists(data / "usernotes")) {
      EXPECT_TRUE(usernotes::write(app, "n.md", "after")) << "trial " << trial;
      EXPECT_TRUE(usernotes::snapshot(app, "n.md", "after")) << "trial " << trial;
      EXPECT_EQ(usernotes::versions(app, "n.md")->front()["size"], 5);
    }
    fs::remove_all(data);
    if (HasFailure()) break;
  }
  EXPECT_GT(killed_mid_run, kTrials / 2) << "the kills should land while the writer runs";
}

}  // namespace
}  // namespace quarn::notes_test
