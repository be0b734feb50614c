/*
 * Carries out the shell's own commands and the facility commands, and holds the page script that
 * hands certain link clicks to the opener. shell_commands() and facility_commands() pair each name
 * with a body, which takes what it needs from the Invocation, such as arguments, caller or app,
 * and returns a Result. Failures leave a body as std::unexpected or as an exception, which
 * Dispatcher::run() turns into the same kind of error. The bodies keep no state of their own
 * between calls.
 */
#include "core/ipc/builtin_commands.h"

#include <quarn/build_settings.h>

#include <format>

#include "core/ipc/permissions.h"

namespace quarn::shell {

std::string greeting(const std::string& name) {
  constexpr std::string_view kBefore = "Hello, ";
  constexpr std::string_view kAfter = "! You've been greeted from C++!";
  std::string out;
  out.reserve(kBefore.size() + name.size() + kAfter.size());
  out.append(kBefore).append(name).append(kAfter);
  return out;
}

namespace {

// Never answers nullptr, so callers dereference the result directly; an unknown label leaves as an
// exception whose text becomes the call's error.
platform::Window* named_window(Invocation& inv, const std::string& label) {
  platform::Window* w = inv.app.window(label);
  if (w == nullptr) throw std::runtime_error(std::format("window not found: {}", label));
  return w;
}

// Carries a platform result over to a command result: the error text passes unchanged, and a
// success without a value becomes JSON null.
template <class T>
Result unwrap(std::expected<T, std::string> r) {
  if (!r) return std::unexpected(r.error());
  if constexpr (std::is_void_v<T>)
    return Json(nullptr);
  else
    return Json(*r);
}

// A plain string converts to the success side of Result; an error is text as well and therefore
// has to be wrapped in std::unexpected.
Result greet(Invocation& inv) { return greeting(inv.args.text("name")); }

Result print_page(Invocation& inv) {
  // inv.window() goes by the window's label, so without this test a secondary view would print the
  // window that holds it.
  if (!inv.caller.main_view) return std::unexpected(std::string("current webview is not a window's webview"));
  platform::Window* w = inv.window();
  if (w == nullptr) return std::unexpected(std::string("window not found"));
  return unwrap(w->print());
}

Result app_version(Invocation&) { return std::string(settings::kVersion); }
Result app_name(Invocation&) { return std::string(settings::kProductName); }
Result app_identifier(Invocation&) { return std::string(settings::kIdentifier); }

Result window_is_fullscreen(Invocation& inv) {
  const std::string label = inv.args.opt_text("label").value_or(inv.caller.window_label);
  return unwrap(named_window(inv, label)->is_fullscreen());
}

Result window_set_fullscreen(Invocation& inv) {
  const std::string label = inv.args.opt_text("label").value_or(inv.caller.window_label);
  // Decoded before the window lookup, so a bad value is reported even when the label names no
  // window.
  const bool value = inv.args.boolean("value");
  return unwrap(named_window(inv, label)->set_fullscreen(value));
}

Result event_listen(Invocation& inv) {
  const std::string event = inv.args.text("event");
  return unwrap(inv.app.listen(inv.caller.webview_label, event));
}

Result event_unlisten(Invocation& inv) {
  // The view's label comes from the Caller, not from the arguments; the page supplies only the id.
  inv.app.unlisten(inv.caller.webview_label, inv.args.u64("eventId"));
  return Json(nullptr);
}

Result event_emit(Invocation& inv) {
  // The payload goes on by reference: a page's payload is never copied on its way to the pages.
  const std::string event = inv.args.text("event");
  const Json* payload = inv.args.opt_value("payload");
  // A missing payload and an explicit null take this same path.
  if (payload == nullptr) return unwrap(inv.app.emit(event, nullptr));
  return unwrap(inv.app.emit(event, *payload));
}

Result opener_open_url(Invocation& inv) {
  // Only the system's default handler opens a URL; a page cannot choose the program.
  const std::string url = inv.args.text("url");
  // Has to stay ahead of open_url(). The protocol list in the page script does not replace it,
  // since a page can call this command without that script.
  if (!acl::opener_allows(url)) return std::unexpected(std::format("Not allowed to open url {}", url));
  return unwrap(inv.app.open_url(url));
}

}  // namespace

// Names must be unique within a Dispatcher's table, whose constructor throws on a repeat; this
// also holds across both lists when they are joined.
std::vector<Command> shell_commands() {
  return {
      {"greet", Mode::sync, greet},
      {"print_page", Mode::sync, print_page},
  };
}

std::vector<Command> facility_commands() {
  return {
      {"plugin:app|version", Mode::sync, app_version},
      {"plugin:app|name", Mode::sync, app_name},
      {"plugin:app|identifier", Mode::sync, app_identifier},
      {"plugin:window|is_fullscreen", Mode::sync, window_is_fullscreen},
      {"plugin:window|set_fullscreen", Mode::sync, window_set_fullscreen},
      {"plugin:event|listen", Mode::sync, event_listen},
      {"plugin:event|unlisten", Mode::sync, event_unlisten},
      {"plugin:event|emit", Mode::sync, event_emit},
      {"plugin:opener|open_url", Mode::sync, opener_open_url},
  };
}

// Listens on the window in the bubbling phase, so page handlers on inner elements run first and
// their preventDefault() is seen. composedPath() starts at the innermost node, which makes the
// first match the nearest enclosing link, also inside open shadow trees. Only the top frame
// installs the listener. preventDefault() comes after the protocol check, so a link with another
// protocol keeps its normal behaviour; a failed request is ignored.
const char* const kLinkInterceptionScript = R"JS((function () {
  if (window.top !== window) return;
  var allowed = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var path = typeof e.composedPath === 'function' ? e.composedPath() : [];
    var link = null;
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && n.tagName && String(n.tagName).toLowerCase() === 'a') { link = n; break; }
    }
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(link.href, window.location.href); } catch (_) { return; }
    if (allowed.indexOf(url.protocol) < 0) return;
    e.preventDefault();
    fetch('ipc://localhost/' + encodeURIComponent('plugin:opener|open_url'), {
      method: 'POST',
      body: JSON.stringify({ url: url.href })
    }).catch(function () {});
  });
})();)JS";

}  // namespace quarn::shell
