// Which permission requests of a web view the shell grants, apart from GTK so that it runs in tests.
//
// The engine refuses every request nobody answers. The shell answers one kind itself: the camera
// for the app's own pages in the main window, which the exam's camera checks and webcam monitoring
// need. A microphone, a screen capture, any other kind of request, a panel or separate window, and an
// outside page (even one shown in the main view) keep the engine's refusal.
#pragma once

#include <string_view>

namespace quarn::platform {

enum class PermissionKind { user_media, other };

struct PermissionAsk {
  PermissionKind kind = PermissionKind::other;
  std::string_view view_label;  // the label of the web view that asks
  bool main_view = false;       // whether that view is the main window's own page view
  std::string_view page_uri;    // the address the view shows
  bool audio = false;
  bool video = false;
  bool display = false;  // a screen or window capture
};

// The origin of an address: scheme, "://" and authority, or empty text when it has none.
std::string_view origin_of(std::string_view uri);

// Whether to grant the request; `main_label` is the main window's label, `app_origin` the origin the
// app's pages are served from (such as "quarn://localhost").
bool grants_camera(const PermissionAsk& ask, std::string_view main_label, std::string_view app_origin);

}  // namespace quarn::platform
