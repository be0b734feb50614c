/*
 * Checks that percent_decode and decode_utf8_lossy give valid UTF-8 for the inputs here: a
 * malformed escape stays as written, while ill-formed bytes become U+FFFD.
 */
#include <gtest/gtest.h>

#include "core/ipc/percent.h"
#include "core/text/utf8.h"

namespace quarn {
namespace {

TEST(PercentDecode, Table) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"content%2Fdsa%2Ftwo-sum%2Emd", "content/dsa/two-sum.md"},
      {"a%2fb", "a/b"},
      {"100%", "100%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%C3%A9", "\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"plugin%3Aapp%7Cversion", "plugin:app|version"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(Utf8Lossy, ReplacesEachInvalidSubpart) {
  EXPECT_EQ(text::decode_utf8_lossy(std::string_view("ok")), "ok");
  // `\xE2\x82` begins a three-byte character that `z` cuts short, so both bytes share one U+FFFD.
  EXPECT_EQ(text::decode_utf8_lossy(std::string_view("a\xE2\x82z")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(text::decode_utf8_lossy(std::string_view("\xC0\xAF")), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quarn
