// The file operations through the dispatcher: what each does to notes, folders, side files and
// versions, and the texts of their refusals.
#include <thread>

#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Files = NotesTest;

// The rows run in order on one folder, so a refusal that left something behind could change a
// later row's answer: "missing.md" has to stay missing for the delete, read, rename and duplicate
// rows alike. Rows answered with "null", "true" or "false" are successes, among them deleting a
// note that is not there and making a folder that already exists.
TEST_F(Files, RefusalsAndAnswersOfEdgeCases) {
  put(notes() / "f.md", "f");
  // The bytes FF and FE never occur in UTF-8, so reading this note has to fail on its content. The
  // duplicate row needs it only as a name already taken.
  put(notes() / "bad.md", "\xff\xfe");
  fs::create_directories(notes() / "Dir" / "Inner");
  struct Row {
    std::string command;
    Json args;
    std::string answer;  // the error text, or the result's JSON
  };
  // Where two refusals apply, the rows fix which one wins. Renaming the root "" to "f.md" would
  // move a folder into itself and also hit an existing note, and the taken name is reported; with
  // "elsewhere", which is free, the move into itself is. "Dir/New/Dir" shows that the target's
  // parent need not exist for that refusal.
  const std::vector<Row> rows = {
      {"un_delete", {{"path", "missing.md"}}, "null"},
      {"un_delete", {{"path", ""}}, "invalid path"},
      {"un_delete", {{"path", "/"}}, "invalid path"},
      {"un_delete", {{"path", "."}}, "invalid path"},
      {"un_write", {{"path", ""}, {"content", "x"}}, "path is a folder"},
      {"un_write", {{"path", "Dir"}, {"content", "x"}}, "path is a folder"},
      {"un_write", {{"path", "f.md/x.md"}, {"content", "x"}}, "Not a directory (os error 20)"},
      {"un_read", {{"path", "Dir"}}, "not found"},
      {"un_read", {{"path", "missing.md"}}, "not found"},
      {"un_read", {{"path", "bad.md"}}, "stream did not contain valid UTF-8"},
      {"un_rename", {{"from", "missing.md"}, {"to", "x.md"}}, "not found"},
      {"un_rename", {{"from", "Dir"}, {"to", "Dir/Inner/Dir"}}, "cannot move a folder into itself"},
      {"un_rename", {{"from", "Dir"}, {"to", "Dir/New/Dir"}}, "cannot move a folder into itself"},
      {"un_rename", {{"from", "Dir"}, {"to", "f.md"}}, "a note or folder with that name already exists"},
      {"un_rename", {{"from", "f.md"}, {"to", "f.md"}}, "a note or folder with that name already exists"},
      {"un_rename", {{"from", ""}, {"to", "elsewhere"}}, "cannot move a folder into itself"},
      {"un_rename", {{"from", ""}, {"to", "f.md"}}, "a note or folder with that name already exists"},
      {"un_duplicate", {{"from", "Dir"}, {"to", "x.md"}}, "only notes can be duplicated"},
      {"un_duplicate", {{"from", "missing.md"}, {"to", "x.md"}}, "only notes can be duplicated"},
      {"un_duplicate", {{"from", "f.md"}, {"to", "bad.md"}}, "a note with that name already exists"},
      {"un_exists", {{"path", "../x"}}, "invalid path"},
      {"un_exists", {{"path", "f.md"}}, "true"},
      {"un_exists", {{"path", "nope.md"}}, "false"},
      {"un_mkdir", {{"path", "Dir"}}, "null"},
      {"un_mkdir", {{"path", ""}}, "null"},
      {"un_sidecar_read", {{"path", "f.md"}}, "null"},
      {"un_read",
       {{"path", 3}},
       "invalid args `path` for command `un_read`: invalid type: integer `3`, expected a string"},
  };
  for (const Row& row : rows) {
    auto r = run(row.command, row.args);
    // A result is compared as JSON text and an error as its bare text, so a string result would
    // carry quotes and could not pass for an error with the same words.
    EXPECT_EQ(r ? r->dump() : r.error(), row.answer) << row.command << " " << row.args.dump();
  }
  // f.md was the source or target of several refused calls and Dir was asked to move, so both must
  // come through with their contents.
  EXPECT_EQ(test_support::read_file(notes() / "f.md"), "f");
  EXPECT_TRUE(fs::is_directory(notes() / "Dir" / "Inner"));
}

