// Hostile paths: every command stays inside the notes folder, whatever the pages send and whatever
// links lie in the folder. The fixture checks that the sibling "outside" is untouched after each test.
#include <random>

#include "notes/safe_fs.h"
#include "notes/usernote_scheme.h"
#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

// Every command that resolves a relative path, with `p` in each of its path arguments in turn.
std::vector<std::pair<std::string, Json>> path_calls(const std::string& p) {
  // Rename and duplicate appear twice because each has two path arguments. The other argument is
  // harmless ("src.md" is put there by SetUp), so a refusal can only come from `p`. A new command
  // that takes a path needs a row here, or the tests below do not cover it.
  return {
      {"un_read", {{"path", p}}},
      {"un_write", {{"path", p}, {"content", "x"}}},
      {"un_mkdir", {{"path", p}}},
      {"un_delete", {{"path", p}}},
      {"un_exists", {{"path", p}}},
      {"un_sidecar_read", {{"path", p}}},
      {"un_sidecar_write", {{"path", p}, {"json", "{}"}}},
      {"un_rename", {{"from", p}, {"to", "dest.md"}}},
      {"un_rename", {{"from", "src.md"}, {"to", p}}},
      {"un_duplicate", {{"from", p}, {"to", "dest.md"}}},
      {"un_duplicate", {{"from", "src.md"}, {"to", p}}},
  };
}

class Safety : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    put(notes() / "src.md", "source");
    put(notes() / "Sub" / "a.md", "inside a");
  }
  // Asks for the exact text "invalid path", so a command that merely fails with "not found" does
  // not pass. EXPECT lets the remaining commands run after a mismatch.
  void expect_refused(const std::string& p) {
    for (auto& [name, args] : path_calls(p))
      EXPECT_EQ(error_of(name, args), "invalid path") << name << " " << args.dump();
  }
};

TEST_F(Safety, DotDotSegmentsAreRefusedByEveryPathCommand) {
  // "a/../b.md" would still land inside once normalised, and a backslash is an ordinary name
  // character on Linux. Both are refused all the same: the segment itself is the reason, not where
  // it leads.
  for (const std::string p : {"../x.md", "a/../b.md", "..\\x.md", "Sub/../../outside/secret.md"}) expect_refused(p);
  // "dest.md" is the target in the rename and duplicate rows, so its absence shows that a refused
  // call left no partial result.
  EXPECT_FALSE(fs::exists(notes() / "dest.md"));
}

TEST_F(Safety, AnAbsolutePathIsReadAsRelative) {
  // The answer is "not found" because the leading slash is dropped and notes/etc/passwd does not
  // exist yet. The write below then creates exactly that file, parent folder included.
  EXPECT_EQ(error_of("un_read", {{"path", "/etc/passwd"}}), "not found");
  ASSERT_TRUE(run("un_write", {{"path", "/etc/passwd"}, {"content", "mine"}}));
  EXPECT_EQ(test_support::read_file(notes() / "etc" / "passwd"), "mine");
}

TEST_F(Safety, LinksToOutsideAreRefusedAlsoBelowThemAndWhenNothingExistsThere) {
  // The same folder as an absolute and as a relative link text, since the two are resolved from
  // different starting points.
  for (const fs::path& target : {fs::path(outside()), fs::path("../outside")}) {
    link("out", target);
    for (const std::string p : {"out", "out/x.md", "out/new/y.md", "out/secret.md"}) expect_refused(p);
    // fs::remove takes away the link and not its target, which frees the name for the next pass.
    fs::remove(notes() / "out");
  }
  EXPECT_FALSE(fs::exists(outside() / "new"));
}

TEST_F(Safety, LinksInsideKeepWorking) {
  // The third target climbs out of the notes folder and comes back into it. A link is judged by
  // where it ends, unlike a requested path, where ".." is refused outright.
  for (const fs::path& target : {fs::path("Sub"), notes() / "Sub", fs::path("../usernotes/Sub")}) {
    link("in", target);
    auto text = run("un_read", {{"path", "in/a.md"}});
    ASSERT_TRUE(text) << target << ": " << text.error();
    EXPECT_EQ(*text, "inside a");
    fs::remove(notes() / "in");
  }
  link("alias.md", "Sub/a.md");
  EXPECT_EQ(*run("un_read", {{"path", "alias.md"}}), "inside a");
  EXPECT_EQ(*run("un_exists", {{"path", "alias.md"}}), true);
}

