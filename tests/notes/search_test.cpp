// un_search: names and lines, limits, case folding, and what is never read.
#include <sys/stat.h>

#include "notes_fixture.h"

namespace quarn::notes_test {
namespace {

using Search = NotesTest;

std::vector<std::string> summary(const Json& hits) {
  std::vector<std::string> out;
  for (const Json& h : hits)
    out.push_back(h["path"].get<std::string>() + ":" + std::to_string(h["line"].get<int>()) + ":" +
                  h["snippet"].get<std::string>());
  return out;
}

TEST_F(Search, NamesThenLinesWithFiveLineHitsPerFile) {
  std::string text;
  for (int i = 1; i <= 8; ++i) text += "plan " + std::to_string(i) + "\n";
  put(notes() / "plan.md", text);
  // Blanks around the query and its capital letter must not matter. All eight lines match, but
  // only the first five are reported, and the name hit comes on top of them.
  auto hits = run("un_search", {{"query", "  Plan "}});
  ASSERT_TRUE(hits);
  EXPECT_EQ(summary(*hits), (std::vector<std::string>{"plan.md:0:plan.md", "plan.md:1:plan 1", "plan.md:2:plan 2",
                                                      "plan.md:3:plan 3", "plan.md:4:plan 4", "plan.md:5:plan 5"}));
  const Json& name_hit = (*hits)[0];
  std::vector<std::string> keys;
  for (auto it = name_hit.begin(); it != name_hit.end(); ++it) keys.push_back(it.key());
  // The keys are compared in the order in which they are written out, so reordering the fields
  // fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"path", "name", "line", "snippet", "title_match"}));
  EXPECT_TRUE(name_hit["title_match"]);
  EXPECT_FALSE((*hits)[1]["title_match"]);
}

TEST_F(Search, LimitsLineEndingsSnippetsAndCaseFolding) {
  put(notes() / "a.md", "x\r\nÉTÉ here\r\n" + std::string(10, ' ') + std::string(500, 'e') + "été\nlast été");
  put(notes() / "b.md", "été\nété\nété\n");
  struct Row {
    Json args;
    std::size_t count;
  };
  for (const Row& row : std::vector<Row>{{{{"query", "été"}, {"limit", 3}}, 3},
                                         {{{"query", "été"}, {"limit", 0}}, 0},
                                         {{{"query", "été"}, {"limit", nullptr}}, 6},
                                         {{{"query", "   "}}, 0},
                                         {{{"query", "x\nétÉ"}}, 0}}) {
    auto hits = run("un_search", row.args);
    ASSERT_TRUE(hits) << hits.error();
    EXPECT_EQ(hits->size(), row.count) << row.args.dump();
  }
  auto hits = run("un_search", {{"query", "ÉTÉ"}});
  std::vector<std::string> a_hits;
  std::vector<int> a_lines;
  for (const Json& h : *hits)
    if (h["path"] == "a.md") {
      a_hits.push_back(h["snippet"]);
      a_lines.push_back(h["line"]);
    }
  ASSERT_EQ(a_hits.size(), 3u);
  EXPECT_EQ(a_hits[0], "ÉTÉ here") << "the \\r is cut and the case kept";
  // The match sits after 500 other letters, so it is not part of the snippet: the text is cut from
  // the start of the line, not around the match.
  EXPECT_EQ(a_hits[1], std::string(240, 'e')) << "240 characters after the leading spaces";
  EXPECT_EQ(a_hits[2], "last été") << "the last line without a newline";
  EXPECT_EQ(a_lines, (std::vector<int>{2, 3, 4}));
}

TEST_F(Search, SnippetsCountCharactersNotBytes) {
  put(
      notes() / "u.md", std::string("match ") + [] {
        std::string s;
        for (int i = 0; i < 300; ++i) s += "é";
        return s;
      }());
  auto hits = run("un_search", {{"query", "match"}});
  ASSERT_EQ(hits->size(), 1u);
  const std::string snippet = (*hits)[0]["snippet"];
  // "match " takes 6 of the 240 characters and leaves 234 for "é", which is two bytes in UTF-8: 6
  // + 468 = 474 bytes. A cut by bytes would give 240.
  EXPECT_EQ(snippet.size(), 6 + 234 * 2);
}

TEST_F(Search, LargeBinaryHiddenAndSpecialFilesGiveNamesOnly) {
  // The word stands at the very end of about five million bytes, so a line hit would show that the
  // file was searched.
  put(notes() / "big findme.md", std::string(5'000'000, 'a') + "findme");
  put(notes() / "img findme.png", "\x89PNG\xff\xfe findme");
  // These four are left out altogether, even where the name itself matches.
  put(notes() / "_exports" / "findme.md", "findme");
  put(notes() / ".quarn" / "findme.md", "findme");
  put(notes() / "n.md.quarn.json", "findme");
  put(notes() / ".dot.md", "findme");
  // Links and special files among the visible names are never read.
  link("zero findme", "/dev/zero");
  // The read would never end on /dev/zero. "huge.md" below has the word only in its target's text
  // and not in its name, so any hit for it would mean the link was read.
  link("outside findme.md", outside() / "secret.md");
  put(outside() / "huge.md", "findme " + std::string(100, 'x'));
  before_ = tree(outside());
  link("huge.md", outside() / "huge.md");
  // Opening a pipe for reading waits until someone writes, so a search that tried it would hang
  // here.
  ASSERT_EQ(::mkfifo((notes() / "fifo findme").c_str(), 0600), 0);
  auto hits = run("un_search", {{"query", "findme"}});
  ASSERT_TRUE(hits);
  std::vector<std::string> found = summary(*hits);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"big findme.md:0:big findme.md", "fifo findme:0:fifo findme",
                                             "img findme.png:0:img findme.png", "outside findme.md:0:outside findme.md",
                                             "zero findme:0:zero findme"}));
}

TEST_F(Search, BacklinkQueriesFindLinkingLines) {
  put(notes() / "a.md", "see [[Target]] here");
  put(notes() / "Target.md", "self");
  // The brackets are plain text, not a pattern. Target.md does not show up, because neither its
  // name nor its text holds "[[Target".
  auto hits = run("un_search", {{"query", "[[Target"}, {"limit", 60}});
  EXPECT_EQ(summary(*hits), (std::vector<std::string>{"a.md:1:see [[Target]] here"}));
}

}  // namespace
}  // namespace quarn::notes_test