TEST_F(Files, WriteCreatesFoldersAndLeavesNoTemporaryFile) {
  auto saved = run("un_write", {{"path", "a/b/c.md"}, {"content", "héllo"}});
  ASSERT_TRUE(saved) << saved.error();
  // The first 12 characters are exactly the brace, the quoted key and the colon, which pins
  // "modified" as the first key in the text; a lookup by key could not show the order.
  EXPECT_EQ(saved->dump().substr(0, 12), "{\"modified\":");
  // The size is in bytes: "héllo" has five characters, but é takes two bytes in UTF-8.
  EXPECT_EQ((*saved)["size"], 6);
  // The time is in whole seconds since the epoch, so a value in milliseconds would miss by far
  // more than the five seconds allowed.
  EXPECT_NEAR(static_cast<double>((*saved)["modified"].get<std::uint64_t>()), static_cast<double>(std::time(nullptr)),
              5.0);
  EXPECT_EQ(test_support::read_file(notes() / "a" / "b" / "c.md"), "héllo");
  // The iterator counts hidden names too, so a temporary file beside c.md would make this 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(notes() / "a" / "b"), fs::directory_iterator()), 1);
}

TEST_F(Files, OverlappingWritesEachLeaveOneWholeText) {
  std::vector<std::thread> writers;
  std::vector<std::string> texts;
  // Each text is 1 MiB of a single letter, so a file mixed from two writes, or cut short, equals
  // none of the eight.
  for (int i = 0; i < 8; ++i) texts.push_back(std::string(1 << 20, static_cast<char>('a' + i)));
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      // Eight threads write five times each to the same path. The index is captured by value
      // because the loop goes on changing it while the threads run; the texts are shared by
      // reference and outlive the threads, which are joined below.
      for (int k = 0; k < 5; ++k) EXPECT_TRUE(run("un_write", {{"path", "n.md"}, {"content", texts[i]}}));
    });
  for (auto& t : writers) t.join();
  const std::string now = test_support::read_file(notes() / "n.md");
  // Which write lands last is not fixed, so any of the eight texts is accepted as long as it is
  // whole.
  EXPECT_NE(std::find(texts.begin(), texts.end(), now), texts.end()) << "a mixed text";
  EXPECT_EQ(std::distance(fs::directory_iterator(notes()), fs::directory_iterator()), 1) << "temporary files left";
}

TEST_F(Files, DeleteTakesSideFileAndVersionsOfANoteAndOfTheNotesInAFolder) {
  ASSERT_TRUE(run("un_write", {{"path", "W/a.md"}, {"content", "a"}}));
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "W/a.md"}, {"json", "{}"}}));
  ASSERT_TRUE(run("un_snapshot", {{"path", "W/a.md"}, {"content", "a"}}));
  ASSERT_TRUE(run("un_write", {{"path", "b.md"}, {"content", "b"}}));
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "b.md"}, {"json", "{}"}}));
  ASSERT_TRUE(run("un_snapshot", {{"path", "b.md"}, {"content", "b"}}));

  ASSERT_TRUE(run("un_delete", {{"path", "b.md"}}));
  EXPECT_FALSE(fs::exists(notes() / "b.md.quarn.json"));
  EXPECT_FALSE(fs::exists(notes() / ".quarn" / "versions" / "b.md"));
  // Versions are stored under the note's full path with "/" written as "%2F", outside the folder
  // W, so removing W alone would leave them behind. Checking that they exist first proves that
  // deleting b.md spared them and keeps the last check from passing on a mistyped name.
  ASSERT_TRUE(fs::exists(notes() / ".quarn" / "versions" / "W%2Fa.md"));
  ASSERT_TRUE(run("un_delete", {{"path", "W"}}));
  EXPECT_FALSE(fs::exists(notes() / "W"));
  EXPECT_FALSE(fs::exists(notes() / ".quarn" / "versions" / "W%2Fa.md"));
}

