/*
 * Exercises the commands that write, read, list and search questions, checking their answers and,
 * through SQL, the two tables behind them. An upsert writes a question row and a matching row in
 * the full-text index, and the tests hold the two in step: one row per slug in each, and no change
 * when the index step fails. Searches read the index, so what an upsert puts there decides the
 * titles, the snippets and the order of hits. The Search fixture seeds three questions whose words
 * overlap on purpose, and its last tests cover the time and hit bounds that stop a search.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <format>
#include <future>
#include <string>

#include "library_fixture.h"

namespace quarn::library::testing {
namespace {

using ::testing::HasSubstr;
using QuestionStore = LibraryTest;

// Keeps the order of the answer, so comparing the result checks the ranking as well as the
// membership. A row without a slug throws and fails the test.
std::vector<std::string> slugs_of(const Json& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.at("slug").get<std::string>());
  return out;
}

TEST_F(QuestionStore, GetQuestionMatchesSlugAndAPresentSection) {
  upsert("two-sum", "dsa", "---\ntitle: Two Sum\n---\nFind two numbers.", "---\ntitle: Two Sum\n---");
  // The section narrows the look-up only when it is present and not null; a missing one and a null
  // one behave alike.
  const struct {
    Json args;
    bool found;
  } cases[] = {
      {{{"slug", "two-sum"}}, true},
      {{{"slug", "two-sum"}, {"section", nullptr}}, true},
      {{{"slug", "two-sum"}, {"section", "dsa"}}, true},
      {{{"slug", "two-sum"}, {"section", "sql"}}, false},
      {{{"slug", "two-sum"}, {"section", ""}}, false},  // an empty section is a section
      {{{"slug", "three-sum"}}, false},
  };
  for (const auto& c : cases) {
    auto answer = call("db_get_question", c.args);
    if (!c.found) {
      ASSERT_FALSE(answer.has_value()) << c.args.dump();
      // No match is an error for this command, unlike the listings, which answer an empty array.
      EXPECT_EQ(answer.error(), "Query returned no rows");
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << c.args.dump() << ": " << answer.error();
    EXPECT_EQ(*answer, (Json{{"slug", "two-sum"},
                             {"section", "dsa"},
                             {"frontmatter", "---\ntitle: Two Sum\n---"},
                             {"body", "---\ntitle: Two Sum\n---\nFind two numbers."},
                             {"bodyHash", "h-two-sum"},
                             {"buildId", "b1"}}));
  }
}

// One null column fails the whole answer, even a listing. The index in the text is zero-based
// within each command's own columns: frontmatter comes third in the single look-up, hence 2, and
// second in the listing, hence 1.
TEST_F(QuestionStore, ANullColumnFailsWithTheColumnTypeError) {
  // Seeded by SQL to get the null into the frontmatter column.
  exec(
      "INSERT INTO questions(slug, section, frontmatter, body, body_hash, build_id) "
      "VALUES('broken', 'dsa', NULL, 'text', 'h', 'b')");
  auto question = call("db_get_question", {{"slug", "broken"}});
  ASSERT_FALSE(question.has_value());
  EXPECT_EQ(question.error(), "Invalid column type Null at index: 2, name: frontmatter");
  auto list = call("db_list_section", {{"section", "dsa"}});
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error(), "Invalid column type Null at index: 1, name: frontmatter");
}

TEST_F(QuestionStore, ListsSectionsAndTheirQuestionsInByteOrder) {
  // An empty store and an unknown section both answer an empty array, not an error.
  auto sections = call("db_list_sections");
  ASSERT_TRUE(sections.has_value()) << sections.error();
  EXPECT_EQ(*sections, Json::array());
  auto empty = call("db_list_section", {{"section", "dsa"}});
  ASSERT_TRUE(empty.has_value()) << empty.error();
  EXPECT_EQ(*empty, Json::array());

  // Written out of order and in mixed case: by bytes "Cs" comes before "dsa" and "Z" before "a",
  // while an order that ignores case would put "a" first.
  upsert("b", "sql", "body b", "---\nb\n---");
  upsert("a", "dsa", "body a", "fa");
  upsert("Z", "dsa", "body Z", "fZ");
  upsert("c", "Cs", "body c");
  sections = call("db_list_sections");
  ASSERT_TRUE(sections.has_value()) << sections.error();
  EXPECT_EQ(*sections, (Json{"Cs", "dsa", "sql"}));
  auto dsa = call("db_list_section", {{"section", "dsa"}});
  ASSERT_TRUE(dsa.has_value()) << dsa.error();
  // Listed rows carry the slug and front matter and leave the body out.
  EXPECT_EQ(*dsa, (Json{{{"slug", "Z"}, {"frontmatter", "fZ"}}, {{"slug", "a"}, {"frontmatter", "fa"}}}));
}

// A slug is unique across sections, so the second upsert replaces the first instead of adding a
// row beside it.
TEST_F(QuestionStore, ASlugWrittenInAnotherSectionMovesThere) {
  upsert("two-sum", "dsa", "first");
  upsert("two-sum", "arrays", "second");
  EXPECT_EQ(rows("SELECT slug, section, body FROM questions"),
            (std::vector<std::vector<std::string>>{{"two-sum", "arrays", "second"}}));
  // The index holds one row too, with the new body. Its title is the slug, since this question
  // gives no title of its own.
  EXPECT_EQ(rows("SELECT slug, title, body FROM questions_fts"),
            (std::vector<std::vector<std::string>>{{"two-sum", "two-sum", "second"}}));
  auto dsa = call("db_list_section", {{"section", "dsa"}});
  ASSERT_TRUE(dsa.has_value()) << dsa.error();
  EXPECT_EQ(*dsa, Json::array());
  auto found = call("db_get_question", {{"slug", "two-sum"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->at("section"), "arrays");
}

// Rewriting a question replaces its own index row and no other: the index is searched for the slug's
// words, so slugs whose words contain another's, punctuation-only slugs (which have no words) and
// quotes must still find exactly their row.
TEST_F(QuestionStore, RewritingAQuestionReplacesOnlyItsOwnIndexRow) {
  // "two" is a word of several others, "two-sum" and "sum-two" share both words in another order,
  // a"b and "a b" differ only in punctuation, the escaped bytes spell a word with accents in
  // UTF-8, and "slug : x" resembles a column filter in the query language.
  const std::vector<std::string> slugs = {"two-sum", "two-sum-ii", "sum-two", "Two_Sum",           "two",     "---",
                                          "--",      "a\"b",       "a b",     "\xc3\xa9t\xc3\xa9", "slug : x"};
  for (const auto& slug : slugs) upsert(slug, "dsa", "old " + slug);
  // Each round rewrites one slug, compares the whole index, then puts the old body back so that
  // the next round starts from the same state.
  for (const auto& rewritten : slugs) {
    upsert(rewritten, "dsa", "new " + rewritten);
    std::vector<std::vector<std::string>> expected;
    for (const auto& slug : slugs) expected.push_back({slug, (slug == rewritten ? "new " : "old ") + slug});
    // std::string orders by unsigned bytes, which agrees with SQLite's default text order. Slugs
    // are distinct, so the body never decides a comparison.
    std::ranges::sort(expected);
    EXPECT_EQ(rows("SELECT slug, body FROM questions_fts ORDER BY slug"), expected) << "after rewriting " << rewritten;
    upsert(rewritten, "dsa", "old " + rewritten);
  }
  // The restore of the last round has no comparison after it, so this count shows that it replaced
  // its row too.
  EXPECT_EQ(rows("SELECT count(*) FROM questions_fts"), (std::vector<std::vector<std::string>>{{"11"}}));
}

TEST_F(QuestionStore, UpsertWritesNothingWhenItsIndexStepFails) {
  upsert("kept", "dsa", "old body");
  // Without the index table the second and third statements fail after the question row was written.
  exec("DROP TABLE questions_fts");
  // Every field but the slug differs from the stored row, so a partial write would show in the
  // section, the body or the hash below.
  auto answer = call("db_upsert_question", {{"slug", "kept"},
                                            {"section", "sql"},
                                            {"frontmatter", ""},
                                            {"body", "new body"},
                                            {"bodyHash", "h2"},
                                            {"buildId", "b2"}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_THAT(answer.error(), HasSubstr("no such table"));
  // The question row had already been written when the index step failed, so finding the old
  // values means that the write was undone together with it.
  EXPECT_EQ(rows("SELECT section, body, body_hash FROM questions"),
            (std::vector<std::vector<std::string>>{{"dsa", "old body", "h-kept"}}));
}

TEST_F(QuestionStore, UpsertRequiresEveryArgument) {
  // Only buildId is absent; the empty texts count as given, so the error names the missing
  // argument. The empty table shows that it is raised before anything is written.
  auto answer = call("db_upsert_question",
                     {{"slug", "x"}, {"section", "dsa"}, {"frontmatter", ""}, {"body", ""}, {"bodyHash", ""}});
  ASSERT_FALSE(answer.has_value());
  EXPECT_THAT(answer.error(), HasSubstr("buildId"));
  EXPECT_TRUE(rows("SELECT slug FROM questions").empty());
}

// The word "two" stands in both dsa questions, while "Globex", "hashing" and "target" belong to
// one. "select-all" has no front matter, so its title falls back to the slug.
class Search : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // A fatal assertion in the base set-up returns from that function alone; without this check
    // the upserts would run against a store that was not set up.
    if (HasFatalFailure()) return;
    upsert("two-sum", "dsa",
           "---\ntitle: Two Sum\ncompanies: [Globex]\ntags: [hashing]\n---\nGiven an array of integers, return "
           "indices of the two numbers such that they add up to a target value chosen by the caller.",
           "---\ntitle: Two Sum\ncompanies: [Globex]\ntags: [hashing]\n---");
    upsert("valid-anagram", "dsa", "---\ntitle: Valid Anagram\n---\nDecide whether two strings are anagrams.");
    upsert("select-all", "sql", "Write a query that returns every row.");
  }
};

TEST_F(Search, FindsFrontMatterWordsAndSlugs) {
  // Besides plain words the table covers column filters, a prefix, a phrase and NOT.
  // "title:select" matches through the slug used as a title. Words are not stemmed: "two NOT
  // anagrams" drops valid-anagram because its text has "anagrams", and plain "anagram" finds it by
  // title and slug. No hits is an empty success.
  const struct {
    const char* query;
    std::vector<std::string> slugs;
  } cases[] = {
      {"Globex", {"two-sum"}},          {"hashing", {"two-sum"}},          {"anagram", {"valid-anagram"}},
      {"title:select", {"select-all"}}, {"slug:valid", {"valid-anagram"}}, {"two", {"two-sum", "valid-anagram"}},
      {"quer*", {"select-all"}},        {"\"two numbers\"", {"two-sum"}},  {"two NOT anagrams", {"two-sum"}},
      {"nothingmatches", {}},
  };
  for (const auto& c : cases) {
    auto found = call("db_search", {{"query", c.query}});
    ASSERT_TRUE(found.has_value()) << c.query << ": " << found.error();
    EXPECT_EQ(slugs_of(*found), c.slugs) << c.query;
  }
}

TEST_F(Search, AnswersRowsWithSectionTitleFrontmatterAndMarkedSnippet) {
  auto found = call("db_search", {{"query", "target"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_EQ(found->size(), 1u);
  const Json& row = (*found)[0];
  EXPECT_EQ(row.at("slug"), "two-sum");
  EXPECT_EQ(row.at("section"), "dsa");
  EXPECT_EQ(row.at("title"), "Two Sum");
  EXPECT_EQ(row.at("frontmatter"), "---\ntitle: Two Sum\ncompanies: [Globex]\ntags: [hashing]\n---");
  // The snippet is a window of twelve words here, with an ellipsis where text was cut off. This
  // window reaches the end of the body, so only its front has one.
  EXPECT_EQ(row.at("snippet"), "…that they add up to a <mark>target</mark> value chosen by the caller.");

  auto whole = call("db_search", {{"query", "every"}});
  ASSERT_TRUE(whole.has_value()) << whole.error();
  ASSERT_EQ(whole->size(), 1u);
  // Seven words fit the window whole, so there is no ellipsis on either side.
  EXPECT_EQ((*whole)[0].at("snippet"), "Write a query that returns <mark>every</mark> row.");
}

// A hit in the front matter is enough to find a question but is not quoted. When the text itself
// has no hit, the snippet is the unmarked opening of the text, cut after twelve words if it is
// longer.
TEST_F(Search, SnippetsComeFromTheQuestionsTextNeverItsFrontMatter) {
  upsert("heap-sort", "dsa", "---\ntitle: Heap Sort\ntags: [heap, heap-sort]\n---\nSort the numbers with a heap.\n",
         "---\ntitle: Heap Sort\ntags: [heap, heap-sort]\n---");
  const struct {
    const char* query;
    const char* snippet;
  } cases[] = {
      // Three hits in the front matter, one in the text.
      {"heap", "Sort the numbers with a <mark>heap</mark>.\n"},
      // Only in the front matter: the question is found and shows the opening of its text.
      {"Globex", "Given an array of integers, return indices of the two numbers such…"},
      {"hashing", "Given an array of integers, return indices of the two numbers such…"},
      // The word stands in the title only; its prefix also in the text.
      {"anagram", "Decide whether two strings are anagrams."},
      {"anagram*", "Decide whether two strings are <mark>anagrams</mark>."},
  };
  for (const auto& c : cases) {
    auto found = call("db_search", {{"query", c.query}});
    ASSERT_TRUE(found.has_value()) << c.query << ": " << found.error();
    ASSERT_EQ(found->size(), 1u) << c.query;
    EXPECT_EQ((*found)[0].at("snippet"), c.snippet) << c.query;
  }
}

TEST_F(Search, TitlesComeFromTheFrontMatter) {
  // A quoted title may hold a colon and loses its quotes, the last of several title keys counts,
  // and "subtitle" is not taken for "title". A missing or empty title falls back to the slug.
  const struct {
    const char* slug;
    const char* frontmatter;
    const char* title;
  } cases[] = {
      {"plain", "---\ntitle: Merge Intervals\n---", "Merge Intervals"},
      {"quoted", "---\ntitle: \"Top K: Frequent\"\n---", "Top K: Frequent"},
      {"later-wins", "---\ntitle: First\ntopic: Arrays\ntitle: 'Second'\n---", "Second"},
      {"other-keys-only", "---\nsubtitle: Not This\ntopic: Arrays\n---", "other-keys-only"},
      {"empty-title", "---\ntitle: \"\"\n---", "empty-title"},
      {"no-front-matter", "", "no-front-matter"},
  };
  // The shared word makes one query return all six questions.
  for (const auto& c : cases) upsert(c.slug, "titles", std::string(c.frontmatter) + "\nzebra statement", c.frontmatter);
  auto found = call("db_search", {{"query", "zebra"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  // Must stop the test on a mismatch, because the loop below indexes the answer by the table's
  // length.
  ASSERT_EQ(found->size(), std::size(cases));
  // Position i can be compared directly because these hits come back in the order they were
  // written.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ((*found)[i].at("slug"), cases[i].slug);
    EXPECT_EQ((*found)[i].at("title"), cases[i].title) << cases[i].slug;
  }
}

// Rewriting replaces the index row with a new one at the end, and hits follow index order. So
// two-sum, first before the rewrite, comes after valid-anagram once it has been written again.
TEST_F(Search, ReindexedQuestionsMoveBehindTheOthers) {
  auto before = call("db_search", {{"query", "two"}});
  ASSERT_TRUE(before.has_value()) << before.error();
  EXPECT_EQ(slugs_of(*before), (std::vector<std::string>{"two-sum", "valid-anagram"}));
  upsert("two-sum", "dsa", "Two numbers again.");
  auto after = call("db_search", {{"query", "two"}});
  ASSERT_TRUE(after.has_value()) << after.error();
  EXPECT_EQ(slugs_of(*after), (std::vector<std::string>{"valid-anagram", "two-sum"}));
}

TEST_F(Search, AnswersAtMostFortyRows) {
  // The number is padded to two digits, giving slugs q00 to q44, five more than an answer holds.
  for (int i = 0; i < 45; ++i) upsert(std::format("q{:02}", i), "bulk", "common word");
  auto found = call("db_search", {{"query", "common"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  // The surplus is cut without an error or a marker.
  EXPECT_EQ(found->size(), 40u);
}

TEST_F(Search, AnUnreadableQueryAnswersInTheAppsWords) {
  // Operators without an operand, an open quotation mark, an open bracket, an unknown column and a
  // leading minus all get one text, so the database's own syntax message does not reach the user.
  for (const char* query : {"AND", "OR", "two AND", "\"unclosed", "sum(", "nosuchcolumn: two", "-two"}) {
    auto found = call("db_search", {{"query", query}});
    ASSERT_FALSE(found.has_value()) << query;
    EXPECT_EQ(found.error(),
              "The search could not read that query — close its quotation marks and brackets, or search for plain "
              "words.")
        << query;
  }
}

// A frequent word in a large document used to hold the store for minutes inside one snippet(); the
// bounds now stop such a search with our own text, and every other command gets the store meanwhile.
TEST_F(Search, ASearchOverItsBoundsStopsWithItsTextAndLeavesTheStoreFree) {
  // The phrase has 21 characters, so the body is about 2.1 million characters with 100000 hits for
  // "cat" in a single row.
  std::string big;
  for (int i = 0; i < 100000; ++i) big += "the cat sat on a mat ";
  upsert("big", "bulk", big);

  // The async policy forces a thread of its own; a deferred call would not start until get() and
  // nothing would overlap. search is called directly, with its default bounds.
  auto searching = std::async(std::launch::async, [this] { return search(*db_, "cat"); });
  auto sections = call("db_list_sections");
  ASSERT_TRUE(sections.has_value()) << sections.error();
  EXPECT_EQ(*sections, (Json{"bulk", "dsa", "sql"}));
  // The wait is generous so that a slow machine does not fail the test. If it does run out, the
  // future's destructor still waits for the thread, so the store outlives the search.
  ASSERT_EQ(searching.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  auto found = searching.get();
  // The failure message is clipped, since the answer could quote a very large document.
  ASSERT_FALSE(found.has_value()) << found->dump().substr(0, 200);
  EXPECT_EQ(found.error(), "The search took too long and was stopped — try more specific words.");
  // The stopped search leaves the store usable for the next command.
  EXPECT_EQ(call("db_list_sections").value(), (Json{"bulk", "dsa", "sql"}));
}

TEST_F(Search, EitherBoundStopsTheSearch) {
  // Each row has exactly two hits for "common", the number that the hit bounds below are set
  // around.
  for (int i = 0; i < 45; ++i) upsert(std::format("q{:02}", i), "bulk", "common word, common ground");
  // The hit bound applies to each row and is inclusive: two hits exceed a bound of 1 but pass a
  // bound of 2, although the answer as a whole has far more. A deadline of zero has passed as soon
  // as the search begins.
  const struct {
    const char* name;
    SearchBounds bounds;
    const char* query;
    bool stopped;
  } cases[] = {
      {"within both", {}, "common", false},
      {"deadline passed", {std::chrono::milliseconds(0), 4000}, "common", true},
      {"a row with more hits", {std::chrono::milliseconds(2000), 1}, "common", true},
      {"rows at the hit bound", {std::chrono::milliseconds(2000), 2}, "common", false},
  };
  for (const auto& c : cases) {
    // Rebuilding the command table is how the case's bounds reach db_search.
    table_ = commands_with("http://127.0.0.1:1", c.bounds);
    auto found = call("db_search", {{"query", c.query}});
    if (c.stopped) {
      ASSERT_FALSE(found.has_value()) << c.name;
      EXPECT_EQ(found.error(), kSearchStopped) << c.name;
    } else {
      ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error();
      // 45 rows match; the row limit applies as usual when no bound stops the search.
      EXPECT_EQ(found->size(), 40u) << c.name;
    }
  }
}

}  // namespace
}  // namespace quarn::library::testing
