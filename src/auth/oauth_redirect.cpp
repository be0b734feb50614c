// Reading the browser's redirect: the request's first line and the parameters of its query.
#include <optional>
#include <string>
#include <string_view>

#include "auth/oauth.h"
#include "auth/oauth_internal.h"
#include "core/ipc/percent.h"
#include "core/text/utf8.h"

namespace quarn::oauth {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The second whitespace-separated piece of the line, or nothing.
std::optional<std::string_view> request_target(std::string_view line) {
  // For "GET /?code=abc HTTP/1.1" the first pass steps over "GET" and the second returns
  // "/?code=abc". A line with fewer than two pieces gives nothing.
  std::size_t i = 0;
  for (int piece = 0; piece < 2; ++piece) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) return std::nullopt;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (piece == 1) return line.substr(start, i - start);
  }
  return std::nullopt;
}

// Form decoding that never fails: a "%" not followed by two hex digits is kept as it is.
std::string decode_value(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes.push_back(' ');
      continue;
    }
    // Both digits must lie inside the value, so a trailing "%4" is copied unchanged. "%2F" gives 2
    // * 16 + 15 = 47, the byte for "/".
    if (c == '%' && i + 2 < value.size() && hex_digit(value[i + 1]) >= 0 && hex_digit(value[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2])));
      // Skips the two digits; the loop's own step passes the "%".
      i += 2;
      continue;
    }
    bytes.push_back(c);
  }
  // UTF-8 is checked only after all escapes are decoded, since one character may span several of
  // them, as in "%C3%A9".
  return text::decode_utf8_lossy(bytes);
}

}  // namespace

std::string first_line(std::string_view received) {
  std::string_view line = received.substr(0, received.find('\n'));
  // The line is shorter than the input only when a line feed was found. A carriage return at the
  // end of an unfinished line is therefore kept as data.
  if (line.size() < received.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return text::decode_utf8_lossy(line);
}

// Names are compared as they arrive, without decoding, and the first match wins. In
// "/?state=x&code=4%2Fa" the piece "state=x" is passed over and "code" yields "4/a".
std::optional<std::string> query_value(std::string_view first_line, std::string_view key) {
  const auto target = request_target(first_line);
  if (!target) return std::nullopt;
  const std::size_t question = target->find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target->substr(question + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    const std::size_t equals = piece.find('=');
    // An empty piece has no "=" either, so "a=1&&code=x" yields nothing for "code".
    if (equals == std::string_view::npos) return std::nullopt;
    if (piece.substr(0, equals) == key) return decode_value(piece.substr(equals + 1));
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

std::optional<std::string> extract_code(std::string_view first_line) { return query_value(first_line, "code"); }

// The endpoint must not have a query of its own, because "?" is always appended. The challenge
// needs no escaping, as base64url uses only letters, digits, "-" and "_".
std::string authorization_url(std::string_view endpoint, std::string_view client_id, std::string_view redirect_uri,
                              std::string_view challenge) {
  std::string url(endpoint);
  url += "?client_id=";
  url += client_id;
  url += "&response_type=code&scope=openid%20email%20profile&redirect_uri=";
  url += redirect_uri;
  url += "&code_challenge=";
  url += challenge;
  url += "&code_challenge_method=S256&access_type=online&prompt=select_account";
  return url;
}

}  // namespace quarn::oauth