TEST_F(Files, RenameMovesSideFileAndVersionsOfANote) {
  ASSERT_TRUE(run("un_write", {{"path", "Work/plan.md"}, {"content", "p"}}));
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "Work/plan.md"}, {"json", "{\"k\":1}"}}));
  ASSERT_TRUE(run("un_snapshot", {{"path", "Work/plan.md"}, {"content", "p"}}));
  // Archive does not exist yet, so the rename has to create the target's parent folder.
  ASSERT_TRUE(run("un_rename", {{"from", "Work/plan.md"}, {"to", "Archive/plan.md"}}));
  EXPECT_EQ(*run("un_read", {{"path", "Archive/plan.md"}}), "p");
  EXPECT_EQ(*run("un_sidecar_read", {{"path", "Archive/plan.md"}}), "{\"k\":1}");
  EXPECT_EQ(run("un_versions", {{"path", "Archive/plan.md"}})->size(), 1u);
  // The old path has no note any more, and its versions are answered as an empty list, not as an
  // error.
  EXPECT_EQ(run("un_versions", {{"path", "Work/plan.md"}})->size(), 0u);

  // A folder's rename carries the versions of the notes inside.
  ASSERT_TRUE(run("un_rename", {{"from", "Archive"}, {"to", "Old"}}));
  // The side file sits beside the note and moves with the folder. The versions are keyed by full
  // path, so they must be carried from Archive/plan.md to Old/plan.md separately.
  EXPECT_EQ(*run("un_sidecar_read", {{"path", "Old/plan.md"}}), "{\"k\":1}");
  EXPECT_EQ(run("un_versions", {{"path", "Old/plan.md"}})->size(), 1u);
  EXPECT_EQ(run("un_versions", {{"path", "Archive/plan.md"}})->size(), 0u);
}

TEST_F(Files, DuplicateCopiesTheSideFileButNotTheVersions) {
  ASSERT_TRUE(run("un_write", {{"path", "a.md"}, {"content", "text"}}));
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "a.md"}, {"json", "{\"s\":1}"}}));
  ASSERT_TRUE(run("un_snapshot", {{"path", "a.md"}, {"content", "text"}}));
  ASSERT_TRUE(run("un_duplicate", {{"from", "a.md"}, {"to", "Copies/b.md"}}));
  EXPECT_EQ(*run("un_read", {{"path", "Copies/b.md"}}), "text");
  EXPECT_EQ(*run("un_sidecar_read", {{"path", "Copies/b.md"}}), "{\"s\":1}");
  // The source has one version at this point, so zero here means that the copy starts a history of
  // its own.
  EXPECT_EQ(run("un_versions", {{"path", "Copies/b.md"}})->size(), 0u);
}

TEST_F(Files, ASideFileIsWrittenForANoteThatDoesNotExist) {
  // The text is stored as given, without being parsed, and the missing folder New is created for
  // it.
  ASSERT_TRUE(run("un_sidecar_write", {{"path", "New/ghost.md"}, {"json", "not even json"}}));
  EXPECT_EQ(*run("un_sidecar_read", {{"path", "New/ghost.md"}}), "not even json");
  EXPECT_FALSE(fs::exists(notes() / "New" / "ghost.md"));
}

TEST_F(Files, TheNextOpenRemovesTheTemporaryFilesInterruptedWritesLeft) {
  // The form is ".~" and then exactly 16 lower-case hex digits, looked for at the top, in nested
  // folders, among the versions and in "_exports". The names kept below miss it by upper case, by
  // 15 or 17 digits or by other characters, and one has the right form but is a folder.
  const std::vector<std::string> temporaries = {
      ".~0123456789abcdef",
      "Sub/Deep/.~fedcba9876543210",
      ".quarn/versions/n.md/.~00000000000000ff",
      "_exports/.~1111111111111111",
  };
  // Only the app's own temporary name form goes; a user's files that look alike stay.
  const std::vector<std::string> kept = {
      ".~0123456789ABCDEF",
      ".~0123456789abcde",
      ".~0123456789abcdef0",
      ".plan.md.tmp",
      "Sub/.~notatemporaryfile",
      "Sub/plan.md",
      "Sub/.~aaaaaaaaaaaaaaaa/inside.md",
  };
  for (const std::string& p : temporaries) put(notes() / p, "part of a text");
  for (const std::string& p : kept) put(notes() / p, "the user's");
  // The link's name has the temporary form, but it is not a regular file, so it has to stay.
  link(".~bbbbbbbbbbbbbbbb", outside() / "secret.md");
  // All files must be in place before this call, since the first command is what opens the folder
  // and sets off the removal.
  ASSERT_TRUE(run("un_list"));
  for (const std::string& p : temporaries) EXPECT_FALSE(fs::exists(notes() / p)) << p;
  for (const std::string& p : kept) EXPECT_EQ(test_support::read_file(notes() / p), "the user's") << p;
  // This looks at the link itself; a plain existence check would follow it and depend on the
  // target.
  EXPECT_TRUE(fs::is_symlink(notes() / ".~bbbbbbbbbbbbbbbb"));
}

TEST_F(Files, RootPathIsTheNotesFolder) { EXPECT_EQ(*run("un_root_path"), notes().string()); }

}  // namespace
}  // namespace quarn::notes_test
