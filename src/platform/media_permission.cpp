/*
 * Grants a request only after each check in turn has held, comparing page and app by the origin
 * cut from the page's address.
 */
#include "platform/media_permission.h"

namespace quarn::platform {

std::string_view origin_of(std::string_view uri) {
  const auto scheme_end = uri.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  const auto authority = scheme_end + 3;
  const auto end = uri.find_first_of("/?#", authority);
  if (end == authority) return {};
  return uri.substr(0, end == std::string_view::npos ? uri.size() : end);
}

bool grants_camera(const PermissionAsk& ask, std::string_view main_label, std::string_view app_origin) {
  if (ask.kind != PermissionKind::user_media) return false;
  if (!ask.main_view || ask.view_label != main_label) return false;
  // origin_of() answers empty text for an address without an origin, which an empty app_origin
  // would otherwise equal.
  if (app_origin.empty() || origin_of(ask.page_uri) != app_origin) return false;
  return ask.video && !ask.audio && !ask.display;
}

}  // namespace quarn::platform
