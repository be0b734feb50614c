/*
 * Pins down the text formats the updater reads and writes: versions and their order, RFC 3339
 * dates and their display form, content lengths and HTTP status text. Version order and dates run
 * as parameterized tests, where a fixture takes one row at a time from the table instantiated
 * below it; the rest are plain tests with their inputs inline. Parsers are expected to accept the
 * whole input or reject it, so stray blanks and trailing text count as failures.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "updates/updater.h"

namespace {

namespace updater = quarn::updater;

struct OrderCase {
  const char* a;
  const char* b;
  int expected;  // sign of a <=> b
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// OrderCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, FollowsSemanticVersionPrecedence) {
  const auto a = updater::parse_version(GetParam().a);
  const auto b = updater::parse_version(GetParam().b);
  ASSERT_TRUE(a && b) << GetParam().a << " / " << GetParam().b;
  const auto order = updater::compare(*a, *b);
  // Reduced to -1, 0 or 1 so that the check depends only on how the result compares with zero.
  const int sign = order < 0 ? -1 : order > 0 ? 1 : 0;
  EXPECT_EQ(sign, GetParam().expected) << GetParam().a << " vs " << GetParam().b;
  // Swapping the operands must flip the sign, so each row also covers its mirror: 0.3.82 against
  // 0.3.83 gives -1, and the reverse gives 1. Equal rows stay 0.
  const auto reverse = updater::compare(*b, *a);
  EXPECT_EQ(reverse < 0 ? -1 : reverse > 0 ? 1 : 0, -GetParam().expected);
}

// Numbers compare by value, not as text: 0.10.0 is above 0.9.99 and beta.2 is below beta.11. A
// pre-release ranks below its release, a numeric identifier below an alphanumeric one, and a
// shorter identifier list below a longer one that it begins. Build metadata does not count, so
// 1.0.0+build.5 equals 1.0.0.
INSTANTIATE_TEST_SUITE_P(Table, VersionOrder,
                         ::testing::Values(OrderCase{"0.3.82", "0.3.83", -1}, OrderCase{"0.3.82", "0.3.82", 0},
                                           OrderCase{"0.10.0", "0.9.99", 1}, OrderCase{"1.0.0", "0.99.99", 1},
                                           OrderCase{"1.0.0-alpha", "1.0.0", -1},
                                           OrderCase{"1.0.0-alpha", "1.0.0-alpha.1", -1},
                                           OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
                                           OrderCase{"1.0.0-beta.2", "1.0.0-beta.11", -1},
                                           OrderCase{"1.0.0-rc.1", "1.0.0", -1}, OrderCase{"1.0.0+build.5", "1.0.0", 0},
                                           OrderCase{"0.3.83-beta.1", "0.3.82", 1}));

TEST(Version, CanonicalTextAndRejectedForms) {
  const auto v = updater::parse_version("1.2.3-beta.1+exp.sha.5114f85");
  ASSERT_TRUE(v);
  // The text keeps the build metadata even though the ordering ignores it.
  EXPECT_EQ(v->text(), "1.2.3-beta.1+exp.sha.5114f85");
  // Leading zeros are refused in the core numbers and in numeric pre-release identifiers, as are
  // empty identifiers. The last entry is well formed but does not fit in 64 bits.
  for (const char* bad : {"", "v1.0.0", "1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b", "1.0.0+",
                          "1.0.x", " 1.0.0", "1.0.0 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(updater::parse_version(bad)) << bad;
}

struct DateCase {
  const char* feed;
  const char* display;  // nullptr: rejected
};

// The quotes keep the empty input and any blanks visible in the test output.
void PrintTo(const DateCase& c, std::ostream* os) { *os << '"' << c.feed << '"'; }

class PublicationDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(PublicationDate, ParsesRfc3339AndGivesTheDisplayText) {
  const auto parsed = updater::parse_rfc3339(GetParam().feed);
  // Rejected rows end here, since there is no parsed value to display.
  if (GetParam().display == nullptr) {
    EXPECT_FALSE(parsed) << GetParam().feed;
    return;
  }
  ASSERT_TRUE(parsed) << GetParam().feed << ": " << parsed.error();
  EXPECT_EQ(updater::display_text(*parsed), GetParam().display);
}

// The display text keeps the local time and its offset instead of converting to UTC. The hour has
// no leading zero, and the fraction loses trailing zeros but keeps at least one digit:
// 00:07:09.500 becomes 0:07:09.5, and a whole second ends in .0. A tenth fraction digit is
// accepted but not shown, and an offset of -00:00 is shown as +00:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, PublicationDate,
    ::testing::Values(DateCase{"2026-09-04T14:29:13.863Z", "2026-09-04 14:29:13.863 +00:00:00"},
                      DateCase{"2026-01-05T08:00:00+05:30", "2026-01-05 8:00:00.0 +05:30:00"},
                      DateCase{"2026-01-05T08:00:00Z", "2026-01-05 8:00:00.0 +00:00:00"},
                      DateCase{"2026-01-05t00:07:09.500z", "2026-01-05 0:07:09.5 +00:00:00"},
                      DateCase{"2026-01-05T23:59:59.000000001-08:45", "2026-01-05 23:59:59.000000001 -08:45:00"},
                      DateCase{"2026-01-05T10:00:00.1234567891Z", "2026-01-05 10:00:00.123456789 +00:00:00"},
                      DateCase{"2026-01-05T10:00:00-00:00", "2026-01-05 10:00:00.0 +00:00:00"},
                      DateCase{"2024-02-29T12:00:00Z", "2024-02-29 12:00:00.0 +00:00:00"},
                      DateCase{"0001-01-01T00:00:00Z", "0001-01-01 0:00:00.0 +00:00:00"},
                      DateCase{"2026-02-29T12:00:00Z", nullptr}, DateCase{"2026-13-01T00:00:00Z", nullptr},
                      DateCase{"2026-04-31T00:00:00Z", nullptr}, DateCase{"2026-01-05T24:00:00Z", nullptr},
                      DateCase{"2026-01-05T08:60:00Z", nullptr}, DateCase{"2026-01-05 08:00:00Z", nullptr},
                      DateCase{"2026-01-05T08:00:00", nullptr}, DateCase{"2026-01-05T08:00:00+0530", nullptr},
                      DateCase{"2026-01-05T08:00:00.Z", nullptr}, DateCase{"2026-01-05T08:00:00+24:00", nullptr},
                      DateCase{"2026-01-05T08:00:00Zjunk", nullptr}, DateCase{"2026-01-05", nullptr},
                      DateCase{"yesterday", nullptr}, DateCase{"", nullptr}));

TEST(PublicationDate, NegativeYearsAndOffsetsKeepTheirSign) {
  // Built by hand because RFC 3339 text has no negative years and no seconds in the offset. The
  // offset is -12615 seconds, which must split into 03:30:15 under a single leading minus; the
  // year is padded to four digits after its sign.
  const updater::DateTime when{.year = -44,
                               .month = 3,
                               .day = 15,
                               .hour = 12,
                               .minute = 0,
                               .second = 0,
                               .nanosecond = 0,
                               .offset_seconds = -(3 * 3600 + 30 * 60 + 15)};
  EXPECT_EQ(updater::display_text(when), "-0044-03-15 12:00:00.0 -03:30:15");
}

TEST(ContentLength, OnlyUnsignedDecimalWithOneOptionalPlus) {
  // The largest accepted value is 2^64 - 1; one more must give nullopt instead of wrapping to 0.
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"123", 123},
      {"+123", 123},
      {"0", 0},
      {"000", 0},
      {"18446744073709551615", 18446744073709551615ULL},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++123", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {" 12", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(updater::parse_content_length(value), expected) << value;
}

TEST(StatusText, StandardPhraseOrTheNumber) {
  EXPECT_EQ(updater::status_text(404), "404 Not Found");
  EXPECT_EQ(updater::status_text(500), "500 Internal Server Error");
  // A code without a standard phrase gives the bare number, with no trailing space.
  EXPECT_EQ(updater::status_text(599), "599");
}

}  // namespace
