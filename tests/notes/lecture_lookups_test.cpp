/*
 * Checks the status, single-note and full-text search commands by seeding the store with SQL and
 * comparing their answers as JSON or error text. Each test fills the tables directly, then sends a
 * command by name through the command table, so no sync has to run first. Status and single-note
 * lookups read the notes table while search reads the full-text table, and a seeded note therefore
 * goes into both. The last two tests break the store, first its lock and then its tables, to see
 * that failures come back as errors and not as empty answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lecture_fixture.h"
#include "notes/lecture_commands.h"

namespace quarn::notes::testing {
namespace {

using ::testing::HasSubstr;

class NotesLookups : public StoreTest {
 protected:
  Result ask(const std::string& name, Json args = Json::object()) { return call(table_, name, std::move(args)); }

  // Path and body are pasted between single quotes in the SQL, so neither may contain one. The
  // hash and the time are fixed fillers.
  void note(const std::string& path, const std::string& body) {
    exec("INSERT INTO notes VALUES('" + path + "', '" + body + "', 'h', 1);" +
         "INSERT INTO notes_fts(path, body) VALUES('" + path + "', '" + body + "');");
  }

  std::vector<std::string> hit_paths(const Json& hits) {
    std::vector<std::string> out;
    for (const auto& hit : hits) out.push_back(hit.at("path"));
    return out;
  }

  // Building the commands takes a site address, but these lookups answer from the store, so no
  // server is started.
  std::vector<Command> table_ = lecture_commands_with("http://127.0.0.1:1");
};

TEST_F(NotesLookups, StatusCountsNotesOnlyAndReadsTheTreeHash) {
  EXPECT_EQ(ask("notes_status")->dump(), R"({"count":0,"treeSha":null})");

  // The asset row must leave the count at 0, while the hash changes from null to "t1".
  exec("INSERT INTO note_assets VALUES('img/a.png', X'01', 'h'); INSERT INTO meta VALUES('notes_tree_sha', 't1');");
  EXPECT_EQ(ask("notes_status")->dump(), R"({"count":0,"treeSha":"t1"})");

  note("a.md", "A");
  note("b.md", "B");
  EXPECT_EQ(ask("notes_status")->dump(), R"({"count":2,"treeSha":"t1"})");

  // A value the meta reader cannot take as text reads as no hash, not as a failure.
  exec("UPDATE meta SET value = X'00' WHERE key = 'notes_tree_sha'");
  EXPECT_EQ(ask("notes_status")->dump(), R"({"count":2,"treeSha":null})");
}

TEST_F(NotesLookups, NoteGetMatchesThePathExactly) {
  note("arrays/Intro.md", "Intro text");
  // Another case, a missing extension and a leading slash each give null as a successful answer,
  // so an absent note is not an error.
  const struct {
    const char* path;
    Json answer;
  } cases[] = {
      {"arrays/Intro.md", "Intro text"},
      {"arrays/intro.md", nullptr},
      {"arrays/Intro", nullptr},
      {"/arrays/Intro.md", nullptr},
  };
  for (const auto& c : cases) {
    auto answer = ask("note_get", {{"path", c.path}});
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.path;
  }
}

TEST_F(NotesLookups, SearchUsesTheFullTextSyntaxAndLimits) {
  note("graphs.md", "Breadth first search visits a graph level by level");
  note("trees.md", "Depth first search walks a tree");
  note("arrays.md", "Binary search halves a sorted array");

  // "search" is in all three bodies, so NOT graph leaves two. "lev*" matches by prefix, and "path:
  // trees" can match only the path column, as the body of trees.md says "tree".
  const struct {
    const char* query;
    std::vector<std::string> paths;
  } cases[] = {
      {"search NOT graph", {"trees.md", "arrays.md"}},
      {"first AND tree", {"trees.md"}},
      {"\"sorted array\"", {"arrays.md"}},
      {"lev*", {"graphs.md"}},
      {"path: trees", {"trees.md"}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    auto hits = ask("notes_search", {{"query", c.query}});
    ASSERT_TRUE(hits.has_value()) << c.query << ": " << hits.error();
    auto found = hit_paths(*hits);
    // Both lists are sorted because the ranking of the hits is not what is checked here.
    std::ranges::sort(found);
    auto wanted = c.paths;
    std::ranges::sort(wanted);
    EXPECT_EQ(found, wanted) << c.query;
  }

  auto hit = ask("notes_search", {{"query", "halves"}});
  ASSERT_TRUE(hit.has_value());
  // The body is short enough to be the whole snippet, so it has no ellipsis.
  EXPECT_EQ(hit->dump(), R"([{"path":"arrays.md","snippet":"Binary search <mark>halves</mark> a sorted array"}])");

  // The engine's own texts, passed on unchanged.
  for (const auto& [query, error] : std::vector<std::pair<std::string, std::string>>{
           {"\"unbalanced", "unterminated string"}, {"graph AND", "fts5: syntax error near \"\""}}) {
    auto broken = ask("notes_search", {{"query", query}});
    ASSERT_FALSE(broken.has_value()) << query;
    EXPECT_EQ(broken.error(), error) << query;
  }
}

TEST_F(NotesLookups, SearchAnswersAtMostFortyShortSnippets) {
  std::string words;
  for (int i = 0; i < 60; ++i) words += "filler" + std::to_string(i) + " ";
  // Every note holds the needle between two runs of 60 words. With 45 matches, an answer of 40
  // shows the limit at work, and the snippet has to be cut on both sides.
  for (int i = 0; i < 45; ++i) note("n" + std::to_string(i) + ".md", words + "needle " + words);

  auto hits = ask("notes_search", {{"query", "needle"}});
  ASSERT_TRUE(hits.has_value()) << hits.error();
  ASSERT_EQ(hits->size(), 40u);
  const std::string snippet = hits->at(0).at("snippet");
  EXPECT_THAT(snippet, HasSubstr("<mark>needle</mark>"));
  EXPECT_TRUE(snippet.starts_with("…") && snippet.ends_with("…")) << snippet;
  // Words are parted by single spaces, so 11 spaces mean at most 12 words.
  EXPECT_LE(std::ranges::count(snippet, ' '), 11) << snippet;
}

TEST_F(NotesLookups, StoreFailuresAnswerTheStoreText) {
  // The lock stays failed for the whole loop, so each of the three commands meets it.
  poison();
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"notes_status", Json::object()}, {"note_get", {{"path", "a.md"}}}, {"notes_search", {{"query", "a"}}}}) {
    auto failed = ask(name, args);
    ASSERT_FALSE(failed.has_value()) << name;
    EXPECT_EQ(failed.error(), "poisoned lock: another task failed inside") << name;
  }
}

TEST_F(NotesLookups, AMissingTableIsAnErrorNotAnAbsentNote) {
  exec("DROP TABLE notes; DROP TABLE notes_fts;");
  // A success becomes "(answered)", so a command that wrongly succeeds fails the comparison
  // instead of having a missing error read.
  const auto error_of = [](const Result& r) { return r ? std::string("(answered)") : r.error(); };
  EXPECT_EQ(error_of(ask("note_get", {{"path", "a.md"}})), "no such table: notes");
  EXPECT_EQ(error_of(ask("notes_status")), "no such table: notes");
  // With both tables gone, the name in the text shows which one the search reads first.
  EXPECT_EQ(error_of(ask("notes_search", {{"query", "a"}})), "no such table: notes_fts");
}

}  // namespace
}  // namespace quarn::notes::testing
