/*
 * Builds a header list from a scheme response and adds the cross-origin header where an origin is
 * given; names are compared without regard to ASCII case, so a header spelled differently is still
 * found.
 */
#include <string>
#include <string_view>

#include "platform/shell.h"

namespace quarn::platform {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

}  // namespace

Headers wire_headers(const SchemeResponse& response, bool head) {
  Headers out;
  out.reserve(response.headers.size() + 2);
  // These two are rebuilt below from content_type and the body size, so a copy from the list could
  // duplicate or contradict them.
  for (const auto& [name, value] : response.headers)
    if (!same_name(name, "Content-Type") && !same_name(name, "Content-Length")) out.emplace_back(name, value);
  if (!response.content_type.empty()) out.emplace_back("Content-Type", response.content_type);
  // A 5-byte body gives "5"; without head no length is listed.
  if (head) out.emplace_back("Content-Length", std::to_string(response.body.size()));
  return out;
}

void allow_origin(SchemeResponse& response, std::string_view cors_origin) {
  if (cors_origin.empty()) return;
  // A value the response already carries wins.
  for (const auto& [name, value] : response.headers)
    if (same_name(name, "Access-Control-Allow-Origin")) return;
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(cors_origin));
}

}  // namespace quarn::platform
