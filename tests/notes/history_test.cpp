// A note's versions belong to that note alone: they follow it through every move, go with it, and are
// never listed for another note, also for histories stored by earlier builds.
#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Texts = std::vector<std::string>;

class History : public NotesTest {
 protected:
  // The texts of a note's versions, newest first.
  Texts versions_of(const std::string& path) {
    Texts out;
    auto listed = run("un_versions", {{"path", path}});
    if (!listed) return {"<" + listed.error() + ">"};
    for (const Json& v : *listed) {
      auto text = run("un_version_read", {{"path", path}, {"id", v["id"]}});
      out.push_back(text ? text->get<std::string>() : "<" + text.error() + ">");
    }
    return out;
  }
  void note(const std::string& path, const std::string& text) {
    ASSERT_TRUE(run("un_write", {{"path", path}, {"content", text}}));
    ASSERT_TRUE(run("un_snapshot", {{"path", path}, {"content", text}}));
  }
};

TEST_F(History, AMovedFolderCarriesTheVersionsOfEveryNoteInIt) {
  note("W/a.md", "a");
  note("W/Deep/b.md", "b");
  ASSERT_TRUE(run("un_rename", {{"from", "W"}, {"to", "Archive/W2"}}));
  EXPECT_EQ(versions_of("Archive/W2/a.md"), Texts{"a"});
  EXPECT_EQ(versions_of("Archive/W2/Deep/b.md"), Texts{"b"});
  // A new note where the folder was starts with no history.
  ASSERT_TRUE(run("un_write", {{"path", "W/a.md"}, {"content", "new"}}));
  EXPECT_EQ(versions_of("W/a.md"), Texts{});
  EXPECT_EQ(versions_of("W/Deep/b.md"), Texts{});
}

TEST_F(History, DeletedNotesTakeTheirVersionsAndARecreatedNoteStartsEmpty) {
  note("W/a.md", "folder note");
  note("b.md", "top note");
  ASSERT_TRUE(run("un_delete", {{"path", "W"}}));
  ASSERT_TRUE(run("un_delete", {{"path", "b.md"}}));
  EXPECT_EQ(std::distance(fs::directory_iterator(notes() / ".quarn" / "versions"), fs::directory_iterator()), 0);
  ASSERT_TRUE(run("un_write", {{"path", "W/a.md"}, {"content", "again"}}));
  EXPECT_EQ(versions_of("W/a.md"), Texts{});

  // A note removed behind the app's back: the next note at its path does not inherit its history,
  // neither by a write nor as the target of a rename or a copy.
  note("c.md", "gone");
  note("d.md", "gone too");
  note("e.md", "and this");
  fs::remove(notes() / "c.md");
  fs::remove(notes() / "d.md");
  fs::remove(notes() / "e.md");
  ASSERT_TRUE(run("un_write", {{"path", "c.md"}, {"content", "new"}}));
  ASSERT_TRUE(run("un_rename", {{"from", "W/a.md"}, {"to", "d.md"}}));
  ASSERT_TRUE(run("un_duplicate", {{"from", "c.md"}, {"to", "e.md"}}));
  EXPECT_EQ(versions_of("c.md"), Texts{});
  EXPECT_EQ(versions_of("d.md"), Texts{});
  EXPECT_EQ(versions_of("e.md"), Texts{});
}

TEST_F(History, NamesThatDifferNeverShareAHistory) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"📝 plan.md", "🔥 plan.md"},
      {"a/b.md", "a__b.md"},
      {"Q&A.md", "Q_A.md"},
      {"x%2Fy.md", "x/y.md"},
  };
  for (const auto& [one, other] : pairs) {
    note(one, "of " + one);
    note(other, "of " + other);
    EXPECT_EQ(versions_of(one), Texts{"of " + one});
    EXPECT_EQ(versions_of(other), Texts{"of " + other});
    ASSERT_TRUE(run("un_delete", {{"path", one}}));
    EXPECT_EQ(versions_of(other), Texts{"of " + other}) << "deleting " << one;
  }
}

TEST_F(History, LongPathsKeepTheirOwnHistories) {
  const std::string folder(200, 'f');
  const std::string a = folder + "/" + std::string(200, 'n') + "a.md";
  const std::string b = folder + "/" + std::string(200, 'n') + "b.md";
  note(a, "long a");
  note(b, "long b");
  EXPECT_EQ(versions_of(a), Texts{"long a"});
  EXPECT_EQ(versions_of(b), Texts{"long b"});
  ASSERT_TRUE(run("un_rename", {{"from", folder}, {"to", "short"}}));
  EXPECT_EQ(versions_of("short/" + std::string(200, 'n') + "a.md"), Texts{"long a"});
}

TEST_F(History, VersionsOfEarlierBuildsGoToTheirNoteOrToNone) {
  // Folders as earlier builds named them. "Work__plan.md" can only be Work/plan.md's (no note
  // "Work__plan.md" exists); "_ plan.md" was shared by the two emoji notes, so it is nobody's; "n.md"
  // is named as this build names it.
  const fs::path versions = notes() / ".quarn" / "versions";
  put(versions / "Work__plan.md" / "100.md", "work plan v1");
  put(versions / "_ plan.md" / "200.md", "one of the emoji plans");
  put(versions / "n.md" / "300.md", "n v1");
  put(versions / "Gone__x.md" / "400.md", "a note no longer there");
  put(notes() / "Work" / "plan.md", "work plan");
  put(notes() / "📝 plan.md", "memo");
  put(notes() / "🔥 plan.md", "fire");
  put(notes() / "n.md", "n");

  EXPECT_EQ(versions_of("Work/plan.md"), Texts{"work plan v1"});
  EXPECT_EQ(versions_of("📝 plan.md"), Texts{});
  EXPECT_EQ(versions_of("🔥 plan.md"), Texts{});
  EXPECT_EQ(versions_of("n.md"), Texts{"n v1"});
  EXPECT_EQ(versions_of("Gone/x.md"), Texts{});
  // Kept aside, not lost, and never adopted later by a note that comes to match.
  const fs::path aside = notes() / ".quarn" / "unclaimed versions";
  EXPECT_EQ(test_support::read_file(aside / "_ plan.md" / "200.md"), "one of the emoji plans");
  EXPECT_EQ(test_support::read_file(aside / "Gone__x.md" / "400.md"), "a note no longer there");
  ASSERT_TRUE(run("un_delete", {{"path", "🔥 plan.md"}}));
  EXPECT_EQ(versions_of("📝 plan.md"), Texts{});
  ASSERT_TRUE(run("un_write", {{"path", "Gone/x.md"}, {"content", "new"}}));
  EXPECT_EQ(versions_of("Gone/x.md"), Texts{});
  // The adopted history goes on as the note's own.
  ASSERT_TRUE(run("un_snapshot", {{"path", "Work/plan.md"}, {"content", "work plan v2"}}));
  EXPECT_EQ(versions_of("Work/plan.md"), (Texts{"work plan v2", "work plan v1"}));
}

}  // namespace
}  // namespace quarn::notes_test
