// The permission table: which caller may call which command, settled at build time.
//
// Every call a page makes passes check() before the dispatcher or any of the shell's own facilities
// sees it; a refused call has no effect anywhere. The caller's identity is what the platform observed
// (the calling web view, its window, and the Origin of the calling frame), never anything the call's
// body claims. So an iframe of another origin inside the main page is not a local page, even though
// its web view is "main".
//
// The table maps each allowed command name (application commands by their plain name, the shell's
// facilities as "plugin:<group>|<command>") to its entries. An entry admits a caller when both hold:
//   - the origin fits the entry's context: a local page is one whose origin is exactly
//     kAppOrigin; a remote entry admits an origin of its scheme, host and port as the entry gives
//     them (no port given: the origin carries none either);
//   - the web view's label fits one of the entry's web-view patterns, or the window's label fits one
//     of its window patterns ("*" matches any run of characters, other characters themselves; the
//     pattern covers the whole label).
// There is no deny list and no per-command scope; the opener facility has one URL scope
// (opener_allows).
//
// Thread safety: the table is built once on first use and read-only afterwards; every function may be
// called from any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/command.h"

namespace quarn {
// The origin of the app's own pages (the asset scheme). A caller is a local page exactly when the
// platform reports this origin for its frame.
inline constexpr std::string_view kAppOrigin = "quarn://localhost";
}  // namespace quarn

namespace quarn::acl {

// Remote pages of one site: the scheme and host exactly, any path, query and fragment. `host` may
// end in ":<port>" (a test build's local fake); without one, only the scheme's default port fits.
struct UrlPattern {
  std::string_view scheme;
  std::string_view host;
  bool operator==(const UrlPattern&) const = default;
};

struct Entry {
  std::optional<UrlPattern> remote;        // nullopt: local pages only
  std::vector<std::string_view> windows;   // window label patterns
  std::vector<std::string_view> webviews;  // web-view label patterns
  bool operator==(const Entry&) const = default;
};

using AllowList = std::map<std::string, std::vector<Entry>, std::less<>>;

// The resolved allow-list: every key has at least one entry.
const AllowList& allow_list();

// Whether `label` as a whole fits `pattern`.
bool glob_match(std::string_view pattern, std::string_view label);

// Whether a frame's Origin ("https://host", "https://host:8443") is a page of `pattern`. An origin
// that does not parse as scheme://host[:port] matches nothing.
bool origin_matches(const UrlPattern& pattern, std::string_view origin);

// Admits the call, or answers "Command <command> not allowed by ACL" with the name exactly as called.
std::expected<void, std::string> check(std::string_view command, const Caller& caller);

// The opener facility's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
bool opener_allows(std::string_view url);

}  // namespace quarn::acl
