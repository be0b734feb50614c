// Embedded panels: child web views the core lays over a rectangle of a page, addressed by the label
// the page chose, and the separate windows outside addresses open in.
//
// Thread safety: PanelLoads is safe from any thread (its own mutex, held for one operation); the
// load and new-window handlers run on the main thread and only insert, emit or spawn.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/ipc/command.h"
#include "platform/guarded.h"

namespace quarn::sites {

// Labels of panels whose page finished loading at least once since the panel was made or last
// force-navigated. A label can outlive its view when the view goes by other means.
class PanelLoads {
 public:
  // False when the set cannot be locked (an earlier holder failed while holding it).
  bool contains(const std::string& label);
  void add(const std::string& label);
  void remove(const std::string& label);
  // For tests: make the set unlockable, as a holder failing inside it would.
  void poison();

 private:
  Guarded<std::set<std::string>> labels_;
};

// An http(s) address as the URL parser serialises it. Errors: the parser's own message, or
// "only http(s) URLs can be embedded" for another scheme.
std::expected<std::string, std::string> parse_http_url(std::string_view text);

// The scheme (lower case) and serialised form of any absolute address, or the parser's message.
struct ParsedUrl {
  std::string scheme;
  std::string host;  // empty when it has none
  std::string port;  // empty when none is written
  std::string text;
};
std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

// Opens `url` in the separate window `label`, or only focuses that window when it is open.
// Errors: the parser's message, "only http(s) URLs can be opened", or the shell's error.
std::expected<void, std::string> open_external_window(platform::App& app, const std::string& label,
                                                      const std::string& url, const std::string& title);

// The next "embed-popup-<n>" number; one counter for the whole process.
std::uint64_t next_popup();

std::vector<Command> panel_commands();

}  // namespace quarn::sites