TEST_F(Safety, AFolderLinkInsideServesEveryCommand) {
  for (const fs::path& target : {fs::path("Sub"), notes() / "Sub", fs::path("./Sub/"), fs::path("Sub/../Sub")}) {
    link("in", target);
    // The order matters, as each call works on what the earlier ones left: n.md gets a side file,
    // both become m.md, c.md is copied from it and deleted, and folder F becomes G and is deleted.
    const std::vector<std::pair<std::string, Json>> calls = {
        {"un_write", {{"path", "in/n.md"}, {"content", "n"}}},
        {"un_sidecar_write", {{"path", "in/n.md"}, {"json", "{\"s\":1}"}}},
        {"un_rename", {{"from", "in/n.md"}, {"to", "in/m.md"}}},
        {"un_duplicate", {{"from", "in/m.md"}, {"to", "in/c.md"}}},
        {"un_mkdir", {{"path", "in/F"}}},
        {"un_rename", {{"from", "in/F"}, {"to", "in/G"}}},
        {"un_delete", {{"path", "in/c.md"}}},
        {"un_delete", {{"path", "in/G"}}},
    };
    for (const auto& [name, args] : calls)
      EXPECT_EQ(error_of(name, args), "ok") << target << " " << name << " " << args.dump();
    EXPECT_EQ(*run("un_sidecar_read", {{"path", "in/m.md"}}), "{\"s\":1}") << target;
    // The side file has followed its note from n.md to m.md, and nothing of n.md or c.md remains.
    // Looking at the real folder "Sub" proves that the calls worked through the link instead of
    // replacing it.
    std::map<std::string, std::string> expected = {
        {"a.md", "inside a"}, {"m.md", "n"}, {"m.md.quarn.json", "{\"s\":1}"}};
    EXPECT_EQ(tree(notes() / "Sub"), expected) << target;
    // A delete that answers success has removed the note.
    ASSERT_EQ(error_of("un_delete", {{"path", "in/m.md"}}), "ok");
    // Deleting the note took its side file along. The folder is back to its starting state, which
    // the next target relies on.
    EXPECT_EQ(tree(notes() / "Sub"), (std::map<std::string, std::string>{{"a.md", "inside a"}})) << target;
    fs::remove(notes() / "in");
  }
}

TEST_F(Safety, ADanglingLinkToOutsideIsNeitherWrittenNorCopiedTo) {
  // The target does not exist, so a plain existence check would take the name for free, and a
  // write that followed the link would create the file outside.
  link("d.md", outside() / "n.md");
  EXPECT_EQ(error_of("un_write", {{"path", "d.md"}, {"content", "x"}}), "invalid path");
  EXPECT_EQ(error_of("un_duplicate", {{"from", "src.md"}, {"to", "d.md"}}), "invalid path");
  EXPECT_FALSE(fs::exists(outside() / "n.md"));
}

TEST_F(Safety, ADanglingLinkInsideIsReplacedNotFollowed) {
  link("d.md", "Sub/new.md");
  // The link is there but its target is not, and the answer goes by the target.
  EXPECT_EQ(*run("un_exists", {{"path", "d.md"}}), false);
  ASSERT_TRUE(run("un_write", {{"path", "d.md"}, {"content", "now a file"}}));
  EXPECT_FALSE(fs::is_symlink(notes() / "d.md"));
  EXPECT_FALSE(fs::exists(notes() / "Sub" / "new.md"));
  link("e.md", "Sub/none.md");
  ASSERT_TRUE(run("un_delete", {{"path", "e.md"}}));
  // is_symlink looks at the link itself. fs::exists would follow it and answer false even if the
  // dangling link were still in place.
  EXPECT_FALSE(fs::is_symlink(notes() / "e.md"));
}

