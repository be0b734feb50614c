/*
 * Decodes percent escapes to raw bytes first and only then reads the whole as UTF-8, because one
 * character can span several escapes, as %C3%A9 does.
 */
#include "core/ipc/percent.h"

#include "core/text/utf8.h"

namespace quarn {

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the sign; a cut-off or non-hex escape such as %4 or %zz is kept
    // as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        // Skips the digits, so output is not decoded again: %2541 gives %41.
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return text::decode_utf8_lossy(std::move(bytes));
}

}  // namespace quarn
