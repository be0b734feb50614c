// App: what command bodies and start-up may ask of the desktop shell, without any GTK type.
//
// The GTK shell (gtk_shell.cpp) implements it for the running program; tests use a fake. Every method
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
#include <string>
#include <string_view>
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

  // Hands a URL to the system's default handler.
  virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

  virtual StateRegistry& state() = 0;
  virtual Runtime& runtime() = 0;
};

// Event names are made of ASCII letters, digits and the characters "-", "/", ":" and "_", and are not
// empty.
bool valid_event_name(std::string_view name);

}  // namespace quarn::platform
