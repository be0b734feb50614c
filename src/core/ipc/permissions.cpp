/*
 * Joins constant name lists into one map from command name to entries, then answers each call from
 * that map. The first use of the table runs build(); check() looks the name up and asks admits()
 * about its entries until one fits. admits() settles the origin first, by exact comparison or
 * through origin_matches(), and then the labels through glob_match(), which also serves the
 * opener's URL scope. Refusal is the default: a command stays closed until a list here names it.
 */
#include "core/ipc/permissions.h"

#include <quarn/build_settings.h>
#include <format>
#include <span>

namespace quarn::acl {
namespace {

// Every command of the command table except the native assessment clock (oa_clock_start,
// oa_clock_stop), which no page may start, and leetcode_ac_callback, which only the LeetCode panels
// reach.
constexpr std::string_view kAppCommands[] = {
    "app_owns_foreground",
    "cf_profile",
    "cf_status",
    "close_webview",
    "db_activity",
    "db_adopt_legacy_progress",
    "db_annotations",
    "db_delete_annotation",
    "db_get_file",
    "db_get_meta",
    "db_get_oa_attempt",
    "db_get_progress",
    "db_get_question",
    "db_list_oa_attempts",
    "db_list_oa_templates",
    "db_list_progress",
    "db_list_section",
    "db_list_sections",
    "db_put_annotation",
    "db_save_oa_attempt",
    "db_save_oa_template",
    "db_search",
    "db_set_meta",
    "db_set_progress",
    "db_upsert_question",
    "detect_toolchains",
    "embed_webview",
    "exec_run_cases",
    "greet",
    "integrity_events",
    "integrity_get_evidence",
    "integrity_heads",
    "integrity_list_evidence",
    "integrity_log_event",
    "integrity_poke",
    "integrity_snapshot",
    "integrity_start_session",
    "integrity_stop_session",
    "integrity_store_evidence",
    "integrity_verify",
    "leetcode_login_status",
    "leetcode_recent_ac",
    "navigate_webview",
    "note_get",
    "notes_search",
    "notes_status",
    "notes_sync",
    "oauth_google_signin",
    "open_external_window",
    "print_page",
    "reset_embed_site_data",
    "set_webview_theme",
    "set_webview_visible",
    "sql_session_close",
    "sql_session_exec",
    "sql_session_open",
    "sync_content",
    "un_delete",
    "un_duplicate",
    "un_exists",
    "un_export",
    "un_list",
    "un_mkdir",
    "un_read",
    "un_rename",
    "un_root_path",
    "un_save_asset",
    "un_search",
    "un_sidecar_read",
    "un_sidecar_write",
    "un_snapshot",
    "un_version_read",
    "un_versions",
    "un_write",
    "update_webview_bounds",
    "updater_check",
    "updater_download_and_install",
    "updater_latest_notes",
};

// Kept out of kAppCommands because build() gives every name there an entry for the main window;
// this one gets only the remote entry.
constexpr std::string_view kLeetCodeCallback = "leetcode_ac_callback";

// The default permission sets of the shell's facilities granted to the main window. The window
// group's set leaves out everything that closes, hides, moves, resizes or retitles the window.
constexpr std::string_view kAppGroup[] = {
    "bundle_type", "identifier",    "name", "register_listener", "remove_listener", "supports_multiple_windows",
    "version",     "shell_version",
};
constexpr std::string_view kEventGroup[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kImageGroup[] = {"from_bytes", "from_path", "new", "rgba", "size"};
constexpr std::string_view kMenuGroup[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};
constexpr std::string_view kPathGroup[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};
constexpr std::string_view kResourcesGroup[] = {"close"};
constexpr std::string_view kTrayGroup[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};
constexpr std::string_view kWebviewGroup[] = {
    "get_all_webviews",
    "internal_toggle_devtools",
    "webview_position",
    "webview_size",
};
constexpr std::string_view kWindowGroup[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title",
};
constexpr std::string_view kOpenerGroup[] = {"open_url", "reveal_item_in_dir"};

// Command names are bare within a group, so "new" can stand in the image, menu and tray lists
// without clashing; build() adds the group's name to form the key.
struct Group {
  std::string_view name;
  std::span<const std::string_view> commands;
};

// A group array grants nothing by itself: its commands reach the table only through a row here,
// and the row's name becomes part of each key.
constexpr Group kDefaultSets[] = {
    {"app", kAppGroup},       {"event", kEventGroup},         {"image", kImageGroup}, {"menu", kMenuGroup},
    {"path", kPathGroup},     {"resources", kResourcesGroup}, {"tray", kTrayGroup},   {"webview", kWebviewGroup},
    {"window", kWindowGroup}, {"opener", kOpenerGroup},
};

// Granted to the main window one by one, on top of the default sets. is_fullscreen is also in the
// window group's set, so it resolves to two identical entries.
struct SingleGrant {
  std::string_view group;
  std::string_view command;
};
constexpr SingleGrant kSingleGrants[] = {
    {"window", "set_fullscreen"},
    {"window", "is_fullscreen"},
    {"webview", "create_webview_window"},
};

constexpr std::string_view kMainWindow = "main";
// The "*" may also match nothing: "leetcode-embed-7" and "leetcode-embed-" fit, "leetcode-embed"
// does not.
constexpr std::string_view kLeetCodePanels = "leetcode-embed-*";

constexpr std::string_view kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// Gives "plugin:window|set_fullscreen" for "window" and "set_fullscreen". The result must equal
// the name as the page calls it, since check() looks it up unchanged and the router picks the
// facilities by the "plugin:" prefix.
std::string shell_key(std::string_view group, std::string_view command) {
  return std::format("plugin:{}|{}", group, command);
}

// Entries are appended, never replaced, so a name found in two lists keeps both and either can
// admit. The keys are owned strings because shell_key() returns a temporary, while the label
// patterns are views of the constants above.
AllowList build() {
  // Bound by window label, not web-view label: every web view inside "main" fits, provided its
  // frame has the app's own origin.
  const Entry main_window{std::nullopt, {kMainWindow}, {}};
  const Entry leetcode_panels{UrlPattern{"https", settings::kLeetCodeHost}, {}, {kLeetCodePanels}};
  AllowList list;
  for (const std::string_view command : kAppCommands) list[std::string(command)].push_back(main_window);
  list[std::string(kLeetCodeCallback)].push_back(leetcode_panels);
  for (const Group& group : kDefaultSets) {
    for (const std::string_view command : group.commands) list[shell_key(group.name, command)].push_back(main_window);
  }
  for (const SingleGrant& grant : kSingleGrants) list[shell_key(grant.group, grant.command)].push_back(main_window);
  return list;
}

struct Origin {
  std::string_view scheme;
  std::string_view host;
  std::optional<std::string_view> port;
};

// An Origin header is serialised as scheme "://" host [":" port], nothing more.
std::optional<Origin> parse_origin(std::string_view text) {
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos || separator == 0) return std::nullopt;
  Origin origin{text.substr(0, separator), {}, std::nullopt};
  std::string_view rest = text.substr(separator + 3);
  if (rest.find_first_of("/?#@") != std::string_view::npos) return std::nullopt;
  std::size_t host_end = 0;
  // A bracketed IPv6 host contains colons itself, so its end is the "]" and not the first ":". For
  // "[::1]:8443" the host is "[::1]", brackets kept.
  if (rest.starts_with('[')) {
    host_end = rest.find(']');
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
  } else {
    host_end = rest.find(':');
    if (host_end == std::string_view::npos) host_end = rest.size();
  }
  origin.host = rest.substr(0, host_end);
  if (origin.host.empty()) return std::nullopt;
  rest.remove_prefix(host_end);
  if (!rest.empty()) {
    // Only a bracketed host can leave other text here, as in "[::1]x".
    if (!rest.starts_with(':')) return std::nullopt;
    // Taken as text, with no check for digits; origin_matches() compares it character by
    // character.
    origin.port = rest.substr(1);
  }
  return origin;
}

// An empty pattern list matches nothing, so an entry that leaves windows or webviews empty relies
// on the other list alone.
bool any_match(const std::vector<std::string_view>& patterns, std::string_view label) {
  for (const std::string_view pattern : patterns) {
    if (glob_match(pattern, label)) return true;
  }
  return false;
}

bool admits(const Entry& entry, const Caller& caller) {
  const bool origin_fits = entry.remote ? origin_matches(*entry.remote, caller.origin) : caller.origin == kAppOrigin;
  if (!origin_fits) return false;
  return any_match(entry.webviews, caller.webview_label) || any_match(entry.windows, caller.window_label);
}

}  // namespace

const AllowList& allow_list() {
  static const AllowList list = build();
  return list;
}

bool glob_match(std::string_view pattern, std::string_view label) {
  // Greedy matching with one back-tracking point: the last "*" seen takes one more character each
  // time the rest of the pattern fails.
  std::size_t p = 0;
  std::size_t l = 0;
  std::optional<std::size_t> star;
  std::size_t star_label = 0;
  while (l < label.size()) {
    // Tested before the literal comparison, so a "*" in the pattern stays a wildcard even where
    // the label has a "*" too.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star) {
      // For "a*bc" against "abbc", "*" first takes nothing and "c" fails on the second "b"; the
      // retry lets "*" take one "b", and "bc" then fits the rest.
      p = *star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool origin_matches(const UrlPattern& pattern, std::string_view origin) {
  const std::optional<Origin> parsed = parse_origin(origin);
  if (!parsed || parsed->scheme != pattern.scheme) return false;
  // The pattern's host is compared as written, port included: "h" fits only "https://h",
  // "h:8443" only "https://h:8443".
  const std::string_view host = pattern.host;
  // Finds the colon before the port. In "[::1]:8443" it finds "]:" at 4, so the name is the first
  // 5 characters and the port starts at 6.
  const std::size_t colon = host.starts_with('[') ? host.find("]:") : host.rfind(':');
  if (colon == std::string_view::npos) return parsed->host == host && !parsed->port;
  const std::size_t port_at = host.starts_with('[') ? colon + 2 : colon + 1;
  const std::string_view name = host.substr(0, host.starts_with('[') ? colon + 1 : colon);
  return parsed->host == name && parsed->port && *parsed->port == host.substr(port_at);
}

// An unknown command and a caller that fits no entry get the same text, so the answer does not
// tell them apart.
std::expected<void, std::string> check(std::string_view command, const Caller& caller) {
  const AllowList& list = allow_list();
  const auto it = list.find(command);
  if (it != list.end()) {
    for (const Entry& entry : it->second) {
      if (admits(entry, caller)) return {};
    }
  }
  return std::unexpected(std::format("Command {} not allowed by ACL", command));
}

bool opener_allows(std::string_view url) {
  for (const std::string_view pattern : kOpenerScope) {
    if (glob_match(pattern, url)) return true;
  }
  return false;
}

}  // namespace quarn::acl
