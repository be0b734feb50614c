// Base64 in the two forms the program meets: the standard alphabet with padding (minisign keys and
// signatures) and the URL-safe alphabet without padding (PKCE verifiers and challenges).
//
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn::text {

// Standard alphabet with "=" padding and nothing else inside (no white space, no line breaks);
// nothing when the text is not exactly that.
std::optional<std::string> base64_decode(std::string_view text);

// URL-safe alphabet ("-" and "_"), no padding.
std::string base64url_encode(const unsigned char* data, std::size_t size);

}  // namespace quarn::text
