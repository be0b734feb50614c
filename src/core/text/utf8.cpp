/*
 * Walks UTF-8 text by byte offset with ICU's U8_NEXT, which next_code_point wraps for every
 * function here that needs whole characters. An ill-formed sequence comes back as a negative code
 * point with the offset already moved past it, so the loops always advance. Each caller decides
 * what that means: a replacement character, invalid text, or simply not white space.
 */
#include "core/text/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace quarn::text {

namespace {

// One code point at `i`, or a negative value for an ill-formed sequence; `i` advances past the code
// point or past the maximal ill-formed subpart.
UChar32 next_code_point(std::string_view s, std::int32_t& i) {
  UChar32 c = 0;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  // U8_NEXT is a macro that changes i and c in place and reads the byte at i unchecked, so callers
  // must have i < length.
  U8_NEXT(p, i, length, c);
  return c;
}

bool is_space(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
  if (valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 16);
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  while (i < length) {
    const std::int32_t start = i;
    if (next_code_point(bytes, i) < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

std::string decode_utf8_lossy(std::string&& bytes) {
  if (valid_utf8(bytes)) return std::move(bytes);
  return decode_utf8_lossy(std::string_view(bytes));
}

bool valid_utf8(std::string_view bytes) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(bytes.size());
  while (i < length) {
    // Plain ASCII eight bytes at a time: program output is mostly that.
    if (i + 8 <= length) {
      // The mask picks the top bit of each of the eight bytes, and ASCII never sets it, so byte
      // order does not matter. memcpy allows the load at an unaligned offset.
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const auto byte = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    if (next_code_point(bytes, i) < 0) return false;
  }
  return true;
}

// text[end] is the first byte left out. For "aé" (61 C3 A9) and a limit of 2 it is A9, so end
// backs off to 1, where C3 starts a character, and "a" remains.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  // Continuation bytes are 10xxxxxx; back off to the start of the character that crosses the cut.
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// One forward pass: first is the start of the first character that is not white space, last the
// end of the latest one. " a b " gives 1 and 4, so "a b".
std::string_view trim_white_space(std::string_view text) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t first = length;
  std::int32_t last = 0;
  while (i < length) {
    const std::int32_t start = i;
    if (!is_space(next_code_point(text, i))) {
      if (first == length) first = start;
      last = i;
    }
  }
  if (first == length) return {};
  return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

std::vector<std::string> split_white_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  // -1 means that no piece is open.
  std::int32_t piece_start = -1;
  while (i < length) {
    const std::int32_t start = i;
    const bool space = is_space(next_code_point(text, i));
    if (space && piece_start >= 0) {
      pieces.emplace_back(
          text.substr(static_cast<std::size_t>(piece_start), static_cast<std::size_t>(start - piece_start)));
      piece_start = -1;
    } else if (!space && piece_start < 0) {
      piece_start = start;
    }
  }
  if (piece_start >= 0) pieces.emplace_back(text.substr(static_cast<std::size_t>(piece_start)));
  return pieces;
}

}  // namespace quarn::text
