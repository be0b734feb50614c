// The scripts the core hands to outside pages in panels and separate windows, and the user agent
// of panels. Their texts live in src/sites/scripts/ and are compiled in.
//
// Names they leave in the outside page, which later evaluations rely on: localStorage
// "__quarn_dark" ("1"/"0"), the style element "__quarn_dark_style", the root attribute
// "data-quarn-dark", window.__quarnApplyTheme and window.__quarnDark, the probe banner
// "__quarn_probe".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn::sites {

// Desktop Safari 17.6 on 64-bit Linux: what the judges' pages serve their full layout to.
inline constexpr std::string_view kPanelUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 Safari/605.1.15";

// The dark style sheet, every rule scoped by html[data-quarn-dark].
std::string_view dark_sheet();
// First script of every panel: installs the dark theme, starting from `dark` unless the site has a
// stored choice.
std::string cf_theme_init_script(bool dark);
// Evaluated in a loaded panel: stores the choice and applies it when the theme script is there.
std::string cf_theme_apply_eval(bool dark);
// Swaps the mirror's placeholder page for the main host's (mirror and main host from the settings).
std::string mirror_fallback_script();
std::string_view title_stripper_script();
std::string_view site_data_clearing_script();
// The LeetCode sign-in diagnostics banner; only for the LeetCode host.
std::string login_probe_script();
// Whether the environment asks for the probe: QUARN_EMBED_NET_DEBUG exactly "1", read at each call.
bool net_debug_enabled();

// The GraphQL query of a user's recent accepted submissions.
std::string_view recent_ac_query();
// The script that runs that query in the signed-in page and answers through leetcode_ac_callback.
std::string leetcode_query_script(std::string_view request_id, std::string_view username, std::uint32_t limit);

// `text` as a script string literal (its JSON encoding; invalid UTF-8 replaced).
std::string js_literal(std::string_view text);

}  // namespace quarn::sites
