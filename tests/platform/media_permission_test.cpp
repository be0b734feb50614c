/*
 * Checks the rule that decides whether a page may use the camera, and the helper that cuts an
 * address down to its origin. The first test starts from one request that is granted, changes
 * parts of it and passes each variant to grants_camera with the main view's label and the app's
 * origin. The second gives addresses straight to origin_of. A request is a plain value, so neither
 * test needs a web view or a device.
 */
#include "platform/media_permission.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kOrigin = "quarn://localhost";

TEST(MediaPermission, OnlyTheCameraForTheAppsOwnPageInTheMainViewIsGranted) {
  // The last three flags are microphone, camera and screen capture. The flag after the label says
  // whether the view really is the main one, because a label alone proves nothing: a row labelled
  // "main" with false there is refused.
  const PermissionAsk camera{
      PermissionKind::user_media, "main", true, "quarn://localhost/index.html#/oa/a1", false, true, false};
  struct Case {
    const char* name;
    PermissionAsk ask;
    bool granted;
  } cases[] = {
      {"main view, app page, camera", camera, true},
      {"app page at its root", {PermissionKind::user_media, "main", true, "quarn://localhost/", false, true}, true},
      {"a panel", {PermissionKind::user_media, "leetcode-embed-two-sum", false, camera.page_uri, false, true}, false},
      {"a separate window's own view",
       {PermissionKind::user_media, "cf-1234a", true, camera.page_uri, false, true},
       false},
      {"a view calling itself main but not the main view",
       {PermissionKind::user_media, "main", false, camera.page_uri, false, true},
       false},
      {"an outside page in the main view",
       {PermissionKind::user_media, "main", true, "https://leetcode.com/problems/x/", false, true},
       false},
      {"a look-alike host",
       {PermissionKind::user_media, "main", true, "quarn://localhost.example/", false, true},
       false},
      {"a look-alike scheme", {PermissionKind::user_media, "main", true, "xquarn://localhost/", false, true}, false},
      {"a blank page", {PermissionKind::user_media, "main", true, "about:blank", false, true}, false},
      {"no address yet", {PermissionKind::user_media, "main", true, "", false, true}, false},
      {"camera with microphone", {PermissionKind::user_media, "main", true, camera.page_uri, true, true}, false},
      {"microphone only", {PermissionKind::user_media, "main", true, camera.page_uri, true, false}, false},
      {"screen capture", {PermissionKind::user_media, "main", true, camera.page_uri, false, true, true}, false},
      {"neither device", {PermissionKind::user_media, "main", true, camera.page_uri, false, false}, false},
      {"another kind of request", {PermissionKind::other, "main", true, camera.page_uri, false, true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grants_camera(c.ask, kMain, kOrigin), c.granted);
  }
  // This is the very request the first row grants, so the empty origin alone turns the answer.
  EXPECT_FALSE(grants_camera(camera, kMain, "")) << "an unknown app origin grants nothing";
}

TEST(MediaPermission, TheOriginOfAnAddressEndsAtItsAuthority) {
  struct Case {
    std::string_view uri, origin;
  } cases[] = {
      {"quarn://localhost/index.html", "quarn://localhost"},
      {"quarn://localhost", "quarn://localhost"},
      {"https://example.com:8443/a?b#c", "https://example.com:8443"},
      {"https://example.com?x", "https://example.com"},
      {"about:blank", ""},
      {"://host/", ""},
      {"quarn:///path", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uri));
    EXPECT_EQ(origin_of(c.uri), c.origin);
  }
}

}  // namespace
}  // namespace quarn::platform