TEST_F(Safety, ALinkLoopIsRefused) {
  // Each link names the other, so following them never ends. The refusal must also hold when the
  // loop is a parent folder, as in "l1/x.md".
  link("l1", "l2");
  link("l2", "l1");
  EXPECT_EQ(error_of("un_read", {{"path", "l1"}}), "invalid path");
  EXPECT_EQ(error_of("un_write", {{"path", "l1"}, {"content", "x"}}), "invalid path");
  EXPECT_EQ(error_of("un_write", {{"path", "l1/x.md"}, {"content", "x"}}), "invalid path");
}

TEST_F(Safety, AFolderThatCannotBeExaminedRefusesThePath) {
  // Root is not held back by permission bits, so the locked folder below would be readable and the
  // test would prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  put(notes() / "Locked" / "Inner" / "x.md", "x");
  // Without search permission on "Locked" nobody can tell whether "Inner" is a link. The answer is
  // the same for x.md, which exists, and y.md, which does not.
  fs::permissions(notes() / "Locked", fs::perms::none);
  EXPECT_EQ(error_of("un_read", {{"path", "Locked/Inner/x.md"}}), "invalid path");
  EXPECT_EQ(error_of("un_write", {{"path", "Locked/Inner/y.md"}, {"content", "y"}}), "invalid path");
  // The permissions come back so that the folder can be listed and removed again.
  fs::permissions(notes() / "Locked", fs::perms::owner_all);
}

TEST_F(Safety, ALinkedSideFileReadsAsAbsentIsReplacedAndRemovedItself) {
  put(notes() / "a.md", "note");
  link("a.md.quarn.json", outside() / "s.json");
  EXPECT_EQ(*run("un_sidecar_read", {{"path", "a.md"}}), nullptr);
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "a.md"}, {"json", "{\"mine\":1}"}}));
  EXPECT_FALSE(fs::is_symlink(notes() / "a.md.quarn.json"));
  EXPECT_EQ(test_support::read_file(notes() / "a.md.quarn.json"), "{\"mine\":1}");

  // The write above left a regular file here. The link is put back so that the delete meets a link
  // too.
  fs::remove(notes() / "a.md.quarn.json");
  link("a.md.quarn.json", outside() / "s.json");
  ASSERT_TRUE(run("un_delete", {{"path", "a.md"}}));
  EXPECT_FALSE(fs::exists(notes() / "a.md"));
  EXPECT_FALSE(fs::is_symlink(notes() / "a.md.quarn.json"));
}

TEST_F(Safety, ALinkedQuarnFolderIsNeverEntered) {
  fs::create_directories(outside() / "versions" / "a.md");
  // Laid out like a real version store for a.md with id 1. If the ".quarn" link were followed, the
  // list and the read would find something and answer with success.
  put(outside() / "versions" / "a.md" / "1.md", "old");
  // The test itself has just changed "outside", so the state that the fixture compares with is
  // taken again. Without this the check after the test would fail.
  before_ = tree(outside());
  put(notes() / "a.md", "note");
  link(".quarn", outside());
  EXPECT_EQ(error_of("un_snapshot", {{"path", "a.md"}, {"content", "v"}}), "invalid path");
  EXPECT_EQ(error_of("un_versions", {{"path", "a.md"}}), "invalid path");
  EXPECT_EQ(error_of("un_version_read", {{"path", "a.md"}, {"id", "1"}}), "invalid path");
  EXPECT_EQ(error_of("un_save_asset", {{"name", "x.png"}, {"bytes", {1, 2}}}), "invalid path");
  // Deleting the note still works, although nothing may be stored under the linked ".quarn".
  ASSERT_TRUE(run("un_delete", {{"path", "a.md"}}));
  EXPECT_FALSE(fs::exists(notes() / "a.md"));

  put(outside() / "assets" / "x.png", "png");
  before_ = tree(outside());
  // x.png does exist behind the link, so a 404 here means the link was not followed and not that
  // the file is missing.
  platform::SchemeRequest request{"GET", "usernote://localhost/assets/x.png", "/assets/x.png", {}, {}, &app_, true};
  EXPECT_EQ(notes::usernote_response(app_, request).status, 404);
}

