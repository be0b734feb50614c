/*
 * Holds answer_text to the JSON library's own dump, over chosen values, single bytes, seeded
 * random strings and megabyte texts. reference() supplies the expected text, so the rules for
 * escapes, numbers and ill-formed UTF-8 come from the library and are not restated here.
 * bracket_depth is checked separately, against depths written out by hand.
 */
#include "core/ipc/answer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quarn {
namespace {

// -1 keeps the text on one line. The replace handler writes U+FFFD for ill-formed bytes, where the
// default handler would throw.
std::string reference(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Every answer must be exactly what the serialiser writes: the pages parse it, tests compare it as
// text, and key order is part of it.
TEST(AnswerText, IsTheSerialisersTextForEveryKindOfValue) {
  Json record = Json::object();
  record["zeta"] = 1;
  record["alpha"] = Json::array({nullptr, true, false, -7, 18446744073709551615u, 1.5, 1e300, -0.0, 0.1});
  record["nested"] = Json{{"b", Json::object()}, {"a", Json::array()}};
  record["text\n\"key\""] = "value\t\\";
  const Json values[] = {
      Json(nullptr),
      Json(true),
      Json(42),
      Json(3.25),
      Json(""),
      Json("Hello, Ada! You've been greeted from C++!"),
      Json("\"Zoë\" 日本 😀"),
      Json(std::string("nul\0inside", 10)),
      Json("\x7f del stays, \x1f goes"),
      Json("ill\xff\xfe formed \xc3 cut \xe2\x82 three \xf0\x9f\x98 four"),
      Json("surrogate \xed\xa0\x80 overlong \xc0\xaf \xe0\x80\xaf above \xf4\x90\x80\x80"),
      Json::array({"\xff", Json::object({{"\xc3", "\xc3\xa9"}})}),
      Json::binary({1, 2, 3}),
      record,
  };
  for (const Json& value : values) {
    SCOPED_TRACE(reference(value));
    EXPECT_EQ(answer_text(value), reference(value));
  }
}

TEST(AnswerText, EveryByteAloneAndInsideTextMatches) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(answer_text(Json(one)), reference(Json(one)));
    // The byte stands after a letter, before a lead byte, after a continuation byte and before a
    // letter, so a sequence cut off on either side is met.
    const std::string inside = "a" + one + "\xc3\xa9" + one + "z";
    EXPECT_EQ(answer_text(Json(inside)), reference(Json(inside)));
  }
}

// Random strings weighted towards the bytes that matter (escapes, lead and continuation bytes), so
// both the copy of valid runs and the fallback for ill-formed text meet every neighbour.
TEST(AnswerText, RandomStringsMatch) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 random(20261216);
  const std::string alphabet =
      std::string("\x00\x01\x1f\"\\/ aZ\x7f\xc2\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xed\xa0\xc0\xff", 27);
  for (int round = 0; round < 3000; ++round) {
    std::string s(random() % 24, '\0');
    for (char& c : s) c = alphabet[random() % alphabet.size()];
    SCOPED_TRACE(::testing::PrintToString(s));
    // The string is used as a value and as a key, since keys need the same escaping.
    const Json value = Json::array({s, Json::object({{s, s}})});
    ASSERT_EQ(answer_text(value), reference(value));
  }
}

TEST(AnswerText, LargeTextIsCopiedWhole) {
  const std::string name(1 << 20, 'x');
  const std::string mixed = name + "\"\n" + "日本" + name;
  EXPECT_EQ(answer_text(Json(name)), "\"" + name + "\"");
  EXPECT_EQ(answer_text(Json(mixed)), reference(Json(mixed)));
}

// The result is the deepest level reached, not the level at the end. Surplus closing brackets must
// not upset the count: "[[]]]]]][[" is 2. Two backslashes before a quote let it end the string,
// whereas with three the quote is escaped and the brackets after it do not count.
TEST(BracketDepth, CountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    std::size_t depth;
  } cases[] = {
      {"", 0},
      {"7", 0},
      {"{}", 1},
      {R"({"a":[[1],{"b":[]}]})", 4},
      {R"({"a":"[[[[{{{{"})", 1},
      {R"({"a":"quote \" [[[ still inside"})", 1},
      {R"({"a":"backslash \\", "b":[[]]})", 3},
      {R"({"a":"three \\\" [[[ inside"})", 1},
      {R"(["\\\\", [[]]])", 3},
      {"[[]]]]]][[", 2},
      {R"({"a":"never closed [[[[)", 1},
      {"[[[[\"[\"]]]]", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bracket_depth(c.text), c.depth);
  }
}

}  // namespace
}  // namespace quarn
