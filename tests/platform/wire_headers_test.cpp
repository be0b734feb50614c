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

// A scheme registered with a CORS origin (both note schemes, with the app's origin) lets that origin
// read its answers with fetch, whatever the request carried, a missing file's 404 included; a scheme
// without one grants nothing.
TEST(WireHeaders, ASchemesCorsOriginMayReadItsAnswers) {
  const std::string app = "quarn://localhost";
  struct Case {
    const char* name;
    int status;
    Headers given;
    std::string cors_origin;
    Headers expected;
  } cases[] = {
      {"found",
       200,
       {{"cache-control", "public, max-age=86400"}},
       app,
       {{"cache-control", "public, max-age=86400"}, {"Access-Control-Allow-Origin", app}}},
      {"not found", 404, {}, app, {{"Access-Control-Allow-Origin", app}}},
      {"scheme without an origin", 200, {}, "", {}},
      {"handler decided", 200, {{"access-control-allow-origin", "*"}}, app, {{"access-control-allow-origin", "*"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeResponse response{c.status, "image/png", c.given, {}};
    allow_origin(response, c.cors_origin);
    EXPECT_EQ(response.headers, c.expected);
  }
}

}  // namespace
}  // namespace quarn::platform
