// Resolving relative paths, versions keys, side-file paths and the listing walk.
#include <sys/stat.h>

#include <format>
#include <map>

#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Paths = NotesTest;

TEST_F(Paths, RelativePathsResolveToTheSameJoinedPath) {
  struct Row {
    std::string given;
    fs::path expected;
  };
  // Blank and slash-only texts stand for the notes folder itself. Backslashes separate like
  // slashes, and trimming covers the ideographic space U+3000, not just ASCII blanks.
  const std::vector<Row> rows = {
      {"", notes()},
      {"   ", notes()},
      {"/", notes()},
      {".", notes()},
      {"./", notes()},
      {"a//b/./c.md", notes() / "a" / "b" / "c.md"},
      {"a\\b\\c.md", notes() / "a" / "b" / "c.md"},
      {" a/b.md\u3000", notes() / "a" / "b.md"},
  };
  for (const Row& row : rows) {
    auto answer = usernotes::resolve(app_, row.given);
    ASSERT_TRUE(answer) << row.given << ": " << answer.error();
    // Paths compare element by element and a trailing slash adds an empty element, so the answer
    // for "./" must carry none.
    EXPECT_EQ(*answer, row.expected) << row.given;
  }
}

TEST_F(Paths, ALinkInsideKeepsItsNameInTheAnswer) {
  fs::create_directories(notes() / "Sub");
  link("in", "Sub");
  // The answer is the joined path, not the link's target, and x.md need not exist for it to be
  // given.
  EXPECT_EQ(*usernotes::resolve(app_, "in/x.md"), notes() / "in" / "x.md");
}

TEST_F(Paths, AFreshDataDirectoryGetsItsNotesFolderFromTheFirstCommand) {
  test_support::TempDir fresh("quarn-notes-fresh");
  // Neither "a" nor "b" exists yet, so the command has to create the parents as well as the notes
  // folder.
  testing::FakeApp app(fresh.path() / "a" / "b");
  ASSERT_TRUE(testing::call(app, table_, "un_list"));
  EXPECT_TRUE(fs::is_directory(fresh.path() / "a" / "b" / "usernotes"));
}

// The app's own error text is passed on behind a fixed prefix.
TEST_F(Paths, WithoutADataDirectoryEveryCommandSaysSo) {
  struct NoDir : testing::FakeApp {
    std::expected<fs::path, std::string> app_data_dir() const override { return std::unexpected(std::string("gone")); }
  } app;
  EXPECT_EQ(testing::call(app, table_, "un_read", {{"path", "a.md"}}).error(), "app data dir unavailable: gone");
}

