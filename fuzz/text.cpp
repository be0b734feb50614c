// Fuzz target: the UTF-8 and base64 helpers of core/text, each held against a small decoder of its
// own written here from the encodings' definitions (not from the helpers), so a fault shows as a
// disagreement, not only as a crash.
//
// Properties, for any bytes:
//   - valid_utf8 agrees with the reference's well-formedness (shortest forms only, no surrogates,
//     nothing above U+10FFFF);
//   - decode_utf8_lossy (both overloads) is the reference's decoding with one U+FFFD for every
//     maximal ill-formed subpart; its output is valid UTF-8 and valid input passes unchanged;
//   - utf8_prefix of valid text is its longest prefix within the byte limit that ends on a character
//     boundary;
//   - trim_white_space and split_white_space of valid text cut exactly at Unicode White_Space;
//   - base64_decode accepts exactly the standard alphabet with its padding and nothing else, and
//     decodes as the reference does; base64url_encode of any bytes decodes back to them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/base64.h"
#include "core/text/utf8.h"
#include "support.h"

namespace {

using quarn::fuzz::check;

// One step of UTF-8 decoding at `i`: the scalar value and the length of a well-formed sequence, or
// no value and the length of the maximal subpart (at least 1) to replace.
struct Step {
  std::optional<char32_t> value;
  std::size_t length;
};

Step step(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {std::nullopt, 1};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= s.size()) return {std::nullopt, k};
    const unsigned char c = b(i + k);
    const unsigned char low = k == 1 ? lo : 0x80, high = k == 1 ? hi : 0xBF;
    if (c < low || c > high) return {std::nullopt, k};
    value = (value << 6) | (c & 0x3F);
  }
  return {value, need + 1};
}

bool reference_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Step st = step(s, i);
    if (!st.value) return false;
    i += st.length;
  }
  return true;
}

std::string reference_lossy(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const Step st = step(s, i);
    if (st.value)
      out.append(s.substr(i, st.length));
    else
      out.append("\xEF\xBF\xBD");
    i += st.length;
  }
  return out;
}

// Unicode White_Space (PropList.txt).
bool white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

struct Char {
  char32_t value;
  std::size_t start, length;
};

std::vector<Char> chars(std::string_view s) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < s.size();) {
    const Step st = step(s, i);
    out.push_back({*st.value, i, st.length});
    i += st.length;
  }
  return out;
}

int sextet(char c, bool url) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == (url ? '-' : '+')) return 62;
  if (c == (url ? '_' : '/')) return 63;
  return -1;
}

// Standard form: groups of four, "=" only as the last one or two characters of the text. Bits past
// the last whole byte are ignored. URL form: no padding at all, a final group of 2 or 3 characters.
std::optional<std::string> reference_base64(std::string_view s, bool url) {
  std::size_t padding = 0;
  if (!url) {
    if (s.size() % 4 != 0) return std::nullopt;
    while (padding < 2 && padding < s.size() && s[s.size() - 1 - padding] == '=') ++padding;
  } else if (s.size() % 4 == 1) {
    return std::nullopt;
  }
  const std::string_view body = s.substr(0, s.size() - padding);
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : body) {
    const int v = sextet(c, url);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace text = quarn::text;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const bool valid = reference_valid(input);
  check(text::valid_utf8(input) == valid, "valid_utf8 agrees with the reference");
  const std::string lossy = text::decode_utf8_lossy(input);
  check(lossy == reference_lossy(input), "decode_utf8_lossy replaces each maximal subpart once");
  check(text::decode_utf8_lossy(std::string(input)) == lossy, "both lossy overloads agree");
  check(reference_valid(lossy), "lossy output is valid UTF-8");

  // The text helpers take valid UTF-8: feed them the decoded form.
  const std::vector<Char> cs = chars(lossy);
  const std::size_t limit = size == 0 ? 0 : data[0] % (lossy.size() + 2);
  std::size_t fits = 0;
  for (const Char& c : cs)
    if (c.start + c.length <= limit) fits = c.start + c.length;
  check(text::utf8_prefix(lossy, limit) == std::string_view(lossy).substr(0, fits), "utf8_prefix is the longest fit");

  std::size_t first = cs.size(), last = 0;
  for (std::size_t k = 0; k < cs.size(); ++k)
    if (!white_space(cs[k].value)) {
      if (first == cs.size()) first = k;
      last = k;
    }
  const std::string_view trimmed =
      first == cs.size()
          ? std::string_view()
          : std::string_view(lossy).substr(cs[first].start, cs[last].start + cs[last].length - cs[first].start);
  check(text::trim_white_space(lossy) == trimmed, "trim_white_space cuts at White_Space");
  std::vector<std::string> pieces;
  std::string piece;
  for (const Char& c : cs) {
    if (white_space(c.value)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(lossy, c.start, c.length);
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  check(text::split_white_space(lossy) == pieces, "split_white_space splits at White_Space");

  check(text::base64_decode(input) == reference_base64(input, false), "base64_decode agrees with the reference");
  const std::string encoded = text::base64url_encode(data, size);
  check(encoded.find('=') == std::string::npos, "base64url_encode writes no padding");
  check(reference_base64(encoded, true) == std::string(input), "base64url_encode decodes back");
  return 0;
}
