/*
 * Checks the rules for views that show outside sites: what they may load, where they may lie in
 * the window, which site records belong to a host, and how a download is named and placed. Most
 * tests run a table of literal values through one or two free functions. Only the download folder
 * test touches the disk, inside a temporary home that it fills step by step.
 */
#include "platform/outside_views.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <vector>

#include "support/temp_dir.h"

namespace quarn::platform {
namespace {

// A panel may load more than web addresses: about:blank, data: and blob: pass too, though
// web_address answers false for them. The scheme is compared whole and without regard to case, so
// "HTTP:" passes and "httpx:" does not.
TEST(OutsideViews, APanelGoesOnlyToTheWeb) {
  struct Case {
    const char* uri;
    bool web, panel;
  } cases[] = {
      {"https://judge.test/p/1", true, true},
      {"HTTP://judge.test/", true, true},
      {"quarn://localhost/index.html", false, false},
      {"notes://localhost/a.png", false, false},
      {"usernote://localhost/x.png", false, false},
      {"ipc://localhost/greet", false, false},
      {"file:///etc/passwd", false, false},
      {"about:blank", false, true},
      {"data:text/html,hi", false, true},
      {"blob:https://judge.test/1234", false, true},
      {"httpx://judge.test/", false, false},
      {"", false, false},
      {"/relative/path", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(web_address(c.uri), c.web);
    EXPECT_EQ(panel_may_load(c.uri), c.panel);
  }
}

// The position is held between minus and plus one window size, then the size is cut at the
// window's far edge. At x 1200 a width of 400 shrinks to 1280 - 1200 = 80. At x -100000 the panel
// moves to -1280 and may be 1280 + 1280 = 2560 wide. Negative positions are kept, since a panel
// may be scrolled partly out of sight.
TEST(OutsideViews, APanelStaysInsideItsWindow) {
  struct Case {
    const char* name;
    Rect asked;
    Rect placed;
  } cases[] = {
      {"inside", {10, 20, 300, 200}, {10, 20, 300, 200}},
      {"far too large", {0, 0, 100000, 100000}, {0, 0, 1280, 800}},
      {"past the right edge", {1200, 100, 400, 100}, {1200, 100, 80, 100}},
      {"starting outside", {5000, 5000, 10, 10}, {1280, 800, 0, 0}},
      {"scrolled partly out above", {10, -150, 300, 200}, {10, -150, 300, 200}},
      {"far out to the left and huge", {-100000, 0, 200000, 100}, {-1280, 0, 2560, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect r = clamp_to_window(c.asked, 1280, 800);
    // Compared as lists, so a failure prints all four numbers of both rectangles.
    EXPECT_EQ((std::vector<double>{r.x, r.y, r.width, r.height}),
              (std::vector<double>{c.placed.x, c.placed.y, c.placed.width, c.placed.height}));
  }
}

// A record covers its own host and the hosts below it, never the domain above it. The match has to
// begin at a dot: "code.test" is the tail of "leetcode.test" but a different site. An empty record
// or host matches nothing.
TEST(OutsideViews, ASiteOwnsTheRecordsOfItsHostAndOfTheDomainsItLiesIn) {
  struct Case {
    const char* record;
    const char* host;
    bool matches;
  } cases[] = {
      {"leetcode.test", "leetcode.test", true},
      {"leetcode.test", "www.leetcode.test", true},
      {"LeetCode.Test", "leetcode.test", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"www.leetcode.test", "leetcode.test", false},
      {"code.test", "leetcode.test", false},
      {"other.test", "leetcode.test", false},
      {"", "leetcode.test", false},
      {"leetcode.test", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.record) + " / " + c.host);
    EXPECT_EQ(site_record_matches(c.record, c.host), c.matches);
  }
}

// Slash and backslash both separate components, so a suggested name cannot lead out of the folder.
// Control characters are dropped and outer spaces trimmed. When nothing usable is left, as with
// "dir/" or "..", the name becomes "download".
TEST(OutsideViews, ADownloadIsNamedByItsLastPathComponent) {
  struct Case {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"thesis.pdf", "thesis.pdf"},
      {"../../.bashrc", ".bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\c.txt", "c.txt"},
      {"bad\nname\t.txt", "badname.txt"},
      {"  spaced.txt ", "spaced.txt"},
      {"", "download"},
      {"..", "download"},
      {"dir/", "download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suggested);
    EXPECT_EQ(download_file_name(c.suggested), c.name);
  }
}

// Counting starts at 2 and stops at the first gap, so a taken "(3)" does not keep "(2)" from being
// used. The number goes before the last extension only, and a leading dot does not start an
// extension: ".profile" becomes ".profile (2)".
TEST(OutsideViews, ATakenNameGetsTheFirstFreeNumber) {
  struct Case {
    const char* name;
    std::set<std::string> taken;
    const char* free;
  } cases[] = {
      {"thesis.pdf", {}, "thesis.pdf"},
      {"thesis.pdf", {"thesis.pdf"}, "thesis (2).pdf"},
      {"thesis.pdf", {"thesis.pdf", "thesis (2).pdf", "thesis (3).pdf"}, "thesis (4).pdf"},
      {"thesis.pdf", {"thesis.pdf", "thesis (3).pdf"}, "thesis (2).pdf"},
      {"integrity-a1.json", {"integrity-a1.json"}, "integrity-a1 (2).json"},
      {"README", {"README"}, "README (2)"},
      {".profile", {".profile"}, ".profile (2)"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (2).gz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The set stands in for the folder's contents, so no files are needed.
    EXPECT_EQ(free_file_name(c.name, [&](const std::string& n) { return c.taken.contains(n); }), c.free);
  }
}

TEST(OutsideViews, DownloadsGoToTheDownloadFolderThatExists) {
  test_support::TempDir home;
  const auto set = home.path() / "saved";
  std::filesystem::create_directories(set);
  EXPECT_EQ(download_folder(set, home.path()), set);
  // Not set, or set to a folder that is not there: the home's Downloads, else the home itself.
  EXPECT_EQ(download_folder({}, home.path()), home.path());
  // There is no Downloads folder yet, so the fallback goes all the way to the home. The folder is
  // created only after this check because it changes the answer.
  EXPECT_EQ(download_folder(home.path() / "gone", home.path()), home.path());
  std::filesystem::create_directories(home.path() / "Downloads");
  EXPECT_EQ(download_folder({}, home.path()), home.path() / "Downloads");
  // A path that exists but is a regular file counts as not set.
  std::ofstream(home.path() / "file") << "x";
  EXPECT_EQ(download_folder(home.path() / "file", home.path()), home.path() / "Downloads");
}

}  // namespace
}  // namespace quarn::platform