TEST(VersionsKey, TheLegacyKeyMapsPathTextsAsPassed) {
  struct Row {
    std::string path;
    std::string key;
  };
  // Each separator becomes two underscores and other unsuitable characters become one each, so an
  // emoji of four bytes gives a single "_". The text is not normalised: "./" stays in the key.
  // Different paths can share a key, as "a:b" and "a?b" both give "a_b".
  const std::vector<Row> rows = {
      {"Work/plan.md", "Work__plan.md"},
      {"a\\b.md", "a__b.md"},
      {"Q&A notes?.md", "Q_A notes_.md"},
      {"Café/Résumé.md", "Café__Résumé.md"},
      {"./plan.md", ".__plan.md"},
      {"x²½Ⅻ.md", "x²½Ⅻ.md"},
      {"a:b", "a_b"},
      {"emoji😀", "emoji_"},
      {"bad\xff.md", "bad_.md"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(usernotes::legacy_versions_key(row.path).value_or("<refused>"), row.key) << row.path;
  for (const std::string refused : {"", ".", ".."})
    EXPECT_EQ(usernotes::legacy_versions_key(refused).error(), "invalid path") << refused;
}

// The stored names of histories: later builds must find them again, so the mapping is pinned here.
TEST(VersionsKey, IsOneToOneAndAlwaysFitsAFileName) {
  struct Row {
    std::string path;
    std::string key;
  };
  // The path is normalised first, so four spellings of Work/plan.md share one history. Then "/",
  // "_" and "%" are escaped. Escaping the percent sign keeps the mapping one-to-one: a note named
  // "Work%2Fplan.md" becomes "Work%252Fplan.md" and cannot meet the key of Work/plan.md. "../x" is
  // accepted because its key is one plain file name.
  const std::vector<Row> rows = {
      {"plan.md", "plan.md"},
      {"Work/plan.md", "Work%2Fplan.md"},
      {"Work\\plan.md", "Work%2Fplan.md"},
      {"./Work//plan.md ", "Work%2Fplan.md"},
      {"a__b.md", "a%5F%5Fb.md"},
      {"Café/Résumé.md", "Café%2FRésumé.md"},
      {"📝 plan.md", "%F0%9F%93%9D plan.md"},
      {"100%.md", "100%25.md"},
      {"../x", "..%2Fx"},
  };
  for (const Row& row : rows) EXPECT_EQ(usernotes::versions_key(row.path).value_or("<refused>"), row.key) << row.path;
  for (const std::string refused : {"", ".", "..", "/", " ./ "})
    EXPECT_EQ(usernotes::versions_key(refused).error(), "invalid path") << refused;

  // The two paths are equal for their first 300 bytes. Since a long key keeps only a leading part
  // of the path, what follows that part has to tell them apart.
  const std::string a = std::string(300, 'x') + "a.md";
  const std::string b = std::string(300, 'x') + "b.md";
  const std::string key = *usernotes::versions_key(a);
  EXPECT_LE(key.size(), 255u);
  EXPECT_TRUE(key.starts_with(std::string(189, 'x'))) << key;
  EXPECT_NE(key, *usernotes::versions_key(b));
  // Escapes are never cut in half.
  const std::string escaped = *usernotes::versions_key(std::string(300, '_'));
  // Each underscore takes three bytes as "%5F", so 63 whole escapes fill 189 bytes and the "%~"
  // mark follows at index 189. The mark cannot be mistaken for an escape, as "~" is no hex digit.
  EXPECT_EQ(escaped.find("%~"), 189u) << escaped;
}

// The suffix is added after the existing extension instead of replacing it, so notes that differ
// only in extension have separate side files.
TEST(SideFile, IsTheNotePathWithTheSuffix) {
  EXPECT_EQ(usernotes::sidecar_of("/n/plan.md"), fs::path("/n/plan.md.quarn.json"));
  EXPECT_EQ(usernotes::sidecar_of("/n/board.canvas"), fs::path("/n/board.canvas.quarn.json"));
}

TEST(Secs, DropsFractionsAndTimesBeforeTheEpoch) {
  using namespace std::chrono;
  EXPECT_EQ(usernotes::secs(std::nullopt), 0u);
  // The extra 900 milliseconds show that the fraction is cut off and not rounded up. The result is
  // unsigned, so a time before 1970 must become 0 instead of wrapping to a huge number.
  const auto at = file_clock::from_sys(sys_seconds(seconds(1700000000)) + milliseconds(900));
  EXPECT_EQ(usernotes::secs(at), 1700000000u);
  EXPECT_EQ(usernotes::secs(file_clock::from_sys(sys_seconds(seconds(-5)))), 0u);
}

TEST_F(Paths, TheListingHidesBookkeepingAndDotNames) {
  put(notes() / "a.md", "a");
  put(notes() / "a.md.quarn.json", "{}");
  put(notes() / ".a.md.tmp", "t");
  put(notes() / "Sub" / "_exports" / "x.md", "x");
  put(notes() / "Sub" / ".quarn" / "y.md", "y");
  fs::create_directories(notes() / ".quarn" / "versions");
  fs::create_directories(notes() / "_exports");
  // The link points at a folder with files in it. It is listed as an entry that is not a folder,
  // and nothing below it appears, so the walk does not leave the notes.
  link("Sub/link", outside());
  auto listed = run("un_list");
  ASSERT_TRUE(listed);
  std::vector<std::string> paths;
  for (const Json& e : *listed) paths.push_back(e["path"]);
  // The order of siblings is not checked here, so the paths are sorted before comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"Sub", "Sub/link", "a.md"}));
  for (const Json& e : *listed) {
    std::vector<std::string> keys;
    for (auto it = e.begin(); it != e.end(); ++it) keys.push_back(it.key());
    // The fields must come in this order, not just be present.
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "dir", "size", "created", "modified"}));
    if (e["path"] == "Sub/link") {
      EXPECT_FALSE(e["dir"]);
      // The size is that of the link itself, which is the length of the target path it holds,
      EXPECT_EQ(e["size"], outside().string().size()) << "a link's own length";
    }
  }
}

