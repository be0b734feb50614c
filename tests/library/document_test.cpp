/*
 * Checks the pure text functions behind content storage: sorting manifest paths into questions and
 * other files, cutting out front matter, and decoding bytes that may not be valid UTF-8. Each test
 * walks a table of inputs and exact results with EXPECT, so one bad case is reported and the
 * others still run.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/utf8.h"
#include "library/document.h"

namespace quarn::library {
namespace {

// nullopt means that the path is no question, which differs from a question whose section or slug
// is empty.
struct PathCase {
  std::string path;
  std::optional<QuestionPath> expected;
};

// A question path is "content/", a section up to the next slash, and a slug ending in ".md", all
// case-sensitive. Later slashes stay in the slug, so content/dsa/arrays/two-sum.md gives
// "arrays/two-sum". content/readme.md has no section and is no question.
TEST(MdParts, ClassifiesManifestPaths) {
  const PathCase cases[] = {
      {"content/dsa/two-sum.md", QuestionPath{"dsa", "two-sum"}},
      {"content/dsa/arrays/two-sum.md", QuestionPath{"dsa", "arrays/two-sum"}},
      {"content/dsa/two-sum.tests.json", std::nullopt},
      {"content/readme.md", std::nullopt},
      {"content/dsa/notes.MD", std::nullopt},
      {"content//x.md", QuestionPath{"", "x"}},
      {"content/dsa/.md", QuestionPath{"dsa", ""}},
      {"content/dsa/md", std::nullopt},
      {"content/dsa/x.tests.json.md", QuestionPath{"dsa", "x.tests.json"}},
      {"Content/dsa/two-sum.md", std::nullopt},
      {"other/dsa/two-sum.md", std::nullopt},
      {"content/dsa/two-sum.md.bak", std::nullopt},
      {"content/sql/a&b#c+d e%f~.md", QuestionPath{"sql", "a&b#c+d e%f~"}},
  };
  for (const auto& c : cases) EXPECT_EQ(md_parts(c.path), c.expected) << c.path;
}

// The text must start with "---" and a line feed, and the block ends at the next line feed
// followed by three dashes. That search starts after the opening line, so in "---\n---\nbody" the
// second fence has no line feed of its own left and does not close.
TEST(ExtractFrontmatter, CutsOnlyAnExactBlock) {
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"plain block", "---\ntitle: Two Sum\ntags: [a, b]\n---\nStatement\n", "---\ntitle: Two Sum\ntags: [a, b]\n---"},
      {"block at the end without line feed", "---\ntitle: x\n---", "---\ntitle: x\n---"},
      {"no front matter", "# Two Sum\n", ""},
      {"byte-order mark", "\xEF\xBB\xBF---\ntitle: x\n---\nbody", ""},
      {"CR LF line ends", "---\r\ntitle: x\r\n---\r\nbody", ""},
      {"blank line before the fence", "\n---\ntitle: x\n---\nbody", ""},
      {"no closing fence", "---\ntitle: x\nbody without end\n", ""},
      {"four dashes close, the fourth is left out", "---\ntitle: x\n----\nbody", "---\ntitle: x\n---"},
      {"empty block alone is none", "---\n---\nbody\n", ""},
      {"empty block runs to a later dash line", "---\n---\nlost line\n---\nbody", "---\n---\nlost line\n---"},
      {"LF-only after a CR LF opening is still none", "---\r\ntitle: x\n---\n", ""},
      {"dashes inside a line do not close", "---\na: x---y\n---\n", "---\na: x---y\n---"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_frontmatter(c.text), c.expected) << c.name;
}

// One U+FFFD stands for the longest run that could still have begun a valid character. E2 80 is a
// proper start, so it gives one; in ED A0 80 the A0 may not follow ED, so each of the three bytes
// is replaced separately.
TEST(Utf8Lossy, ReplacesEachMaximalBadSubsequence) {
  const struct {
    const char* name;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"valid text is unchanged", "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"invalid lead bytes", "\xC0\xAF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"truncated three-byte sequence is one replacement", "\xE2\x80z", "\xEF\xBF\xBDz"},
      {"truncated at the end", "ok\xF0\x9F\x98", "ok\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong three-byte form", "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"bad byte after a good lead", "\xC3(", "\xEF\xBF\xBD("},
  };
  for (const auto& c : cases) EXPECT_EQ(text::decode_utf8_lossy(c.bytes), c.expected) << c.name;
}

}  // namespace
}  // namespace quarn::library
