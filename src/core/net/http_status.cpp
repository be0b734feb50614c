/*
 * Words a failed HTTP answer as one line of text.
 */
#include "core/net/http_status.h"

#include <format>

namespace quarn::sync {

std::string status_error(long status, std::string_view url) {
  // Success is not filtered out here: 204 would read "unexpected".
  const char* kind = status >= 400 && status < 500 ? "client error" : status >= 500 ? "server error" : "unexpected";
  return std::format("HTTP status {} ({}) for url ({})", kind, status, url);
}

}  // namespace quarn::sync
