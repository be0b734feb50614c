// App: what command bodies and start-up may ask of the desktop shell, without any GTK type.
//
// The GTK shell (gtk_*.cpp) implements it for the running program; tests use a fake. Every method
// is safe to call from any thread unless it says otherwise: the implementation marshals window work to
// the main thread itself.
//
// Lifetime: the App outlives every call in flight and every task of its Runtime (the shell lives until
// the process ends), so a body or a task may keep an App&, its state() objects and a Window* it looked
// up without owning them. References passed in (an event's payload, labels) are used only during the
// call; emit() serialises the payload before it returns.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/json.h"

#include "platform/runtime.h"
#include "platform/state_registry.h"

namespace quarn::platform {

// One top-level window, addressed by its label ("main" for the application window).
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  // Opens the print operation for the page of the window's main web view.
  virtual std::expected<void, std::string> print() = 0;
  virtual std::expected<bool, std::string> is_fullscreen() = 0;
  virtual std::expected<void, std::string> set_fullscreen(bool fullscreen) = 0;
  // How many monitors the window's display has attached; an error when the display cannot say. A
  // window that knows no display (a headless stand-in) answers the default error.
  virtual std::expected<int, std::string> monitor_count() { return std::unexpected(std::string("no display")); }
};

// A rectangle of a window's content area.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// The stages of one page load of a web view, as the engine reports them.
enum class LoadEvent { started, redirected, committed, finished };

// A child web view laid over a window's page (a "panel"): its own page, scripts and user agent, in
// the shared web context (so it shares cookies with every other view).
struct PanelSpec {
  std::string label;
  std::string url;
  Rect bounds;                            // logical px, relative to the parent window's content area
  std::vector<std::string> init_scripts;  // run in every frame at document start, in this order
  std::string user_agent;                 // empty: the engine's own
  // Both run on the main thread and must not block it. on_load hears every stage of every load,
  // a failed one included (it still ends in `finished`); on_new_window hears each request of the
  // page to open a window, once, and the request itself is always denied.
  std::function<void(LoadEvent, const std::string& uri)> on_load;
  std::function<void(const std::string& uri)> on_new_window;
};

// A top-level window holding one web view with an outside page.
struct WindowSpec {
  std::string label;
  std::string url;
  std::string title;
  int width = 1100;  // logical px
  int height = 800;
  std::vector<std::string> init_scripts;
};

// Schemes App::open_url hands to the system: http, https, mailto and tel (letter case ignored).
bool opener_scheme_allowed(std::string_view url);

class App {
 public:
  virtual ~App() = default;

  // Per-user data directory of the application ($XDG_DATA_HOME/<identifier>); not created here.
  virtual std::expected<std::filesystem::path, std::string> app_data_dir() const = 0;

  // Sends an event to every listener of the application's own pages. Fails for a name that is not a
  // valid event name (see valid_event_name).
  virtual std::expected<void, std::string> emit(std::string_view event, const Json& payload) = 0;

  // Registers a listener of `event` for the page that one web view shows; answers the listener's id.
  // Events reach a page only while it has a listener for them. A listener lasts until unlisten() or
  // until its web view commits a new page (a reload, another document), whichever comes first.
  virtual std::expected<std::uint64_t, std::string> listen(std::string_view webview_label, std::string_view event) = 0;
  virtual void unlisten(std::string_view webview_label, std::uint64_t id) = 0;

  // Top-level window by label, or nullptr.
  virtual Window* window(std::string_view label) = 0;

  // Whether one of the application's own windows (the main window or a separate one) is the active
  // window of the desktop right now. Read as the call arrives; a shell without windows answers false.
  virtual bool owns_foreground() { return false; }

  // Hands a URL to the system's default handler. Implementations refuse, opening nothing, any
  // address opener_scheme_allowed() refuses, so no caller can have the desktop open a local file.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

