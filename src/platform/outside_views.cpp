/*
 * Decides by plain text, number and path rules. Addresses are judged by the scheme that
 * scheme_of() extracts; a suggested download name is reduced to one path component by
 * download_file_name(), and free_file_name() makes a name unique by asking its `taken` callback.
 * Only download_folder() looks at the disk itself, through is_folder().
 */
#include "platform/outside_views.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quarn::platform {

namespace {

// The scheme of an absolute address in lower case, or empty when it has none.
std::string scheme_of(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (char c : uri.substr(0, colon)) {
    // The value must be unsigned here: isalnum and tolower are undefined for the negative values a
    // plain char may hold.
    const auto u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(u));
  }
  return std::isalpha(static_cast<unsigned char>(scheme[0])) ? scheme : std::string();
}

bool is_folder(const std::filesystem::path& path) {
  // With an error_code the look-up answers false on failure instead of throwing.
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

bool web_address(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https";
}

bool panel_may_load(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "about" || scheme == "data" || scheme == "blob";
}

Rect clamp_to_window(const Rect& asked, double width, double height) {
  Rect r;
  // A negative size would turn the bounds of the clamps below around, which std::clamp does not
  // allow.
  width = std::max(0.0, width);
  height = std::max(0.0, height);
  r.x = std::clamp(asked.x, -width, width);
  r.y = std::clamp(asked.y, -height, height);
  // The room left depends on the clamped x: in an area 800 wide, x = -100 leaves up to 900 and x =
  // 800 leaves 0.
  r.width = std::clamp(asked.width, 0.0, width - r.x);
  r.height = std::clamp(asked.height, 0.0, height - r.y);
  return r;
}

bool site_record_matches(std::string_view record_name, std::string_view host) {
  auto lower = [](std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const std::string name = lower(record_name), site = lower(host);
  if (name.empty() || site.empty()) return false;
  // The added dot keeps the match at a label boundary: "a.example.com" belongs to "example.com",
  // "badexample.com" does not.
  return site == name || (site.size() > name.size() && site.ends_with("." + name));
}

std::string download_file_name(std::string_view suggested) {
  // Both slashes separate, so "a/b\c.txt" becomes "c.txt"; a name that ends in one becomes empty
  // and falls back to "download".
  const auto slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  const auto first = name.find_first_not_of(' ');
  const auto last = name.find_last_not_of(' ');
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  std::string whole(name);
  if (!taken(whole)) return whole;
  const auto dot = whole.rfind('.');
  // "a.tar.gz" splits into "a.tar" and ".gz", giving "a.tar (2).gz"; ".profile" has no extension
  // and gives ".profile (2)".
  const bool has_ext = dot != std::string::npos && dot != 0;
  const std::string stem = has_ext ? whole.substr(0, dot) : whole;
  const std::string ext = has_ext ? whole.substr(dot) : std::string();
  for (unsigned n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!taken(candidate)) return candidate;
  }
}

std::filesystem::path download_folder(const std::filesystem::path& desktop_download_dir,
                                      const std::filesystem::path& home) {
  if (is_folder(desktop_download_dir)) return desktop_download_dir;
  if (is_folder(home / "Downloads")) return home / "Downloads";
  return home;
}

}  // namespace quarn::platform
