// Snapshots and the version list.
#include <thread>

#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Versions = NotesTest;

TEST_F(Versions, FirstSnapshotSameTextAndOtherText) {
  EXPECT_EQ(*run("un_versions", {{"path", "n.md"}}), Json::array());
  // Asking for versions of a note without any must leave no trace on disk.
  EXPECT_FALSE(fs::exists(notes() / ".quarn" / "versions" / "n.md")) << "listing created the folder";
  EXPECT_EQ(*run("un_snapshot", {{"path", "n.md"}, {"content", "one"}}), nullptr);
  auto listed = run("un_versions", {{"path", "n.md"}});
  ASSERT_EQ(listed->size(), 1u);
  const Json& v = (*listed)[0];
  // The first six characters are {"id": and so pin the id as the first key.
  EXPECT_EQ(v.dump().substr(0, 6), "{\"id\":");
  // The id is the same number as "at", only as text.
  EXPECT_EQ(v["at"].get<std::uint64_t>(), std::stoull(v["id"].get<std::string>()));
  EXPECT_EQ(v["size"], 3);
  EXPECT_EQ(*run("un_version_read", {{"path", "n.md"}, {"id", v["id"]}}), "one");

  ASSERT_TRUE(run("un_snapshot", {{"path", "n.md"}, {"content", "one"}}));
  // Text equal to the newest version adds no entry, so saving repeatedly does not push older
  // versions out.
  EXPECT_EQ(run("un_versions", {{"path", "n.md"}})->size(), 1u) << "same text saved again";
  ASSERT_TRUE(run("un_snapshot", {{"path", "n.md"}, {"content", "two"}}));
  listed = run("un_versions", {{"path", "n.md"}});
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(*run("un_version_read", {{"path", "n.md"}, {"id", (*listed)[0]["id"]}}), "two") << "newest first";
}

TEST_F(Versions, SixtySnapshotsKeepTheFiftyNewestAndNoIdRepeats) {
  // Sixty calls well inside a few milliseconds: ids must still be distinct and increasing.
  for (int i = 0; i < 60; ++i)
    ASSERT_TRUE(run("un_snapshot", {{"path", "n.md"}, {"content", "v" + std::to_string(i)}}));
  auto listed = run("un_versions", {{"path", "n.md"}});
  ASSERT_EQ(listed->size(), 50u);
  EXPECT_EQ(*run("un_version_read", {{"path", "n.md"}, {"id", (*listed)[0]["id"]}}), "v59");
  // v0 to v59 are saved and fifty stay, so the oldest one left is v10, at index 49.
  EXPECT_EQ(*run("un_version_read", {{"path", "n.md"}, {"id", (*listed)[49]["id"]}}), "v10");
}

TEST_F(Versions, ConcurrentSnapshotsOfOneNoteAreAllKept) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      EXPECT_TRUE(run("un_snapshot", {{"path", "n.md"}, {"content", "t" + std::to_string(i)}}));
    });
  // All threads must finish before the list is read, or it could miss a snapshot.
  for (auto& t : threads) t.join();
  auto listed = run("un_versions", {{"path", "n.md"}});
  ASSERT_EQ(listed->size(), 8u);
  std::set<std::string> texts;
  for (const Json& v : *listed)
    texts.insert(run("un_version_read", {{"path", "n.md"}, {"id", v["id"]}})->get<std::string>());
  // Eight entries alone would not be enough: distinct texts show that no snapshot overwrote
  // another one's content.
  EXPECT_EQ(texts.size(), 8u);
}

TEST_F(Versions, IdsAndStrayFiles) {
  const fs::path dir = notes() / ".quarn" / "versions" / "n.md";
  put(dir / "100.md", "a");
  put(dir / "notes.txt", "ignored");
  // Listing ignores the case of the ending, so this file appears as id "17".
  put(dir / "17.MD", "listed, not counted");
  put(dir / "+12.md", "plus");
  struct Row {
    std::string id;
    std::string answer;
  };
  // A malformed id is refused before any file is looked up, while "999" is well formed and gets
  // the system's text for a missing file. "+12" is refused although +12.md exists.
  for (const Row& row : std::vector<Row>{{"../x", "invalid version"},
                                         {"12a", "invalid version"},
                                         {"+12", "invalid version"},
                                         {"999", "No such file or directory (os error 2)"},
                                         {"100", "a"}}) {
    auto r = run("un_version_read", {{"path", "n.md"}, {"id", row.id}});
    EXPECT_EQ(r ? r->get<std::string>() : r.error(), row.answer) << row.id;
  }
  auto listed = run("un_versions", {{"path", "n.md"}});
  std::vector<std::string> ids;
  for (const Json& v : *listed) ids.push_back(v["id"]);
  // Newest first by number: 100, 17, 12. "+12" is listed with its name as it stands, and its "at"
  // is the number 12.
  EXPECT_EQ(ids, (std::vector<std::string>{"100", "17", "+12"}));
  EXPECT_EQ((*listed)[2]["at"], 12);
  // Only "*.md" names count: 100.md and +12.md, so the snapshot trims nothing and reads "100.md" last.
  ASSERT_TRUE(run("un_snapshot", {{"path", "n.md"}, {"content", "new"}}));
  EXPECT_TRUE(fs::exists(dir / "17.MD"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt"));
  // The three listed before and the new one. notes.txt stays on disk but is not a version.
  EXPECT_EQ(run("un_versions", {{"path", "n.md"}})->size(), 4u);
}

TEST_F(Versions, RefusedKeys) {
  // These three cannot serve as the name of a folder of their own: empty, the versions folder
  // itself and its parent.
  for (const std::string p : {"", ".", ".."}) {
    EXPECT_EQ(error_of("un_snapshot", {{"path", p}, {"content", "c"}}), "invalid path") << p;
    EXPECT_EQ(error_of("un_versions", {{"path", p}}), "invalid path") << p;
  }
  // Versions do not resolve the path: "../x" is a plain key.
  ASSERT_TRUE(run("un_snapshot", {{"path", "../x"}, {"content", "c"}}));
  // The slash becomes "%2F", so the key stays one folder name and cannot climb out of "versions".
  EXPECT_TRUE(fs::is_directory(notes() / ".quarn" / "versions" / "..%2Fx"));
}

}  // namespace
}  // namespace quarn::notes_test
