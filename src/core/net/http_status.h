// The error text of an HTTP answer whose status lies outside 200-299, one wording for every caller of
// the shared HTTP client that reports such an answer (content synchronisation, the release-notes fetch):
//
//   HTTP status client error (<status>) for url (<url>)    400-499
//   HTTP status server error (<status>) for url (<url>)    500 and above
//   HTTP status unexpected (<status>) for url (<url>)      anything else (a 1xx, or a 3xx not followed)
//
// <status> is the number alone: the server's reason phrase never appears, so the text does not depend
// on what the server chose to write after the number. <url> is the requested address as given.
//
// Pure; thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace quarn::sync {

std::string status_error(long status, std::string_view url);

}  // namespace quarn::sync