  // Web views by label: the main window's ("main"), panels and separate windows' share one label
  // space; a label in use refuses a second view or window with an error. Every operation is looked
  // up again by label on the main thread, so a view closed meanwhile answers an error, never a
  // stale one. The defaults belong to a shell without web views of outside pages.
  virtual bool has_view(std::string_view label) { return false; }
  // Adds a panel over the page of window `window_label`, shown, at spec.bounds.
  virtual std::expected<void, std::string> add_panel(std::string_view window_label, PanelSpec spec) {
    return std::unexpected(std::string("this shell has no panels"));
  }
  // Position and size in logical px.
  virtual std::expected<void, std::string> move_view(std::string_view label, double x, double y) {
    return no_view(label);
  }
  virtual std::expected<void, std::string> resize_view(std::string_view label, double width, double height) {
    return no_view(label);
  }
  // The view's current position and size in physical px (logical × view_scale).
  virtual std::expected<Rect, std::string> view_bounds(std::string_view label) {
    return std::unexpected(no_view(label).error());
  }
  virtual std::expected<double, std::string> view_scale(std::string_view label) {
    return std::unexpected(no_view(label).error());
  }
  // Hiding keeps the page and its state; showing again costs no reload.
  virtual std::expected<void, std::string> set_view_visible(std::string_view label, bool visible) {
    return no_view(label);
  }
  virtual std::expected<void, std::string> load_view(std::string_view label, std::string_view url) {
    return no_view(label);
  }
  // Starts `script` in the view's main frame and returns at once. `done` runs exactly once, from
  // any thread: with nothing when the script ran, its error when it threw, or an error when the page
  // gave no answer within the shell's limit (a page held in a dialog answers nothing meanwhile).
  using Evaluated = std::function<void(std::expected<void, std::string>)>;
  virtual void evaluate(std::string_view label, std::string_view script, Evaluated done) { done(no_view(label)); }
  // Removes everything the shared web context keeps for the site the view shows (cookies, HttpOnly
  // ones included, storage, databases, caches): every record whose site is the page's host or a
  // domain the host lies in. `done` runs once, from any thread, with the outcome.
  virtual void clear_site_data(std::string_view label, Evaluated done) { done(no_view(label)); }
  // Whether `label` is the view of the app's own pages (the main window's), which commands meant for
  // outside pages must never act on.
  virtual bool app_view(std::string_view label) { return false; }
  virtual std::expected<std::string, std::string> view_uri(std::string_view label) {
    return std::unexpected(no_view(label).error());
  }
  // Destroys a panel, or the window of a separate window's view.
  virtual std::expected<void, std::string> close_view(std::string_view label) { return no_view(label); }
  // Names of the cookies the shared cookie store would send to `url` (HttpOnly ones included), in the
  // store's order, read through the view `label`. Values never leave the shell.
  virtual std::expected<std::vector<std::string>, std::string> cookie_names(std::string_view label,
                                                                            std::string_view url) {
    return std::unexpected(no_view(label).error());
  }
  // Separate windows; one the user closes leaves the registry.
  virtual bool has_window(std::string_view label) { return window(label) != nullptr; }
  virtual std::expected<void, std::string> open_window(WindowSpec spec) {
    return std::unexpected(std::string("this shell has no separate windows"));
  }
  // Raises the window and gives it the input focus.
  virtual std::expected<void, std::string> focus_window(std::string_view label) { return no_view(label); }

  virtual StateRegistry& state() = 0;
  virtual Runtime& runtime() = 0;

 protected:
  static std::expected<void, std::string> no_view(std::string_view label);
};

inline std::expected<void, std::string> App::no_view(std::string_view label) {
  return std::unexpected("no web view labelled " + std::string(label));
}

// Event names are made of ASCII letters, digits and the characters "-", "/", ":" and "_", and are not
// empty.
bool valid_event_name(std::string_view name);

}  // namespace quarn::platform
