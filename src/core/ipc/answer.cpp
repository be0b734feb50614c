/*
 * Writes a JSON value as compact text and, separately, measures how deeply brackets nest in a
 * text. answer_text() owns the one output string, which append() fills by recursion, sending keys
 * and string values through append_string() and the remaining scalars to the library's dump().
 * bracket_depth() shares nothing with that path: it scans raw text once, without building a
 * document.
 */
#include "core/ipc/answer.h"

#include <cstring>

#include "core/text/utf8.h"

namespace quarn {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_string(std::string& out, const std::string& s) {
  if (!text::valid_utf8(s)) {
    // The replacement of ill-formed sequences stays the serialiser's own.
    out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  out.push_back('"');
  const char* run = s.data();
  const char* const end = s.data() + s.size();
  for (const char* p = run; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // The unsigned cast keeps bytes from 0x80 up in the run; as a signed char they would be
    // negative and pass for control characters.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushing up to p and restarting at p + 1 leaves out the byte itself, which the switch writes
    // escaped: a"b gives a, then \", then b from the final append.
    out.append(run, p);
    run = p + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default: {
        const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, sizeof escaped);
      }
    }
  }
  out.append(run, end);
  out.push_back('"');
}

void append(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, it.key());
        out.push_back(':');
        append(out, it.value());
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

std::string answer_text(const Json& value) {
  std::string out;
  // The 2 is for the quotes, so a string with nothing to escape fits without regrowing.
  if (value.is_string()) out.reserve(value.get_ref<const std::string&>().size() + 2);
  append(out, value);
  return out;
}

std::size_t bracket_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char c = *p++;
    if (c == '"') {
      // The string ends at the next quote not escaped by an odd run of backslashes.
      const char* const start = p;
      for (;;) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (quote == nullptr) return deepest;
        std::size_t backslashes = 0;
        for (const char* b = quote; b > start && b[-1] == '\\'; --b) ++backslashes;
        p = quote + 1;
        // With \" the count is 1 and the search goes on; with \\" it is 2, an escaped backslash,
        // and the string ends.
        if (backslashes % 2 == 0) break;
      }
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Both bracket kinds share one counter, and the depth > 0 test keeps a stray closer from
      // wrapping it.
      --depth;
    }
  }
  return deepest;
}

}  // namespace quarn
