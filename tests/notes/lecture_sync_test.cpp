/*
 * Runs the notes_sync command against a fake site and checks the rows it leaves, the requests it
 * sends and the progress events it emits. A test publishes a tree hash and files with serve(),
 * calls sync(), then reads the store back. The tests pin this order: fetch the manifest, download
 * files whose hash differs in path order, prune rows the manifest lacks, and record the tree hash
 * last. Because that hash is written last, a run that fails part way leaves the next one work to
 * resume. The final test calls the path filter directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "lecture_fixture.h"
#include "notes/lecture_commands.h"
#include "notes/lecture_sync.h"

namespace quarn::notes::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class NotesSync : public StoreTest {
 protected:
  // The command table is built anew for each call, so what a second run knows must come from the
  // app and its store.
  Result sync() { return call(lecture_commands_with(site_.base()), "notes_sync"); }

  // A stand-in for the site's content hash: changed bytes, changed hash.
  static std::string hash_of(const std::string& bytes) { return "h" + std::to_string(std::hash<std::string>{}(bytes)); }

  // Hashes are computed from the same bytes that are served, so a file counts as changed exactly
  // when its content hash does. Tests of a broken site go round this helper or take a file away
  // after it.
  void serve(const std::string& sha, const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> hashes;
    for (const auto& [path, bytes] : files) hashes[path] = hash_of(bytes);
    site_.serve(sha, hashes, files);
  }

  // The order of the keys matters, because the first test compares the dumped text.
  static Json stats(const std::string& sha, int total, int downloaded, int skipped, int deleted, bool current) {
    return Json{{"sha", sha},         {"total", total},     {"downloaded", downloaded},
                {"skipped", skipped}, {"deleted", deleted}, {"already_current", current}};
  }

  // Payloads are returned as text so that a comparison also pins the order of their keys.
  std::vector<std::string> progress_dumps() {
    std::vector<std::string> out;
    for (const auto& event : app_.events_snapshot()) {
      EXPECT_EQ(event.name, "notes-sync://progress");
      out.push_back(event.payload.dump());
    }
    return out;
  }

  FakeMakerSite site_;
};

TEST_F(NotesSync, StoresNotesAndAssetsApartAndTheSecondRunIsCurrent) {
  // The explicit length is needed because the ninth byte is a NUL: built from the bare literal,
  // the string would stop after eight bytes and lose the last two.
  const std::string png("\x89PNG\r\n\x1a\n\x00\xff", 10);
  // Of these eight files the path filter drops four: the draft, the two under dot names at the top
  // and the hidden image. That leaves a total of 4. Lecture.MD is kept but stored as an asset,
  // since the note suffix is matched in lower case only.
  serve("t1", {{"arrays/intro.md", "# Arrays\nContiguous memory."},
               {"img/a.png", png},
               {"Lecture.MD", "upper-case suffix"},
               {"bad.md", "caf\xe9 au lait"},
               {"docs/_drafts/a.md", "draft"},
               {".hidden.md", "hidden"},
               {".github/x.md", "tooling"},
               {"a/.hidden.png", "hidden image"}});
  // These rows sit under paths the filter drops, so they are pruned although the manifest lists
  // both paths. The note and its index row count as one deletion and the asset as another, which
  // gives 2.
  exec(
      "INSERT INTO notes VALUES('docs/_drafts/a.md', 'old draft', 'h', 1);"
      "INSERT INTO notes_fts(path, body) VALUES('docs/_drafts/a.md', 'old draft');"
      "INSERT INTO note_assets VALUES('.hidden.md', X'00', 'h');");

  auto first = sync();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(first->dump(), stats("t1", 4, 4, 0, 2, false).dump());
  // Files are fetched in byte order, so the capital L comes before the lower-case names.
  EXPECT_EQ(site_.fetched(), (std::vector<std::string>{"Lecture.MD", "arrays/intro.md", "bad.md", "img/a.png"}));

  // The invalid byte in bad.md is replaced in the body, but the stored hash is that of the raw
  // bytes. A hash of the repaired text would never match the manifest, and the file would be
  // downloaded again on each run.
  EXPECT_EQ(rows("SELECT path, body, hash, updated_at > 0 FROM notes ORDER BY path"),
            (Rows{{"arrays/intro.md", "# Arrays\nContiguous memory.", hash_of("# Arrays\nContiguous memory."), "1"},
                  {"bad.md", "caf\xEF\xBF\xBD au lait", hash_of("caf\xe9 au lait"), "1"}}));
  EXPECT_EQ(rows("SELECT path, body FROM notes_fts ORDER BY path"),
            (Rows{{"arrays/intro.md", "# Arrays\nContiguous memory."}, {"bad.md", "caf\xEF\xBF\xBD au lait"}}));
  EXPECT_EQ(rows("SELECT path, hex(data), hash FROM note_assets ORDER BY path"),
            (Rows{{"Lecture.MD", "75707065722D6361736520737566666978", hash_of("upper-case suffix")},
                  {"img/a.png", "89504E470D0A1A0A00FF", hash_of(png)}}));
  EXPECT_EQ(rows("SELECT value FROM meta WHERE key = 'notes_tree_sha'"), (Rows{{"t1"}}));
  EXPECT_EQ(progress_dumps().size(), 4u);

  // Both logs are emptied so that the checks below see the second run alone.
  app_.events.clear();
  site_.clear_seen();
  auto second = sync();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, stats("t1", 4, 0, 4, 0, true));
  EXPECT_TRUE(app_.events_snapshot().empty());
  // When the tree is current the manifest is the one request made; the four files are counted as
  // skipped without being asked for.
  ASSERT_EQ(site_.seen().size(), 1u);
  EXPECT_EQ(site_.seen()[0].target, "/notes-manifest");
}

TEST_F(NotesSync, PathsReachTheSiteEscapedAndComeBackUnchanged) {
  // These names hold characters with a meaning in a URL. Unescaped, "x&path=y.md" would read as a
  // second path parameter and "#y.md" would be cut off as a fragment.
  const std::vector<std::string> paths = {"arrays/intro.md", "c++/a b.md",  "q&a/x#y.md",
                                          "100%/off.png",    "x&path=y.md", "\xC3\xA9t\xC3\xA9/\xE2\x82\xAC.md",
                                          "tab\there.md"};
  std::map<std::string, std::string> files;
  for (const auto& path : paths) files[path] = "body of " + path;
  serve("t1", files);

  auto done = sync();
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->at("downloaded"), paths.size());
  std::vector<std::string> sorted = paths;
  std::ranges::sort(sorted);
  EXPECT_EQ(site_.fetched(), sorted);

  std::vector<std::string> targets;
  for (const auto& seen : site_.seen()) targets.push_back(seen.target);
  // The dot is escaped as well, and a space becomes %20 rather than a plus sign.
  EXPECT_THAT(targets, ::testing::Contains("/get-notes?path=arrays%2Fintro%2Emd"));
  EXPECT_THAT(targets, ::testing::Contains("/get-notes?path=c%2B%2B%2Fa%20b%2Emd"));
  EXPECT_EQ(rows("SELECT body FROM notes WHERE path = 'c++/a b.md'"), (Rows{{"body of c++/a b.md"}}));
  // Seven files are served, but off.png goes to the assets, so six notes remain.
  EXPECT_EQ(rows("SELECT count(*) FROM notes"), (Rows{{"6"}}));
}

TEST_F(NotesSync, AnEmptyManifestPrunesEveryNoteAndAssetButNoUserData) {
  serve("t1", {{"a.md", "A"}, {"b/c.md", "C"}, {"img/a.png", "P"}});
  ASSERT_TRUE(sync().has_value());
  // User rows share the database with the notes, so pruning must stay within the three note
  // tables.
  exec(
      "INSERT INTO annotations VALUES('n1', 'lecture:a', '{}', 1, NULL);"
      "INSERT INTO progress VALUES('u1', 'a', 'solved', 1, NULL);");

  serve("t2", {});
  auto pruned = sync();
  ASSERT_TRUE(pruned.has_value()) << pruned.error();
  // Two notes and one asset make 3 deletions; index rows are removed too but not counted.
  EXPECT_EQ(*pruned, stats("t2", 0, 0, 0, 3, false));
  for (const char* table : {"notes", "notes_fts", "note_assets"})
    EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << table;
  EXPECT_EQ(rows("SELECT value FROM meta WHERE key = 'notes_tree_sha'"), (Rows{{"t2"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM annotations"), (Rows{{"1"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM progress"), (Rows{{"1"}}));
}

TEST_F(NotesSync, ADownloadErrorEndsTheRunAndTheNextRunResumes) {
  const std::map<std::string, std::string> files{{"a.md", "A"}, {"arrays/intro.md", "Intro"}, {"z.md", "Z"}};
  serve("t1", files);
  // The manifest still lists the file, so the run learns that it is gone only when it asks for it.
  // By then a.md, which sorts first, is already stored, and z.md is never reached.
  site_.remove_file("arrays/intro.md");
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "arrays/intro.md: HTTP status client error (404) for url (" + site_.base() +
                                "/get-notes?path=arrays%2Fintro%2Emd)");
  EXPECT_EQ(rows("SELECT path FROM notes"), (Rows{{"a.md"}}));
  // If the tree hash were stored here, the next run would take the tree as current and skip the
  // two files still absent.
  EXPECT_TRUE(rows("SELECT value FROM meta WHERE key = 'notes_tree_sha'").empty());

  serve("t1", files);
  auto resumed = sync();
  ASSERT_TRUE(resumed.has_value()) << resumed.error();
  // The one skipped file is a.md, kept from the failed run; the other two are downloaded now.
  EXPECT_EQ(*resumed, stats("t1", 3, 2, 1, 0, false));
  EXPECT_EQ(site_.fetched(), (std::vector<std::string>{"arrays/intro.md", "z.md"}));
}

TEST_F(NotesSync, ProgressCountsThePositionsOfUnchangedFilesToo) {
  std::map<std::string, std::string> files{
      {"1.md", "one"}, {"2.png", "two"}, {"3.md", "three"}, {"4.md", "four"}, {"5.md", "five"}};
  serve("t1", files);
  ASSERT_TRUE(sync().has_value());
  app_.events.clear();

  files["2.png"] = "two, changed";
  files["4.md"] = "four, changed";
  serve("t2", files);
  auto changed = sync();
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, stats("t2", 5, 2, 3, 0, false));
  // "done" is the file's place in the sorted list, not a count of downloads: the changed files are
  // second and fourth of five, so the numbers are 2 and 4. Unchanged files send no event.
  EXPECT_EQ(progress_dumps(), (std::vector<std::string>{R"({"done":2,"total":5,"path":"2.png"})",
                                                        R"({"done":4,"total":5,"path":"4.md"})"}));
  // A single row shows that the old index entry was replaced and not joined by a second one.
  EXPECT_EQ(rows("SELECT body FROM notes_fts WHERE path = '4.md'"), (Rows{{"four, changed"}}));
}

TEST_F(NotesSync, StoreFailuresEndTheRunAndKeepTheTreeHash) {
  const struct {
    const char* name;
    const char* sabotage;
    const char* error;
    const char* notes_left;
  } cases[] = {
      // The note row is written before its index row fails: the transaction must take it back.
      {"index of a note", "DROP TABLE notes_fts", "arrays/intro.md: no such table: notes_fts", "0"},
      {"prune", "DROP TABLE note_assets", "no such table: note_assets", "1"},
      {"tree hash", "DROP TABLE meta", "no such table: meta", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows must go before the sabotage, while the three tables exist. Otherwise the note of an
    // earlier case would be skipped as unchanged.
    exec("DELETE FROM notes; DELETE FROM notes_fts; DELETE FROM meta;");
    serve("t1", {{"arrays/intro.md", "Intro"}});
    exec(c.sabotage);
    auto failed = sync();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_EQ(rows("SELECT count(*) FROM notes"), (Rows{{c.notes_left}}));
    // The number of events equals the number of notes left, because progress is reported only for
    // a file that was really stored.
    EXPECT_EQ(app_.events_snapshot().size(), std::stoul(c.notes_left));
    app_.events.clear();
    // With meta dropped this query could not run, so that case is left out.
    if (std::string(c.sabotage) != "DROP TABLE meta") {
      EXPECT_TRUE(rows("SELECT value FROM meta WHERE key = 'notes_tree_sha'").empty());
    }
    // Whichever table the case dropped is made again for the next one; the others are left
    // untouched.
    exec(
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);"
        "CREATE TABLE IF NOT EXISTS note_assets (path TEXT PRIMARY KEY, data BLOB, hash TEXT);"
        "CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(path, body);");
  }
}

TEST_F(NotesSync, ManifestsThatDoNotDecodeFailBeforeAnyFile) {
  const struct {
    std::string body;
    const char* error;
  } cases[] = {
      {"<html>", "error decoding response body: "},
      {R"({"files":{}})", "error decoding response body: missing field `sha`"},
      {R"({"sha":"t1"})", "error decoding response body: missing field `files`"},
      {R"({"sha":"t1","files":{},"sha":"t2"})", "error decoding response body: duplicate field `sha`"},
      {R"({"sha":"t1","files":{"a.md":"h"},"files":{}})", "error decoding response body: duplicate field `files`"},
      {R"({"sha":"t1","files":[]})", "error decoding response body: invalid type: sequence, expected a map"},
      {R"({"sha":"t1","files":{"a.md":3}})", "error decoding response body: invalid type: integer `3`, expected"},
      {R"({"sha":7,"files":{}})", "error decoding response body: invalid type: integer `7`, expected a string"},
      {R"(["sha"])", "error decoding response body: invalid type: sequence, expected struct NotesManifest"},
  };
  for (const auto& c : cases) {
    site_.serve_manifest_text(c.body);
    auto failed = sync();
    ASSERT_FALSE(failed.has_value()) << c.body;
    EXPECT_THAT(failed.error(), StartsWith(c.error)) << c.body;
    EXPECT_TRUE(site_.fetched().empty()) << c.body;
  }
  // Unknown fields are ignored, and the "sha" nested in one is not taken for a duplicate of the
  // top-level field.
  site_.serve_manifest_text(R"({"sha":"t1","files":{},"other":{"sha":1}})");
  auto extra = sync();
  ASSERT_TRUE(extra.has_value()) << extra.error();
  EXPECT_EQ(extra->at("sha"), "t1");

  // The status is judged before the body: "down" is not JSON either, yet the error speaks of the
  // 503.
  site_.serve_manifest_text("down", 503);
  auto down = sync();
  ASSERT_FALSE(down.has_value());
  EXPECT_EQ(down.error(), "HTTP status server error (503) for url (" + site_.base() + "/notes-manifest)");

  // The text of a failed connection depends on the system, so the check asks only that there is
  // one.
  auto unreachable = call(lecture_commands_with("http://127.0.0.1:1"), "notes_sync");
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_FALSE(unreachable.error().empty());
}

TEST_F(NotesSync, APoisonedStoreAnswersThePoisonText) {
  serve("t1", {{"a.md", "A"}});
  poison();
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "poisoned lock: another task failed inside");
}

TEST_F(NotesSync, LookUpsAnswerWhileADownloadIsHeldBack) {
  // The stored hash 'h' differs from the served one, so stored.md is downloaded too and the final
  // count is 2. The body is the same in both, so the look-up has one right answer at any moment.
  exec("INSERT INTO notes VALUES('stored.md', 'Stored before.', 'h', 1)");
  serve("t1", {{"held.md", "Held"}, {"stored.md", "Stored before."}});
  site_.hold("held.md");
  // The sync blocks until the held file is released, so it needs a thread of its own.
  auto running = std::async(std::launch::async, [this] { return sync(); });
  ASSERT_TRUE(site_.wait_held(std::chrono::seconds(30)));

  const auto table = lecture_commands_with(site_.base());
  auto lookup = std::async(std::launch::async, [&] { return call(table, "note_get", {{"path", "stored.md"}}); });
  const bool answered = lookup.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The release comes before the assertion because futures from std::async wait for their task
  // when destroyed: leaving the test with the download still held would block instead of failing.
  site_.release();
  ASSERT_TRUE(answered) << "the look-up waited for the download";
  auto note = lookup.get();
  ASSERT_TRUE(note.has_value()) << note.error();
  EXPECT_EQ(*note, "Stored before.");
  auto done = running.get();
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->at("downloaded"), 2);
}

// Only the first character of a segment counts, so "a_b" and "b_" are kept. Empty segments are
// kept too, while a segment that is just "." is dropped.
TEST(NotesPathFilter, DropsHiddenAndUnderscoreSegmentsOnly) {
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"docs/_drafts/a.md", false}, {".github/x.md", false}, {"notes/_wip.md", false},
      {"a/.hidden.png", false},     {"a//b.md", true},       {"/a.md", true},
      {"a_b/c.d/e.md", true},       {"a/b_/.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kept_path(c.path), c.kept) << c.path;
}

}  // namespace
}  // namespace quarn::notes::testing
