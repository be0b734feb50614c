// What the browser tab shows once the sign-in is decided. Both pages share one look so that a failed
// exchange reads as part of the same flow; only the success page tries to close its tab, because the
// failure page has something to say.
#include <format>
#include <string>
#include <string_view>

#include "auth/oauth_internal.h"

namespace quarn::oauth {

namespace {

std::string page(std::string_view icon, std::string_view heading, std::string_view line, std::string_view script) {
  return std::format(
      R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quarn</title>
<style>
html, body {{ height: 100%; margin: 0; }}
body {{ background: #0a0b10; color: #eef0f6; font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Inter, sans-serif; display: flex; align-items: center; justify-content: center; }}
.card {{ display: flex; flex-direction: column; align-items: center; gap: 14px; text-align: center; padding: 2.5rem 3rem; }}
.badge {{ width: 52px; height: 52px; border-radius: 50%; background: linear-gradient(135deg, #4a5cf0, #7c5cf0); display: flex; align-items: center; justify-content: center; }}
h1 {{ font-size: 1.15rem; font-weight: 600; margin: 0; }}
p {{ font-size: 0.9rem; color: #9aa1b2; max-width: 22rem; line-height: 1.5; }}
</style>
</head>
<body>
<div class="card">
<div class="badge"><svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="#ffffff" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">{}</svg></div>
<h1>{}</h1>
<p>{}</p>
</div>
{}</body>
</html>
)",
      icon, heading, line, script);
}

}  // namespace

const std::string& success_page() {
  static const std::string text =
      page(R"(<polyline points="20 6 9 17 4 12"/>)", "Signed in to Quarn",
           "You can close this tab and return to the app.", "<script>try { window.close(); } catch (e) {}</script>\n");
  return text;
}

const std::string& failure_page() {
  static const std::string text =
      page(R"(<path d="M18 6 6 18M6 6l12 12"/>)", "Sign-in did not complete", "Return to Quarn and try again.", "");
  return text;
}

std::string page_response(std::string_view page) {
  return std::format(
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
      page.size(), page);
}

}  // namespace quarn::oauth
