/*
 * Builds the scripts that run in outside pages by filling named holes in compiled-in templates.
 * Texts are JSON-encoded first, so they arrive as quoted literals, while flags and numbers go in
 * bare. Templates without holes are handed out as views, and no state is kept between calls.
 */
#include "sites/scripts.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "quarn/build_settings.h"
#include "quarn/sites_scripts.h"

namespace quarn::sites {

namespace {

std::string fill(std::string_view text, std::string_view hole, std::string_view value) {
  std::string out(text);
  // The search resumes behind the inserted value, so a value containing the hole's own name is not
  // expanded again and the loop ends. The hole must not be empty, since an empty text is found at
  // every position.
  for (auto at = out.find(hole); at != std::string::npos; at = out.find(hole, at + value.size()))
    out.replace(at, hole.size(), value);
  return out;
}

// The host name of a site address, without its port: the mirror fallback swaps "//" + mirror host
// for "//" + this, so a port written after the host (a test build's fake) stays in the address.
std::string host_name_of(std::string_view site) {
  auto start = site.find("://");
  std::string_view rest = start == std::string_view::npos ? site : site.substr(start + 3);
  rest = rest.substr(0, rest.find('/'));
  // A bracketed IPv6 host has colons of its own: cutting "[::1]" at the first one would leave just
  // "[".
  if (!rest.starts_with('[')) rest = rest.substr(0, rest.find(':'));
  return std::string(rest);
}

}  // namespace

std::string js_literal(std::string_view text) {
  // The quotes are part of the result, so a hole filled with it stands unquoted in its template.
  // Without the replace handler, dump() throws on invalid UTF-8.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view dark_sheet() { return scripts::k_dark_sheet_css; }

std::string cf_theme_init_script(bool dark) {
  std::string css;
  try {
    // This dump keeps the strict default and throws on invalid UTF-8; the catch then supplies a
    // literal of its own, so the hole is filled either way.
    css = nlohmann::json(std::string(dark_sheet())).dump();
  } catch (...) {
    css = "\"\"";
  }
  return fill(fill(scripts::k_theme_init_js, "__QUARN_DARK_CSS__", css), "__QUARN_INITIAL_DARK__",
              dark ? "true" : "false");
}

std::string cf_theme_apply_eval(bool dark) {
  const char* flag = dark ? "true" : "false";
  // Storage access can throw in a page that denies it; the inner try lets the theme be applied all
  // the same.
  return std::string(
             "(function(d){try{localStorage.setItem('__quarn_dark',d?'1':'0')}catch(e){}"
             "if(typeof window.__quarnApplyTheme==='function')window.__quarnApplyTheme(d)})(") +
         flag + ")";
}

std::string mirror_fallback_script() {
  return fill(fill(scripts::k_mirror_fallback_js, "__QUARN_MIRROR_HOST__", js_literal(settings::kCodeforcesMirrorHost)),
              "__QUARN_MAIN_HOST__", js_literal(host_name_of(settings::kCodeforcesSite)));
}

std::string_view title_stripper_script() { return scripts::k_title_stripper_js; }

std::string_view site_data_clearing_script() { return scripts::k_site_data_clear_js; }

std::string login_probe_script() {
  return fill(scripts::k_login_probe_js, "__QUARN_LEETCODE_HOST__", js_literal(settings::kLeetCodeHost));
}

bool net_debug_enabled() {
  const char* value = std::getenv("QUARN_EMBED_NET_DEBUG");
  return value != nullptr && std::string_view(value) == "1";
}

std::string_view recent_ac_query() {
  return "query recentAcSubmissions($username: String!, $limit: Int!) {\n"
         "  recentAcSubmissionList(username: $username, limit: $limit) {\n"
         "    id\n"
         "    title\n"
         "    titleSlug\n"
         "    timestamp\n"
         "  }\n"
         "}";
}

std::string leetcode_query_script(std::string_view request_id, std::string_view username, std::uint32_t limit) {
  std::string out = fill(scripts::k_leetcode_query_js, "__QUARN_REQUEST_ID__", js_literal(request_id));
  out = fill(out, "__QUARN_QUERY__", js_literal(recent_ac_query()));
  out = fill(out, "__QUARN_LIMIT__", std::to_string(limit));
  // The user's text goes in last, so nothing it holds is read as a hole.
  return fill(out, "__QUARN_USERNAME__", js_literal(username));
}

}  // namespace quarn::sites
