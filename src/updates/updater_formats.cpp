// Text formats of the self-update facility: semantic versions, RFC 3339 date-times, Content-Length
// values and status lines.
#include <curl/curl.h>

#include <charconv>
#include <format>
#include <memory>

#include "updates/updater.h"

namespace quarn::updater {
namespace {

// Compares against ASCII '0' to '9' directly, so the locale plays no part and a negative char is
// simply not a digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An empty text is refused. parse_version relies on that: the middle part of "1..3" is empty and
// must not pass as a number.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!is_digit(c)) return false;
  return true;
}

// Overflow comes back through `ec`, and the `end` check refuses a text that is a number only in
// part. "18446744073709551615" is the largest value that fits; one more gives nullopt, as do ""
// and "12x".
std::optional<std::uint64_t> to_u64(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so n separators give n + 1 parts: "1..3" gives "1", "", "3", and "" gives one
// empty part. Callers count on this to notice stray separators. The parts are views into the
// caller's buffer and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    // At npos the substr above has taken the whole remainder. Returning here also keeps `at + 1`
    // below from wrapping around.
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Refusing the empty part is what makes "1.0.0-", "1.0.0+" and "1.0.0-a..b" invalid.
bool identifier_chars(std::string_view part) {
  if (part.empty()) return false;
  for (const char c : part)
    if (!(is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
  return true;
}

// Numeric pre-release identifiers compare as numbers and sort below alphanumeric ones.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros, so length orders
    // Digit strings of equal length order the same as text and as numbers, so nothing is converted
    // and an identifier of any length compares without overflow. "9" against "10" was already
    // settled by length. This holds as long as identifiers have no leading zeros, which
    // parse_version enforces.
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  // Plain byte order, so upper case sorts before lower case and a prefix before its longer form:
  // "rc" < "rc1".
  return a.compare(b) <=> 0;
}

// Exactly `count` digits at `at`.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t count) {
  // Running past the end is a refusal, not an error, so a caller that gets a value also knows that
  // the text reaches at least to at + count.
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!is_digit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// 2024 and 2000 are leap years; 1900 is not, being divisible by 100 but not by 400.
bool leap_year(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, because it indexes the table unchecked. parse_rfc3339 tests the month
// earlier in the same condition.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Writes the form that parse_version reads: 1.2.3 with pre {"rc", "1"} and build "5" gives
// "1.2.3-rc.1+5".
std::string Version::text() const {
  std::string out = std::format("{}.{}.{}", major, minor, patch);
  for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

// Peels the text from the back: build first, then pre-release, then the three numbers. The order
// matters because a build may contain '-'. In "1.2.3+a-b" a search for '-' before the build is
// gone would take "b" for a pre-release.
std::expected<Version, std::string> parse_version(std::string_view text) {
  const auto bad = [text] { return std::unexpected(std::format("invalid semantic version: \"{}\"", text)); };
  Version version;
  std::string_view rest = text;
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    // Leading zeros are allowed in a build, so "+001" passes. A second '+' fails, as it is not an
    // identifier character.
    for (const auto part : split(build, '.'))
      if (!identifier_chars(part)) return bad();
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // The first '-' starts the pre-release; later ones belong to its identifiers, so "1.0.0-rc-1.2"
  // gives "rc-1" and "2".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(rest.substr(dash + 1), '.')) {
      if (!identifier_chars(part)) return bad();
      // "0" and "01a" pass, "01" does not. Besides following the format, this keeps the comparison
      // by length in compare_identifier correct.
      if (all_digits(part) && part.size() > 1 && part.front() == '0') return bad();
      version.pre.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  const auto core = split(rest, '.');
  if (core.size() != 3) return bad();
  // Same order as the parts of `core`, so index i pairs each number with its field.
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!all_digits(core[i]) || (core[i].size() > 1 && core[i].front() == '0')) return bad();
    // The digits are checked, but their count is not bounded, so the conversion can still overflow
    // and must be tested.
    const auto value = to_u64(core[i]);
    if (!value) return bad();
    *fields[i] = *value;
  }
  return version;
}

// The build is left out of the comparison: 1.0.0+a and 1.0.0+b come out equal.
std::strong_ordering compare(const Version& a, const Version& b) {
  if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A version without a pre-release is the higher one: for 1.0.0 against 1.0.0-rc, true <=> false
  // is greater. Two releases give true <=> true, which is equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (const auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // Reached when the shared identifiers are all equal. The longer list wins, so alpha < alpha.1.
  return a.pre.size() <=> b.pre.size();
}

// date-time = YYYY-MM-DD ("T" / "t") hh:mm:ss [.fraction] ("Z" / "z" / ("+" / "-") hh:mm)
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text) {
  const auto bad = [text] { return std::unexpected(std::format("invalid RFC 3339 date-time: \"{}\"", text)); };
  DateTime when;
  // The fields sit at fixed offsets, as in "2024-05-01T10:20:30": year at 0, month at 5, day at 8,
  // hour at 11, minute at 14, second at 17.
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  const auto hour = fixed_digits(text, 11, 2);
  const auto minute = fixed_digits(text, 14, 2);
  const auto second = fixed_digits(text, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return bad();
  // The seconds were read up to offset 19, so the text is long enough for these indexes. This test
  // has to stay after the one above.
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':')
    return bad();
  when.year = *year;
  when.month = *month;
  when.day = *day;
  when.hour = *hour;
  when.minute = *minute;
  when.second = *second;
  // The month is tested before days_in_month is called, because that function indexes a table with
  // it.
  if (when.month < 1 || when.month > 12 || when.day < 1 || when.day > days_in_month(when.year, when.month))
    return bad();
  // 60 is a leap second.
  if (when.hour > 23 || when.minute > 59 || when.second > 60) return bad();

  // Offset 19 is the first character after the seconds.
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    if (at == start) return bad();
    std::uint32_t nanos = 0;
    // Runs over nine places whatever the number of digits: missing ones count as 0 and those past
    // the ninth are dropped. ".5" gives 500000000, and the largest result, 999999999, fits 32
    // bits.
    for (std::size_t i = 0; i < 9; ++i)
      nanos = nanos * 10 + (start + i < at ? static_cast<std::uint32_t>(text[start + i] - '0') : 0);
    when.nanosecond = nanos;
  }
  // The zone is mandatory; a text that ends after the seconds or the fraction is refused.
  if (at >= text.size()) return bad();
  if (text[at] == 'Z' || text[at] == 'z') {
    if (at + 1 != text.size()) return bad();
    return when;
  }
  if (text[at] != '+' && text[at] != '-') return bad();
  const int sign = text[at] == '-' ? -1 : 1;
  const auto off_hour = fixed_digits(text, at + 1, 2);
  const auto off_minute = fixed_digits(text, at + 4, 2);
  // Both offset fields are tested first: once the minutes were read, the text reaches at least to
  // at + 6, so index at + 3 is valid. The last test refuses trailing characters.
  if (!off_hour || !off_minute || text[at + 3] != ':' || at + 6 != text.size()) return bad();
  if (*off_hour > 23 || *off_minute > 59) return bad();
  // The sign covers hours and minutes together: "-05:30" gives -(18000 + 1800) = -19800.
  when.offset_seconds = sign * (*off_hour * 3600 + *off_minute * 60);
  return when;
}

std::string display_text(const DateTime& when) {
  // The sign counts towards the width of a format field, so the minus is written apart to keep
  // four digits: -44 gives "-0044".
  const std::string year = when.year < 0 ? std::format("-{:04}", -when.year) : std::format("{:04}", when.year);
  // Nine digits with the trailing zeros cut, but at least one left: 120000000 gives "12" and 0
  // gives "0".
  std::string fraction = std::format("{:09}", when.nanosecond);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // The magnitude is split below and the sign is printed on its own. For -19800 that gives
  // "-05:30:00".
  const int offset = when.offset_seconds < 0 ? -when.offset_seconds : when.offset_seconds;
  return std::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year, when.month, when.day, when.hour,
                     when.minute, when.second, fraction, when.offset_seconds < 0 ? '-' : '+', offset / 3600,
                     offset / 60 % 60, offset % 60);
}

// One leading '+' is tolerated: "+42" gives 42, while "++42", "-1", "4 2" and "" give nullopt. A
// number too large for 64 bits gives nullopt too.
std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (!all_digits(value)) return std::nullopt;
  return to_u64(value);
}

std::string status_text(long status) {
  static constexpr std::pair<long, const char*> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A code that is not in the table falls through and is shown as the bare number, such as "299".
  for (const auto& [code, phrase] : kPhrases)
    if (code == status) return std::format("{} {}", status, phrase);
  return std::to_string(status);
}

// Chosen when the program is compiled, so it names the build and not the machine: an i386 build on
// a 64-bit system still answers "linux-i686".
std::string current_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

// Lets libcurl's own URL parser judge the text and throws the parts away; nothing is contacted.
// With flags 0 no scheme is guessed, so "example.org/x" is an error.
std::expected<void, std::string> parse_endpoint(const std::string& url) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0);
  if (rc != CURLUE_OK) return std::unexpected(std::string(curl_url_strerror(rc)));
  return {};
}

}  // namespace quarn::updater
