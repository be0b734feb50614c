// Decoding of what programs and shells print, and the white-space rules of probes and launchers.
#include <gtest/gtest.h>

#include "core/text/utf8.h"

namespace quarn::text {
namespace {

TEST(Text, LossyDecodingReplacesEachMaximalInvalidPart) {
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"plain \xC3\xA9", "plain \xC3\xA9"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // truncated three-byte sequence: one replacement
      {"\xE2\x82"
       "A",
       "\xEF\xBF\xBD"
       "A"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form: each byte on its own
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& row : rows) EXPECT_EQ(decode_utf8_lossy(row.in), row.out) << row.in;
}

TEST(Text, PrefixEndsOnACharacterBoundary) {
  const std::string text =
      "ab\xC3\xA9"
      "c";  // 'é' occupies bytes 2 and 3
  EXPECT_EQ(utf8_prefix(text, 3), "ab");
  EXPECT_EQ(utf8_prefix(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(utf8_prefix(text, 100), text);
}

TEST(Text, WhiteSpaceIsUnicodeWhiteSpace) {
  EXPECT_EQ(trim_white_space(" \t\xC2\xA0v1.2\xE2\x80\x83\n"), "v1.2");
  EXPECT_EQ(trim_white_space(" \n "), "");
  EXPECT_EQ(split_white_space("  deno run\t --quiet "), (std::vector<std::string>{"deno", "run", "--quiet"}));
}

}  // namespace
}  // namespace quarn::text