TEST_F(Paths, TheListingGoesTwentyFiveLevelsDeepInPreOrder) {
  fs::path p = notes();
  std::string rel;
  // Thirty nested folders exceed the limit, so the walk has to stop on its own before the end.
  for (int level = 1; level <= 30; ++level) {
    p /= "d" + std::to_string(level);
    rel += (rel.empty() ? "" : "/") + ("d" + std::to_string(level));
  }
  fs::create_directories(p);
  put(notes() / "d1" / "f.md", "f");
  auto listed = run("un_list");
  ASSERT_TRUE(listed);
  std::vector<std::string> dirs;
  bool file_after_its_folder = false;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const Json& e = (*listed)[i];
    if (e["dir"]) dirs.push_back(e["path"]);
    if (e["path"] == "d1/f.md") file_after_its_folder = i > 0;
  }
  EXPECT_EQ(dirs.size(), 25u);
  // Cutting the full path before "/d26" leaves the path of the 25th folder, the deepest one
  // listed.
  EXPECT_EQ(dirs.back(), rel.substr(0, rel.find("/d26")));
  EXPECT_EQ((*listed)[0]["path"], "d1");
  EXPECT_TRUE(file_after_its_folder);
}

TEST_F(Paths, AFolderOfThousandsListsEveryEntryOnceWithItsOwnSizeAndItsFoldersInPreOrder) {
  // More names than one thread examines alone, so the folder's names are examined in parts.
  constexpr int kNotes = 2500;
  // Sizes repeat only every 97 files, so a size that ends up on a neighbouring entry is noticed.
  for (int i = 0; i < kNotes; ++i)
    put(notes() / std::format("n{}.md", i), std::string(static_cast<std::size_t>(i % 97), 'x'));
  for (int i = 0; i < 3; ++i)
    put(notes() / "Sub" / std::format("s{}.md", i), std::string(static_cast<std::size_t>(i), 'y'));
  put(notes() / "n0.md.quarn.json", "{}");
  auto listed = run("un_list");
  ASSERT_TRUE(listed);
  std::map<std::string, std::uint64_t> sizes;
  std::size_t sub_at = 0;
  for (std::size_t i = 0; i < listed->size(); ++i) {
    const Json& e = (*listed)[i];
    // emplace reports false for a path already seen, which catches an entry listed by two parts of
    // the work.
    EXPECT_TRUE(sizes.emplace(e["path"].get<std::string>(), e["size"].get<std::uint64_t>()).second)
        << "twice: " << e["path"];
    if (e["path"] == "Sub") sub_at = i;
  }
  // The sum is 2500 notes, the folder Sub and its three files; the side file of n0.md is hidden.
  ASSERT_EQ(sizes.size(), static_cast<std::size_t>(kNotes + 4));
  for (int i = 0; i < kNotes; ++i) EXPECT_EQ(sizes[std::format("n{}.md", i)], static_cast<std::uint64_t>(i % 97)) << i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sizes[std::format("Sub/s{}.md", i)], static_cast<std::uint64_t>(i));
    // The three files must come directly after Sub, but their order among themselves is left open.
    EXPECT_EQ((*listed)[sub_at + 1 + i]["path"].get<std::string>().rfind("Sub/", 0), 0u)
        << "a folder's entries follow it";
  }
}

TEST_F(Paths, CreatedIsTheBirthTimeOrModified) {
  put(notes() / "a.md", "a");
  struct statx sx {};
  ::statx(AT_FDCWD, (notes() / "a.md").c_str(), 0, STATX_BTIME | STATX_MTIME, &sx);
  // An old modification time: `created` must not simply copy it when the birth time is known.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, (notes() / "a.md").c_str(), times, 0);
  auto listed = run("un_list");
  ASSERT_TRUE(listed);
  const Json& e = (*listed)[0];
  EXPECT_EQ(e["modified"], 1000000000u);
  // The mask says whether the file system supplied a birth time. Setting the old times above
  // leaves that birth time alone, so a listing that merely copied the modification time would fail
  // here. Without a birth time the two fields must be equal.
  if (sx.stx_mask & STATX_BTIME)
    EXPECT_EQ(e["created"], static_cast<std::uint64_t>(sx.stx_btime.tv_sec));
  else
    EXPECT_EQ(e["created"], e["modified"]);
}

}  // namespace
}  // namespace quarn::notes_test
