#include <gtest/gtest.h>

#include "platform/shell.h"

namespace quarn::platform {
namespace {

// WebKit takes a scheme answer's header map as all of its headers: a type that is not in the map does
// not reach the page (fetch saw no Content-Type, blob().type was empty).
TEST(WireHeaders, CarryTheAnswersTypeAndAHeadAnswersLength) {
  const Headers cors{{"Access-Control-Allow-Origin", "quarn://localhost"}, {"Cache-Control", "no-store"}};
  struct Case {
    const char* name;
    SchemeResponse response;
    bool head;
    Headers expected;
  } cases[] = {
      {"asset", {200, "text/html", {}, "<!doctype html>"}, false, {{"Content-Type", "text/html"}}},
      {"asset HEAD",
       {200, "text/javascript", {}, "let x = 1;"},
       true,
       {{"Content-Type", "text/javascript"}, {"Content-Length", "10"}}},
      {"wasm", {200, "application/wasm", {}, std::string("\0asm", 4)}, false, {{"Content-Type", "application/wasm"}}},
      {"command answer",
       {200, "application/json", cors, "\"ok\""},
       false,
       {cors[0], cors[1], {"Content-Type", "application/json"}}},
      {"command error",
       {400, "text/plain; charset=utf-8", cors, "Command x not found"},
       false,
       {cors[0], cors[1], {"Content-Type", "text/plain; charset=utf-8"}}},
      {"notes 404", {404, "text/plain", {}, {}}, false, {{"Content-Type", "text/plain"}}},
      {"bare 404", {404, "", {}, {}}, false, {}},
      {"the field wins over a header",
       {200, "image/png", {{"content-type", "text/html"}, {"X-A", "1"}, {"CONTENT-LENGTH", "99"}}, "png"},
       true,
       {{"X-A", "1"}, {"Content-Type", "image/png"}, {"Content-Length", "3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wire_headers(c.response, c.head), c.expected);
  }
}

// The notes schemes serve the app's own pages: a fetch from them may read the answer (its type, its
// status); a remote frame or a child view's page may not.
TEST(WireHeaders, TheAppsOwnOriginMayReadTheFurtherSchemes) {
  const std::string app = "quarn://localhost";
  struct Case {
    const char* name;
    Headers given;
    std::string origin;
    Headers expected;
  } cases[] = {
      {"own page", {}, app, {{"Access-Control-Allow-Origin", app}, {"Vary", "Origin"}}},
      {"img, no origin", {}, "", {{"Vary", "Origin"}}},
      {"remote frame", {}, "https://player.example.com", {{"Vary", "Origin"}}},
      {"prefix of the origin", {}, "quarn://localhost.evil", {{"Vary", "Origin"}}},
      {"handler decided",
       {{"access-control-allow-origin", "*"}, {"vary", "Accept"}},
       app,
       {{"access-control-allow-origin", "*"}, {"vary", "Accept"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeResponse response{404, "text/plain", c.given, {}};
    allow_app_origin(response, c.origin, app);
    EXPECT_EQ(response.headers, c.expected);
  }
}

}  // namespace
}  // namespace quarn::platform