TEST_F(Safety, ALinkedExportsFolderIsRefused) {
  link("_exports", outside());
  EXPECT_EQ(error_of("un_export", {{"name", "x.md"}, {"content", "c"}}), "invalid path");
}

TEST_F(Safety, NulInAPathIsRefusedBeforeTheFolderIsTouched) {
  // The lengths are given because a string built from the bare literal would end at the NUL:
  // "a\0.md" would become "a", an ordinary valid name.
  const std::string nul_names[] = {std::string("a\0.md", 5), std::string("..\0/x.md", 8)};
  for (const std::string& p : nul_names) {
    expect_refused(p);
    EXPECT_EQ(error_of("un_snapshot", {{"path", p}, {"content", "c"}}), "invalid path");
    EXPECT_EQ(error_of("un_versions", {{"path", p}}), "invalid path");
    EXPECT_EQ(error_of("un_version_read", {{"path", p}, {"id", "1"}}), "invalid path");
  }
  // No system call at all: a fresh data directory stays empty.
  test_support::TempDir fresh("quarn-notes-nul");
  // A separate app whose data folder has not been created. The usual fixture cannot show this, as
  // its notes folder already holds files.
  testing::FakeApp app(fresh.path() / "data");
  EXPECT_EQ(testing::call(app, table_, "un_write", {{"path", nul_names[0]}, {"content", "c"}}).error(), "invalid path");
  EXPECT_FALSE(fs::exists(fresh.path() / "data"));
}

TEST_F(Safety, NameLengthsKeepTheSystemsText) {
  // One byte more than the 255 that Linux allows for a name. As a parent folder it gives the
  // system's own text, as the last segment the command's own message.
  const std::string too_long(256, 'n');
  EXPECT_EQ(error_of("un_write", {{"path", too_long + "/x.md"}, {"content", "x"}}), "File name too long (os error 36)");
  EXPECT_EQ(error_of("un_write", {{"path", too_long}, {"content", "x"}}), "the name is too long");
  // The longest name that leaves room for the side file: 244 + 11 for ".quarn.json" = 255.
  const std::string longest(244, 'n');
  ASSERT_EQ(error_of("un_write", {{"path", longest}, {"content", "x"}}), "ok");
  EXPECT_EQ(test_support::read_file(notes() / longest), "x");
  EXPECT_EQ(error_of("un_sidecar_write", {{"path", longest}, {"json", "{}"}}), "ok");
  for (const auto& e : fs::directory_iterator(notes()))
    EXPECT_FALSE(e.path().filename().string().starts_with(".~")) << "temporary file left: " << e.path();
}

// Swaps notes/Sub for a link to outside the first time the walk is about to open "Sub".
fs::path swap_folder;
fs::path swap_target;
// Stands in for another process that changes the folder in the middle of a command. Clearing
// swap_folder disarms the hook after one swap and also tells the test that it ran.
void swap_hook(const std::string& name) {
  if (name != "Sub" || swap_folder.empty()) return;
  fs::rename(swap_folder / "Sub", swap_folder / "Sub.moved");
  fs::create_symlink(swap_target, swap_folder / "Sub");
  swap_folder.clear();
}

TEST_F(Safety, AFolderSwappedForALinkBetweenCheckAndUseIsNeverFollowed) {
  // The same name as the note inside but with other text, so a command that followed the swapped
  // link would find a file and succeed.
  put(outside() / "a.md", "outside a");
  before_ = tree(outside());
  const std::vector<std::pair<std::string, Json>> calls = {
      {"un_write", {{"path", "Sub/a.md"}, {"content", "x"}}},
      {"un_read", {{"path", "Sub/a.md"}}},
      {"un_delete", {{"path", "Sub/a.md"}}},
      {"un_sidecar_write", {{"path", "Sub/a.md"}, {"json", "{}"}}},
  };
  usernotes::fsx::set_step_hook(swap_hook);
  for (const auto& [name, args] : calls) {
    // Armed anew for each command, because the hook disarms itself. The hook runs inside error_of,
    // so both paths must be set before it.
    swap_folder = notes();
    swap_target = outside();
    EXPECT_EQ(error_of(name, args), "invalid path") << name;
    EXPECT_TRUE(swap_folder.empty()) << name << ": the hook did not run";
    // Undoes the swap: the link goes first, which frees the name for the real folder.
    fs::remove(notes() / "Sub");
    fs::rename(notes() / "Sub.moved", notes() / "Sub");
  }
  // The hook is global to the file layer, so leaving it set would carry it into later tests.
  usernotes::fsx::set_step_hook(nullptr);
  EXPECT_EQ(test_support::read_file(notes() / "Sub" / "a.md"), "inside a");
}

