// One GET request of the self-update facility over libcurl, with the facility's network rules (see
// updater.h): http(s) only, redirects followed, no proxy unless given, HTTPS roots from the caller
// only, and an end when no byte arrives for the stall limit.
//
// Thread safety: every call uses its own handle; calls may run at once.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::updater {

struct TransferRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds stall_limit{60'000};
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  std::string ca_pem;
};

// The final response's status and its Content-Length header as sent (trimmed), if any.
struct ResponseHead {
  long status = 0;
  std::optional<std::string> content_length;
  bool success() const { return status >= 200 && status <= 299; }
};

// Runs the request. Body chunks of a 2xx response go to `on_chunk` as they arrive; a response with any
// other status is not read further and answers its head without any chunk. A transfer fault answers
// libcurl's description, or kStalledText when the stall limit ended it.
std::expected<ResponseHead, std::string> transfer(
    const TransferRequest& request,
    const std::function<void(std::string_view chunk, const ResponseHead& head)>& on_chunk);

}  // namespace quarn::updater
