// The desktop web-view shell: one GTK application window holding a WebKit web view, the custom URI
// schemes, the command transport and events to the pages. This header has no GTK types; the
// implementation (the gtk_*.cpp files, which share gtk_shell_private.h) is the only code that includes
// GTK and WebKit.
//
// Transport: a page calls a command with a POST to ipc://localhost/<percent-encoded name> whose body
// is the JSON argument object; the shell identifies the caller by the request's web view (label and
// window) and the request's Origin header, which the engine sets to the calling frame's origin. The
// IpcHandler answers later, from any thread, with a status and a body.
//
// Events: App::emit delivers an event to the listeners that pages of the app's own origin registered;
// in the page it arrives as a DOM event "__quarn_native_event" on window, detail {event, id, payload},
// once per live listener. A web view that commits a new page drops the listeners of the old one
// (ListenerRegistry); a hash navigation within the page keeps them.
// The main window reports its focus as the events "window://focus" and "window://blur".
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"

namespace quarn::platform {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string method;  // "GET", "HEAD", "POST", ...
  std::string uri;     // the whole URI
  std::string path;    // its path, still percent-encoded
  Headers headers;
  std::string body;
  App* app = nullptr;  // the application that received the request; lives for the process
  // The requesting web view is the main window's own view showing the app's pages; false for child
  // panels, separate windows and views on outside sites.
  bool app_page = false;
};

// One answer of a scheme. `content_type` is the answer's type: it reaches the page as the
// Content-Type header (a Content-Type or Content-Length among `headers` gives way, see
// wire_headers()).
struct SchemeResponse {
  int status = 200;
  std::string content_type = "application/octet-stream";  // empty: the response has none
  Headers headers;
  std::string body;
};

// The header fields that the page sees for `response`, in order: `headers` without any Content-Type
// or Content-Length (compared without case), then Content-Type: `content_type` (none when empty), then, for the answer
// to a HEAD request, Content-Length: the size of the body a GET would carry. WebKit takes a response's
// header map as the whole of its headers, so the type must be in it.
Headers wire_headers(const SchemeResponse& response, bool head);

// A scheme registered with a CORS origin lets pages of that origin read its answers with fetch: an
// answer whose handler set no Access-Control-Allow-Origin gets "Access-Control-Allow-Origin: <origin>",
// a 404 too, so a page can tell a missing file from a refused read. The grant names the one origin, so
// other origins (remote frames, child views) still may not read it. An empty origin grants nothing.
void allow_origin(SchemeResponse& response, std::string_view cors_origin);

// Answers one scheme request exactly once, later and from any thread.
using Responder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(const SchemeRequest&, Responder)>;

struct SchemeRegistration {
  std::string name;
  SchemeHandler handler;
  std::string cors_origin;  // see allow_origin(); empty: none
};

struct IpcRequest {
  std::string path;          // "/<percent-encoded command name>"
  std::string content_type;  // of the body
  std::string body;
  std::string window_label;
  std::string webview_label;
  std::string origin;
  bool main_view = false;
};
using IpcReply = std::function<void(int status, std::string body)>;
// Runs on the main thread; answers through the reply exactly once, from any thread.
using IpcHandler = std::function<void(IpcRequest, IpcReply)>;

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // application path of the first page
  std::string title;
  int width = 1280, height = 800;
  int min_width = 960, min_height = 600;
  bool resizable = true;
  bool fullscreen = false;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool drag_drop = false;  // the shell does not intercept dropped files
  bool zoom_hotkeys = false;
  std::array<std::uint8_t, 4> background{0, 0, 0, 255};  // red, green, blue, alpha
  std::vector<std::uint8_t> icon_rgba;                   // 32 x 32, 4 bytes a pixel, rows top down
  int icon_size = 32;
};

struct ShellConfig {
  std::string identifier;  // application identifier: names the data directory
  std::string asset_scheme = "quarn";
  std::string asset_origin = "quarn://localhost";
  WindowConfig window;
  // Serves the app's own pages; runs on the blocking pool. The path is the request's raw path.
  std::function<SchemeResponse(const SchemeRequest&)> assets;
  // Further asynchronous schemes ("notes", "usernote"), in registration order.
  std::vector<SchemeRegistration> schemes;
  IpcHandler ipc;
  std::vector<std::string> init_scripts;  // injected into the main window's top frame at document start
  // Run once on the main thread after the window exists and before any call is served; a returned
  // error stops start-up with that text.
  std::function<std::expected<void, std::string>(App&)> setup;
  bool automation = false;  // allow WebDriver automation (test builds only)
#ifdef QUARN_AUTOMATION
  std::string test_opener;  // test builds: program that receives opened URLs instead of the browser
  // Test builds: a PEM certificate file trusted for `test_tls_host` alone (the host name, no port),
  // so a local HTTPS fake can stand in for an outside site. Empty: nothing extra is trusted.
  std::string test_tls_cert;
  std::string test_tls_host;
  // Test builds: print() writes the page to this PDF file, without a dialog, 1 s after answering.
  std::string test_print_to;
  // Test builds: every file chooser is answered with the paths this file lists when it opens.
  std::string test_choose;
  // Test builds: on SIGUSR1 the script in this file runs in the main view as if the user had started
  // it (so a click it makes may open a file chooser). For views that WebDriver does not control.
  std::string test_eval;
#endif
};

// Runs the shell until the last window closes; answers the process exit status.
int run_shell(ShellConfig config, Runtime& runtime);

// The per-user data directory of an application: $XDG_DATA_HOME/<identifier>.
std::filesystem::path user_data_dir(const std::string& identifier);

}  // namespace quarn::platform
