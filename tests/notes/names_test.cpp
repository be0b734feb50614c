// Names a note or folder may not take: those the listing hides (it would never be seen again) and those
// too long for the note's side file. The import of the pages goes through un_mkdir and un_write.
#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

class Names : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    put(notes() / "src.md", "source");
    put(notes() / "src.md.quarn.json", "{}");
    fs::create_directories(notes() / "Sub");
  }
};

// Every command that gives a note or folder a name, with `p` as that name.
std::vector<std::pair<std::string, Json>> naming_calls(const std::string& p) {
  return {
      {"un_write", {{"path", p}, {"content", "x"}}},     {"un_mkdir", {{"path", p}}},
      {"un_rename", {{"from", "src.md"}, {"to", p}}},    {"un_rename", {{"from", "Sub"}, {"to", p}}},
      {"un_duplicate", {{"from", "src.md"}, {"to", p}}},
  };
}

TEST_F(Names, NamesTheListingHidesAreRefusedAtEveryLevelAndNothingMoves) {
  struct Row {
    std::string path;
    std::string error;
  };
  const std::string dot = "a name cannot begin with \".\"";
  const std::string exports = "\"_exports\" is the name of the export folder";
  const std::string side = "a name cannot end in \".quarn.json\"";
  const std::vector<Row> rows = {
      {".hidden.md", dot},   {"Sub/.x/a.md", dot},           {".quarn", dot},           {".quarn/versions/x.md", dot},
      {"_exports", exports}, {"Sub/_exports/a.md", exports}, {"a.md.quarn.json", side}, {"Notes.quarn.json/a.md", side},
  };
  const auto before = tree(notes());
  for (const Row& row : rows)
    for (auto& [name, args] : naming_calls(row.path))
      EXPECT_EQ(error_of(name, args), row.error) << name << " " << args.dump();
  EXPECT_EQ(tree(notes()), before);
  // Names that only look alike stay usable.
  for (const std::string ok : {"a.b.md", "_export/x.md", "x.quarn.json.md", "Sub/ .md"})
    EXPECT_EQ(error_of("un_write", {{"path", ok}, {"content", "x"}}), "ok") << ok;
}

TEST_F(Names, ANoteNameMustLeaveRoomForItsSideFile) {
  const std::string longest(244, 'n');
  const std::string too_long(245, 'n');
  const auto before = tree(notes());
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"un_write", {{"path", too_long}, {"content", "x"}}},
           {"un_write", {{"path", "Sub/" + too_long}, {"content", "x"}}},
           {"un_rename", {{"from", "src.md"}, {"to", too_long}}},
           {"un_duplicate", {{"from", "src.md"}, {"to", too_long}}},
           {"un_sidecar_write", {{"path", too_long}, {"json", "{}"}}},
       })
    EXPECT_EQ(error_of(name, args), "the name is too long") << name << " " << args.dump();
  EXPECT_EQ(tree(notes()), before);

  // The longest name takes everything a note has: side file, versions, rename and copy.
  ASSERT_EQ(error_of("un_rename", {{"from", "src.md"}, {"to", "Sub/" + longest}}), "ok");
  EXPECT_EQ(test_support::read_file(notes() / "Sub" / (longest + ".quarn.json")), "{}");
  ASSERT_EQ(error_of("un_sidecar_write", {{"path", "Sub/" + longest}, {"json", "{\"s\":1}"}}), "ok");
  ASSERT_EQ(error_of("un_snapshot", {{"path", "Sub/" + longest}, {"content", "v"}}), "ok");
  EXPECT_EQ(run("un_versions", {{"path", "Sub/" + longest}})->size(), 1u);
  ASSERT_EQ(error_of("un_duplicate", {{"from", "Sub/" + longest}, {"to", longest}}), "ok");
  EXPECT_EQ(*run("un_sidecar_read", {{"path", longest}}), "{\"s\":1}");
  // A folder's name has no side file beside it.
  ASSERT_EQ(error_of("un_rename", {{"from", "Sub"}, {"to", too_long}}), "ok");
}

TEST_F(Names, AnExportNeverReplacesAUsersFileNamedLikeTheExportFolder) {
  put(notes() / "_exports", "a file of the user's");
  auto path = run("un_export", {{"name", "plan.md"}, {"content", "exported"}});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (notes() / "_exports 2" / "plan.md").string());
  EXPECT_EQ(test_support::read_file(notes() / "_exports"), "a file of the user's");
  EXPECT_EQ(test_support::read_file(notes() / "_exports 2" / "plan.md"), "exported");
}

}  // namespace
}  // namespace quarn::notes_test
