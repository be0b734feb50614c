// UTF-8 text: lossy decoding of bytes from outside (program output, shell output, downloaded
// files, request paths), validity, cutting at a character boundary, and Unicode white space.
//
// All functions are pure and thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::text {

// Valid UTF-8 passes unchanged; every maximal invalid subsequence becomes one U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_utf8_lossy(std::string&& bytes);  // no copy when already valid

// Whether the bytes are valid UTF-8.
bool valid_utf8(std::string_view bytes);

// The longest prefix of valid UTF-8 `text` that has at most `max_bytes` bytes and ends on a character
// boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// Unicode White_Space trimmed from both ends; the text is valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Pieces of `text` between runs of Unicode White_Space (no empty pieces).
std::vector<std::string> split_white_space(std::string_view text);

}  // namespace quarn::text