TEST_F(Safety, GeneratedPathsResolveInsideOrFail) {
  link("in", "Sub");
  link("inabs", notes() / "Sub");
  link("out", outside());
  link("outrel", "../outside/deep");
  link("dang", outside() / "none");
  link("danin", "Sub/none");
  link("loop1", "loop2");
  link("loop2", "loop1");
  // "up" leads back to the notes folder and stays inside, while "upup" leads to its parent and is
  // outside. Such links are reached only through "Sub" or a link to it.
  link("Sub/up", "..");
  link("Sub/upup", "../..");
  const std::vector<std::string> pieces = {"Sub", "a.md", "in",   "inabs", "out", "outrel", "dang", "danin", "loop1",
                                           "up",  "upup", "x.md", "deep",  ".",   "",       "new",  "n.md"};
  // A fixed seed gives the same paths in each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  const fs::path inside = fs::canonical(notes());
  int resolved = 0;
  for (int i = 0; i < 10000; ++i) {
    std::string p;
    const int n = 1 + static_cast<int>(random() % 5);
    // Joins one to five pieces. "in", "up", "x.md" gives "in/up/x.md", which ends at x.md in the
    // notes folder; an empty piece gives a leading, double or trailing slash.
    for (int k = 0; k < n; ++k) p += (k ? "/" : "") + pieces[random() % pieces.size()];
    auto answer = usernotes::resolve(app_, p);
    if (!answer) continue;
    ++resolved;
    // weakly_canonical follows links in the part that exists and only tidies the rest, so paths to
    // files not yet made can be judged too. A result outside starts with ".." relative to
    // `inside`.
    const fs::path canonical = fs::weakly_canonical(*answer);
    const auto rel = canonical.lexically_relative(inside);
    EXPECT_TRUE(!rel.empty() && *rel.begin() != "..") << p << " -> " << canonical;
    // Some resolved paths are also written, so later paths meet a changed folder. The result is
    // ignored, as a write may rightly fail, for instance on a folder.
    if (i % 10 == 0) (void)run("un_write", {{"path", p}, {"content", "generated"}});
  }
  // Guards against a resolve that refuses everything, which would pass the loop without checking
  // anything.
  EXPECT_GT(resolved, 1000);
}

TEST_F(Safety, OnlyTheAppsOwnPagesAreServed) {
  ASSERT_TRUE(run("un_save_asset", {{"name", "x.png"}, {"bytes", {1, 2, 3}}}));
  // The stored name is read from the folder instead of being assumed to be "x.png".
  const std::string file = fs::directory_iterator(notes() / ".quarn" / "assets")->path().filename().string();
  platform::SchemeRequest request{"GET", "", "/assets/" + file, {}, {}, &app_, true};
  EXPECT_EQ(notes::usernote_response(app_, request).status, 200);
  request.app_page = false;
  EXPECT_EQ(notes::usernote_response(app_, request).status, 404);

  put(notes() / ".quarn" / "assets" / "x.png", "png bytes");
  // "%00" decodes to a NUL, and a C string would end there and name the existing x.png. The
  // request must fail and not serve that file under an ".svg" ending.
  request = {"GET", "", "/assets/x.png%00.svg", {}, {}, &app_, true};
  const auto answer = notes::usernote_response(app_, request);
  EXPECT_EQ(answer.status, 404);
  EXPECT_TRUE(answer.body.empty());
}

}  // namespace
}  // namespace quarn::notes_test
