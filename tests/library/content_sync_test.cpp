/*
 * Runs the sync_content command end to end against a local fake content service, then checks the
 * answer, the requests made and the rows left in the store. A test sets the service's answers with
 * serve() or service_.set(), calls sync(), and then reads the store with rows() and the request
 * log with requested(). Several tests run the command more than once on one store, because what a
 * run skips, prunes or finds already current depends on what the run before left in assets and
 * meta. Failures are provoked with status codes, malformed bodies, dropped tables and a refusing
 * trigger.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <format>
#include <future>
#include <string>

#include "fake_content_service.h"
#include "library/content_sync.h"
#include "library_fixture.h"

namespace quarn::library::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Rows = std::vector<std::vector<std::string>>;

// A document with front matter, a statement and a solution marker. The tests expect the whole text
// as the body; the front matter is copied into its own column, not cut out.
constexpr const char* kTwoSum =
    "---\ntitle: Two Sum\ntags: [hashing]\n---\nFind two numbers.\n<!-- SOLUTION -->\nUse a map.";

// gtest builds a new fixture object for each test, so each gets its own service process. service_
// is started by the constructor, before SetUp, so its port is known by the time table_ is rebuilt.
class ContentSync : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function; without this check the
    // set-up would go on after a failed one.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(service_.running());
    // Replaces the default table made by LibraryTest so that sync_content asks the fake service.
    // call() reads table_ on each use and so picks up the new one.
    table_ = commands_with(service_.base());
  }

  Result sync(const std::string& token = "tok") { return call("sync_content", {{"token", token}}); }

  // A service answering one build whose files are all served.
  void serve(const std::string& build_id, const ManifestFiles& sections, std::map<std::string, std::string> files,
             std::map<std::string, int> status = {}, std::vector<std::string> hold = {}) {
    service_.set(ServiceState{Json{{"buildId", build_id}}.dump(), manifest_body(build_id, sections), std::move(files),
                              std::move(status), std::move(hold)});
    // Empties the request log, so that requested() lists only what is asked after this serve() and
    // not the requests of an earlier run.
    service_.clear_requests();
  }

  // "<path>?<name>=<first value>&..." of each request served, in order.
  std::vector<std::string> requested() {
    std::vector<std::string> out;
    for (const auto& r : service_.requests()) {
      std::string line = r.at("path");
      char sep = '?';
      // Iterating a nlohmann::json object goes by sorted name, so build comes before path whatever
      // order the client sent. The values are already decoded, which is why the expected lines
      // hold no percent escapes.
      for (const auto& [name, values] : r.at("query").items()) {
        line += sep + name + "=" + values.at(0).get<std::string>();
        sep = '&';
      }
      out.push_back(std::move(line));
    }
    return out;
  }

  // downloaded and skipped count manifest entries, while pruned counts removed questions only: a
  // removed sidecar file does not raise it.
  static Json stats(const std::string& build_id, int downloaded, int skipped, int pruned, bool current) {
    return Json{{"build_id", build_id},
                {"downloaded", downloaded},
                {"skipped", skipped},
                {"pruned", pruned},
                {"already_current", current}};
  }

  FakeContentService service_;
};

// Covers both kinds of storage: a .md file inside a section folder becomes a question and an index
// row, while the sidecar and content/readme.md go to files. assets gets a row for each of the
// four.
TEST_F(ContentSync, FirstRunStoresEveryFileAndTheSecondIsAlreadyCurrent) {
  // The length is given because the second byte is NUL, which would end a plain C string. Two raw
  // bytes and twelve of JSON make 14.
  const std::string sidecar("\xff\x00{\"cases\":[]}", 14);
  serve("b1",
        {{"sql", {{"content/sql/select.md", "h3"}}},
         {"dsa", {{"content/dsa/two-sum.tests.json", "h2"}, {"content/dsa/two-sum.md", "h1"}}},
         {"misc", {{"content/readme.md", "h4"}}}},
        {{"content/dsa/two-sum.md", kTwoSum},
         {"content/dsa/two-sum.tests.json", sidecar},
         {"content/sql/select.md", "Bad byte \xff here."},
         {"content/readme.md", "# Read me"}});

  ::testing::internal::CaptureStderr();
  // The spaces and line feed around the token must be trimmed: the header check below expects
  // exactly "Bearer tok".
  auto first = sync("  tok \n");
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, stats("b1", 4, 0, 0, false));
  // Compared whole, not by substring, so a run that removes nothing must print no prune line.
  EXPECT_EQ(diagnostics, "[sync] content sync started\n");

  EXPECT_EQ(requested(), (std::vector<std::string>{
                             "/v1/latest",
                             "/v1/manifest?build=b1",
                             "/v1/file?build=b1&path=content/dsa/two-sum.md",
                             "/v1/file?build=b1&path=content/dsa/two-sum.tests.json",
                             "/v1/file?build=b1&path=content/readme.md",
                             "/v1/file?build=b1&path=content/sql/select.md",
                         }));
  for (const auto& r : service_.requests()) EXPECT_EQ(r.at("authorization"), "Bearer tok");

  // Question text is decoded as UTF-8, so the stray FF byte becomes U+FFFD (EF BF BD). The hash
  // column still holds the manifest's h3; it is not recomputed from the changed text.
  EXPECT_EQ(rows("SELECT slug, section, frontmatter, body, body_hash, build_id FROM questions ORDER BY slug"),
            (Rows{{"select", "sql", "", "Bad byte \xEF\xBF\xBD here.", "h3", "b1"},
                  {"two-sum", "dsa", "---\ntitle: Two Sum\ntags: [hashing]\n---", kTwoSum, "h1", "b1"}}));
  // The index's title column holds the slug, not the front matter title: "two-sum", although the
  // document says "Two Sum".
  EXPECT_EQ(rows("SELECT slug, title, body FROM questions_fts ORDER BY slug"),
            (Rows{{"select", "select", "Bad byte \xEF\xBF\xBD here."}, {"two-sum", "two-sum", kTwoSum}}));
  // Files other than questions keep their bytes as served: FF and 00 come back unchanged in the
  // hex dump.
  EXPECT_EQ(rows("SELECT path, hex(data), hash, build_id FROM files ORDER BY path"),
            (Rows{{"content/dsa/two-sum.tests.json", "FF007B226361736573223A5B5D7D", "h2", "b1"},
                  {"content/readme.md", "232052656164206D65", "h4", "b1"}}));
  EXPECT_EQ(rows("SELECT path, hash FROM assets ORDER BY path"), (Rows{{"content/dsa/two-sum.md", "h1"},
                                                                       {"content/dsa/two-sum.tests.json", "h2"},
                                                                       {"content/readme.md", "h4"},
                                                                       {"content/sql/select.md", "h3"}}));
  EXPECT_EQ(rows("SELECT key, value FROM meta WHERE key IN ('build_id', 'pruned_v1') ORDER BY key"),
            (Rows{{"build_id", "b1"}, {"pruned_v1", "1"}}));

  // With the build id and the prune mark stored, the second run stops after /v1/latest. It never
  // reads the manifest, so skipped is 0 although four files are stored.
  service_.clear_requests();
  auto second = sync();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, stats("b1", 0, 0, 0, true));
  EXPECT_EQ(requested(), (std::vector<std::string>{"/v1/latest"}));
}

// Compares the dumped text because key order matters here. A plain nlohmann::json object would
// sort its keys and put already_current first.
TEST(SyncStatsJson, KeepsTheAnswersKeyOrder) {
  EXPECT_EQ(to_json(SyncStats{"b9", 1, 2, 3, false}).dump(),
            R"({"build_id":"b9","downloaded":1,"skipped":2,"pruned":3,"already_current":false})");
}

// Each file is committed by itself, and build_id and pruned_v1 are written only after a complete
// run. A failed run is therefore never taken for current, and the next one resumes by comparing
// hashes.
TEST_F(ContentSync, AnInterruptedRunKeepsEarlierFilesAndTheNextSkipsThem) {
  const ManifestFiles manifest{
      {"dsa", {{"content/dsa/a.md", "ha"}, {"content/dsa/b.md", "hb"}, {"content/dsa/c.md", "hc"}}}};
  const std::map<std::string, std::string> files{
      {"content/dsa/a.md", "A"}, {"content/dsa/b.md", "B"}, {"content/dsa/c.md", "C"}};
  serve("b1", manifest, files, {{"file:content/dsa/b.md", 500}});
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  // A failure tied to one file starts with its path; failures of latest or manifest carry no path.
  EXPECT_THAT(failed.error(), StartsWith("content/dsa/b.md: "));
  EXPECT_THAT(failed.error(), HasSubstr("500"));
  EXPECT_EQ(rows("SELECT slug FROM questions"), (Rows{{"a"}}));
  EXPECT_EQ(rows("SELECT path FROM assets"), (Rows{{"content/dsa/a.md"}}));
  EXPECT_TRUE(rows("SELECT key FROM meta WHERE key IN ('build_id', 'pruned_v1')").empty());

  // The same build again: a is already stored with hash ha and is skipped, while b and c are
  // fetched, giving 2 downloaded and 1 skipped.
  serve("b1", manifest, files);
  auto resumed = sync();
  ASSERT_TRUE(resumed.has_value()) << resumed.error();
  EXPECT_EQ(*resumed, stats("b1", 2, 1, 0, false));
  EXPECT_EQ(requested(),
            (std::vector<std::string>{"/v1/latest", "/v1/manifest?build=b1", "/v1/file?build=b1&path=content/dsa/b.md",
                                      "/v1/file?build=b1&path=content/dsa/c.md"}));
  EXPECT_EQ(rows("SELECT slug, body FROM questions ORDER BY slug"), (Rows{{"a", "A"}, {"b", "B"}, {"c", "C"}}));
}

// A file whose write fails is rolled back alone: the files before it stay written, it keeps the version
// stored before in both the table and the index, and the next run fetches it and the rest.
TEST_F(ContentSync, AFailedWriteKeepsThatFilesOldVersionAndTheFilesBeforeIt) {
  const ManifestFiles old_manifest{{"dsa", {{"content/dsa/b.md", "hb0"}}}};
  serve("b0", old_manifest, {{"content/dsa/b.md", "old b"}});
  ASSERT_TRUE(sync().has_value());

  const ManifestFiles manifest{
      {"dsa", {{"content/dsa/a.md", "ha"}, {"content/dsa/b.md", "hb"}, {"content/dsa/c.md", "hc"}}}};
  const std::map<std::string, std::string> files{
      {"content/dsa/a.md", "new a"}, {"content/dsa/b.md", "new b"}, {"content/dsa/c.md", "new c"}};
  serve("b1", manifest, files);
  // Makes the write of b fail inside SQLite while its download succeeds. The trigger sits on
  // assets, so the question and index rows keep their old text only if all three tables are
  // written in one transaction.
  exec(
      "CREATE TRIGGER refuse_b BEFORE INSERT ON assets WHEN NEW.path = 'content/dsa/b.md' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "content/dsa/b.md: refused");
  EXPECT_EQ(rows("SELECT slug, body, body_hash FROM questions ORDER BY slug"),
            (Rows{{"a", "new a", "ha"}, {"b", "old b", "hb0"}}));
  EXPECT_EQ(rows("SELECT slug, body FROM questions_fts ORDER BY slug"), (Rows{{"a", "new a"}, {"b", "old b"}}));
  EXPECT_EQ(rows("SELECT path, hash FROM assets ORDER BY path"),
            (Rows{{"content/dsa/a.md", "ha"}, {"content/dsa/b.md", "hb0"}}));

  exec("DROP TRIGGER refuse_b");
  // b is stored with hb0 but listed with hb, so it is fetched again. a already has ha and is the
  // one skipped.
  serve("b1", manifest, files);
  auto resumed = sync();
  ASSERT_TRUE(resumed.has_value()) << resumed.error();
  EXPECT_EQ(*resumed, stats("b1", 2, 1, 0, false));
  EXPECT_EQ(rows("SELECT slug, body FROM questions_fts ORDER BY slug"),
            (Rows{{"a", "new a"}, {"b", "new b"}, {"c", "new c"}}));
}

// Every file of a larger build is stored once, the index matches the table, a path listed twice with
// one hash is fetched once, and the store's commits wait for the disk again once the files are in.
TEST_F(ContentSync, ALargeBuildIsStoredWholeAndTheStoreKeepsItsDurability) {
  // 2 is SQLite's FULL level. The same check after the run catches a sync that lowers the level
  // for speed and does not restore it.
  EXPECT_EQ(rows("PRAGMA synchronous"), (Rows{{"2"}}));
  constexpr int kFiles = 450;
  ManifestFiles manifest;
  std::map<std::string, std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    // Spreads the files over three sections, so file 4 is content/s1/q004.md with hash h4 and body
    // "body 4".
    const std::string path = std::format("content/s{}/q{:03}.md", i % 3, i);
    manifest[std::format("s{}", i % 3)][path] = std::format("h{}", i);
    files[path] = std::format("body {}", i);
  }
  // Lists the first file again under another section with its own hash h0. That makes 451 entries
  // for 450 paths, and the second entry counts as the one skipped.
  manifest["t"]["content/s0/q000.md"] = "h0";
  serve("b1", manifest, files);
  auto done = sync();
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(*done, stats("b1", kFiles, 1, 0, false));
  EXPECT_EQ(rows("SELECT count(*) FROM questions"), (Rows{{std::to_string(kFiles)}}));
  // The join proves that each question has an index row with the same body. The plain count after
  // it is needed too, as the join cannot see index rows that match no question.
  EXPECT_EQ(rows("SELECT count(*) FROM questions q JOIN questions_fts f ON f.slug = q.slug AND f.body = q.body"),
            (Rows{{std::to_string(kFiles)}}));
  EXPECT_EQ(rows("SELECT count(*) FROM questions_fts"), (Rows{{std::to_string(kFiles)}}));
  EXPECT_EQ(rows("SELECT count(*) FROM assets"), (Rows{{std::to_string(kFiles)}}));
  EXPECT_EQ(rows("PRAGMA synchronous"), (Rows{{"2"}}));
}

// A valid manifest without sections means that nothing exists upstream, not that something failed,
// so the stored content is removed.
TEST_F(ContentSync, AnEmptyManifestPrunesEverything) {
  serve("b1", {{"dsa", {{"content/dsa/a.md", "ha"}, {"content/dsa/b.md", "hb"}, {"content/dsa/a.tests.json", "ht"}}}},
        {{"content/dsa/a.md", "A"}, {"content/dsa/b.md", "B"}, {"content/dsa/a.tests.json", "{}"}});
  ASSERT_TRUE(sync().has_value());
  // Progress belongs to the user and must outlive the question it points to.
  exec("INSERT INTO progress VALUES('u1', 'a', 'solved', 1, NULL)");

  serve("b2", {}, {});
  ::testing::internal::CaptureStderr();
  auto pruned = sync();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(pruned.has_value()) << pruned.error();
  // Three files vanish, but only the two questions count as pruned; a.tests.json goes without
  // being counted.
  EXPECT_EQ(*pruned, stats("b2", 0, 0, 2, false));
  EXPECT_THAT(diagnostics, HasSubstr("[sync] pruned 2 question(s) removed upstream\n"));
  for (const char* table : {"questions", "questions_fts", "files", "assets"})
    EXPECT_EQ(rows(std::string("SELECT count(*) FROM ") + table), (Rows{{"0"}})) << table;
  EXPECT_EQ(rows("SELECT slug FROM progress"), (Rows{{"a"}}));
  EXPECT_EQ(rows("SELECT value FROM meta WHERE key = 'build_id'"), (Rows{{"b2"}}));
}

// Pruning has to go by slug as well as by path. content/dsa/two-sum.md is gone, but its slug lives
// on under content/arrays, so deleting the question along with its old path would lose it.
TEST_F(ContentSync, AQuestionMovedToAnotherSectionKeepsItsSlug) {
  serve("b1", {{"dsa", {{"content/dsa/two-sum.md", "h1"}, {"content/dsa/other.md", "h2"}}}},
        {{"content/dsa/two-sum.md", kTwoSum}, {"content/dsa/other.md", "Other"}});
  ASSERT_TRUE(sync().has_value());

  serve("b2", {{"arrays", {{"content/arrays/two-sum.md", "h1"}}}, {"dsa", {{"content/dsa/other.md", "h2"}}}},
        {{"content/arrays/two-sum.md", kTwoSum}, {"content/dsa/other.md", "Other"}});
  auto moved = sync();
  ASSERT_TRUE(moved.has_value()) << moved.error();
  // The moved file has the same hash h1, yet it is fetched, because hashes are compared per path
  // and the new path has none stored. The untouched question keeps build id b1.
  EXPECT_EQ(*moved, stats("b2", 1, 1, 0, false));
  EXPECT_EQ(rows("SELECT slug, section, build_id FROM questions ORDER BY slug"),
            (Rows{{"other", "dsa", "b1"}, {"two-sum", "arrays", "b2"}}));
  EXPECT_EQ(rows("SELECT path FROM assets ORDER BY path"),
            (Rows{{"content/arrays/two-sum.md"}, {"content/dsa/other.md"}}));
  EXPECT_EQ(rows("SELECT count(*) FROM questions_fts WHERE slug = 'two-sum'"), (Rows{{"1"}}));
}

// Both paths give the slug x. Files are stored in path order, so content/b/x.md overwrites the row
// written from content/a/x.md, and both still count as downloaded.
TEST_F(ContentSync, TwoPathsWithOneSlugLeaveTheLaterOne) {
  const ManifestFiles manifest{{"a", {{"content/a/x.md", "h1"}}}, {"b", {{"content/b/x.md", "h2"}}}};
  serve("b1", manifest, {{"content/a/x.md", "from a"}, {"content/b/x.md", "from b"}});
  auto first = sync();
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, stats("b1", 2, 0, 0, false));
  EXPECT_EQ(rows("SELECT slug, section, body FROM questions"), (Rows{{"x", "b", "from b"}}));

  serve("b2", manifest, {{"content/a/x.md", "from a"}, {"content/b/x.md", "from b"}});
  auto second = sync();
  ASSERT_TRUE(second.has_value()) << second.error();
  // assets remembers both paths, so neither is fetched again. If only the winning path were kept,
  // the two would replace each other on each new build.
  EXPECT_EQ(*second, stats("b2", 0, 2, 0, false));
}

TEST_F(ContentSync, PathsAndBuildIdsReachTheServiceUnchanged) {
  // Holds characters with a meaning in URLs (& # + % =, a space) and a non-ASCII letter.
  // Unescaped, "x&path=y.md" would reach the service as the path "content/dsa/x" plus a second
  // path value.
  const std::vector<std::string> paths = {"content/sql/a&b#c+d e%f~.md", "content/dsa/\xC3\xA9.md",
                                          "content/dsa/two-sum.md", "content/dsa/x&path=y.md"};
  ManifestFiles manifest;
  std::map<std::string, std::string> files;
  for (const auto& path : paths) {
    // "content/" is 8 characters long and the sections used here have 3 letters, so this yields
    // "sql" or "dsa".
    manifest[path.substr(8, 3)][path] = "h";
    files[path] = "body of " + path;
  }
  service_.set(ServiceState{R"({"buildId":"7+1 &x"})", manifest_body("7+1 &x", manifest), files, {}, {}});
  service_.clear_requests();
  auto done = sync();
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->at("downloaded"), 4);

  std::vector<std::string> asked;
  for (const auto& r : service_.requests()) {
    if (r.at("path") == "/v1/latest") continue;
    // The expected value is a list of one, so the build id must arrive undamaged and be sent only
    // once. The request for latest has no build and is left out above.
    EXPECT_EQ(r.at("query").at("build"), Json{"7+1 &x"}) << r.dump();
    if (r.at("path") == "/v1/file") {
      EXPECT_EQ(r.at("query").size(), 2u) << r.dump();
      asked.push_back(r.at("query").at("path").at(0));
    }
  }
  std::vector<std::string> sorted = paths;
  // The files are asked for in path order, not in the order listed above. std::string compares
  // bytes as unsigned, so the name starting with C3 comes after the ASCII ones.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(asked, sorted);
  for (const auto& path : paths) {
    // Cuts 12 leading characters ("content/dsa/") and 3 trailing ones (".md").
    // "content/dsa/two-sum.md" has 22, so 7 remain: "two-sum". The slug is pasted into the SQL
    // text, which works because none of these paths has a single quote.
    const std::string slug = path.substr(12, path.size() - 15);
    EXPECT_EQ(rows("SELECT body FROM questions WHERE slug = '" + slug + "'"), (Rows{{"body of " + path}})) << path;
  }
}

// A repeated field is an error even when both values agree. A parser that lets the last one win
// would read the "repeated files" case as an empty section, and files missing from a manifest are
// pruned.
TEST_F(ContentSync, UndecodableAnswersFailTheRun) {
  const struct {
    const char* name;
    std::string latest;
    std::string manifest;
    const char* error;
  } cases[] = {
      {"repeated buildId in the manifest", R"({"buildId":"b1"})", R"({"buildId":"b1","buildId":"b2","sections":{}})",
       "duplicate field `buildId`"},
      {"repeated buildId in latest", R"({"buildId":"b1","buildId":"b1"})", R"({"buildId":"b1","sections":{}})",
       "duplicate field `buildId`"},
      {"missing sections", R"({"buildId":"b1"})", R"({"buildId":"b1"})", "missing field `sections`"},
      {"repeated files", R"({"buildId":"b1"})",
       R"({"buildId":"b1","sections":{"dsa":{"files":{"content/dsa/a.md":"h"},"files":{}}}})",
       "duplicate field `files`"},
      {"not JSON", "<html>", "", "error decoding response body"},
  };
  for (const auto& c : cases) {
    // Sets the raw bodies directly, as serve() can only build well-formed ones.
    service_.set(ServiceState{c.latest, c.manifest, {{"content/dsa/a.md", "A"}}, {}, {}});
    auto failed = sync();
    ASSERT_FALSE(failed.has_value()) << c.name;
    EXPECT_THAT(failed.error(), StartsWith("error decoding response body: ")) << c.name;
    EXPECT_THAT(failed.error(), HasSubstr(c.error)) << c.name;
  }
  // The cases share one store, so this shows that none of them left a question or marked a build
  // as complete.
  EXPECT_EQ(rows("SELECT count(*) FROM questions"), (Rows{{"0"}}));
  EXPECT_TRUE(rows("SELECT key FROM meta WHERE key IN ('build_id', 'pruned_v1')").empty());
}

TEST_F(ContentSync, ServiceFailuresAnswerTheClientTextWithoutAPath) {
  serve("b1", {{"dsa", {{"content/dsa/a.md", "h"}}}}, {{"content/dsa/a.md", "A"}}, {{"latest", 503}});
  auto latest = sync();
  ASSERT_FALSE(latest.has_value());
  EXPECT_THAT(latest.error(), StartsWith("HTTP status server error (503)"));

  serve("b1", {{"dsa", {{"content/dsa/a.md", "h"}}}}, {{"content/dsa/a.md", "A"}}, {{"manifest", 404}});
  auto manifest = sync();
  ASSERT_FALSE(manifest.has_value());
  EXPECT_THAT(manifest.error(), StartsWith("HTTP status client error (404)"));

  // Points the command at a loopback port where no service is expected. The exact error text is
  // left open; it only must not be empty or name a content path.
  table_ = commands_with("http://127.0.0.1:1");
  auto unreachable = sync();
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_FALSE(unreachable.error().empty());
  EXPECT_THAT(unreachable.error(), ::testing::Not(HasSubstr("content/")));
}

// latest only chooses which manifest to ask for. From then on the manifest's own id counts: the
// file requests, the question rows and meta all use b3.
TEST_F(ContentSync, TheManifestsBuildIdIsTheOneStored) {
  service_.set(ServiceState{R"({"buildId":"b2"})",
                            manifest_body("b3", {{"dsa", {{"content/dsa/a.md", "h"}}}}),
                            {{"content/dsa/a.md", "A"}},
                            {},
                            {}});
  service_.clear_requests();
  auto done = sync();
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(*done, stats("b3", 1, 0, 0, false));
  EXPECT_EQ(requested()[1], "/v1/manifest?build=b2");
  EXPECT_EQ(requested()[2], "/v1/file?build=b3&path=content/dsa/a.md");
  EXPECT_EQ(rows("SELECT build_id FROM questions"), (Rows{{"b3"}}));
  EXPECT_EQ(rows("SELECT value FROM meta WHERE key = 'build_id'"), (Rows{{"b3"}}));
}

TEST_F(ContentSync, AStoreFailureNamesThePathAndRollsTheFileBack) {
  serve("b1", {{"misc", {{"content/readme.md", "h"}}}}, {{"content/readme.md", "R"}});
  // The readme is stored in files, so its write fails here. The empty assets table matters: a
  // leftover hash would make the next run skip a file that was never stored.
  exec("DROP TABLE files");
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "content/readme.md: no such table: files");
  EXPECT_EQ(rows("SELECT count(*) FROM assets"), (Rows{{"0"}}));
}

TEST_F(ContentSync, APruneFailureIsReportedAndLeavesTheMetaKeys) {
  serve("b1", {{"misc", {{"content/readme.md", "h"}}}}, {{"content/readme.md", "R"}});
  // The readme is no question and its write does not touch the index, so the run gets through the
  // download and fails only when pruning. The stored file stays, as it was committed before.
  exec("DROP TABLE questions_fts");
  auto failed = sync();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "prune: no such table: questions_fts");
  EXPECT_EQ(rows("SELECT path FROM files"), (Rows{{"content/readme.md"}}));
  EXPECT_TRUE(rows("SELECT key FROM meta WHERE key IN ('build_id', 'pruned_v1')").empty());
}

// The stored build id alone does not make a store current; without pruned_v1 the manifest is read
// and pruning runs, even for the same build.
TEST_F(ContentSync, ABuildIdWithoutThePruneMarkMakesOneFullPass) {
  serve("b1", {{"dsa", {{"content/dsa/a.md", "h"}}}}, {{"content/dsa/a.md", "A"}});
  ASSERT_TRUE(sync().has_value());
  exec("DELETE FROM meta WHERE key = 'pruned_v1'");
  // This question has no assets row, so pruning must compare the questions themselves with the
  // manifest and not only the recorded paths.
  exec("INSERT INTO questions VALUES('stray', 'dsa', '', '', '', '')");
  auto pass = sync();
  ASSERT_TRUE(pass.has_value()) << pass.error();
  EXPECT_EQ(*pass, stats("b1", 0, 1, 1, false));
  auto current = sync();
  ASSERT_TRUE(current.has_value()) << current.error();
  EXPECT_EQ(current->at("already_current"), true);
}

// The store must stay usable while a file is downloading. If sync_content kept it locked across
// the request, the look-up would wait until the file is released.
TEST_F(ContentSync, LookUpsAnswerWhileAFileIsHeldBack) {
  upsert("stored", "dsa", "Stored before.");
  serve("b1", {{"dsa", {{"content/dsa/held.md", "h"}}}}, {{"content/dsa/held.md", "Held"}}, {},
        {"content/dsa/held.md"});
  // launch::async forces a thread of its own. A deferred task would not start before get(), and
  // the held request would never be made.
  auto running = std::async(std::launch::async, [this] { return sync(); });
  ASSERT_TRUE(service_.wait_held(std::chrono::seconds(30)));

  auto lookup = std::async(std::launch::async, [this] { return call("db_get_question", {{"slug", "stored"}}); });
  const bool answered = lookup.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // Read before release(), since afterwards the sync may finish at any moment. A timeout after
  // zero seconds means it is still running.
  const bool sync_still_running = running.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
  // Released before any assertion on the results: a failed ASSERT returns at once, and the
  // destructor of a std::async future waits for its task, which would still be stuck on the held
  // file.
  service_.release();
  ASSERT_TRUE(answered) << "the look-up waited for the download";
  EXPECT_TRUE(sync_still_running);
  auto question = lookup.get();
  ASSERT_TRUE(question.has_value()) << question.error();
  EXPECT_EQ(question->at("body"), "Stored before.");

  auto done = running.get();
  ASSERT_TRUE(done.has_value()) << done.error();
  // The one pruned is "stored", which was written by hand and is not in the manifest.
  EXPECT_EQ(*done, stats("b1", 1, 0, 1, false));
}

}  // namespace
}  // namespace quarn::library::testing
