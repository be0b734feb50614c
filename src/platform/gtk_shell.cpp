#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <format>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <thread>

#include "platform/close_gate.h"
#include "platform/file_chooser.h"
#include "platform/label_registry.h"
#include "platform/listeners.h"
#include "platform/media_permission.h"
#include "platform/outside_views.h"
#include "platform/shell.h"

namespace quarn::platform {

namespace {

constexpr const char* kNativeEvent = "__quarn_native_event";

std::string str_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

// Runs `fn` on the GTK main thread and waits for it (directly when already there).
template <class F>
auto on_main(F fn) -> decltype(fn()) {
  using R = decltype(fn());
  if (g_main_context_is_owner(g_main_context_default())) return fn();
  std::packaged_task<R()> task(std::move(fn));
  auto future = task.get_future();
  auto* heap = new std::packaged_task<R()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::packaged_task<R()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::packaged_task<R()>*>(data); });
  return future.get();
}

// Queues `fn` on the GTK main thread without waiting.
void post_main(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Reads the whole stream straight into the string, in pieces large enough that a body of a few
// megabytes takes a handful of reads.
std::string read_stream(GInputStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  constexpr std::size_t kPiece = 256 * 1024;
  for (;;) {
    const std::size_t had = out.size();
    gssize n = 0;
    out.resize_and_overwrite(had + kPiece, [&](char* data, std::size_t) {
      n = g_input_stream_read(stream, data + had, kPiece, nullptr, nullptr);
      return had + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    if (n <= 0) break;
  }
  return out;
}

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value);
  return out;
}

std::string header_value(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers)
    if (g_ascii_strcasecmp(k.c_str(), std::string(name).c_str()) == 0) return v;
  return {};
}

// The body as bytes that WebKit reads without a copy; the bytes own the string.
GBytes* body_bytes(std::string body) {
  auto* owned = new std::string(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

// Finishes a scheme request with a response; must run on the main thread. Takes over the request's
// reference.
void finish(WebKitURISchemeRequest* request, SchemeResponse response, bool head) {
  // The header map replaces every header of the answer, the type included: wire_headers() puts it in
  // (none for an answer without a type, such as the notes schemes' bare 404).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : wire_headers(response, head)) soup_message_headers_append(headers, k.c_str(), v.c_str());
  const gint64 length = head ? 0 : static_cast<gint64>(response.body.size());
  GBytes* bytes = head ? g_bytes_new(nullptr, 0) : body_bytes(std::move(response.body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(request);
}

class GtkShell;

struct ViewInfo {
  std::string label;
  std::string window_label;
  bool main_view = false;
};

class GtkWindowHandle : public Window {
 public:
  GtkWindowHandle(std::string label, GtkWindow* window, WebKitWebView* view)
      : label_(std::move(label)), window_(window), view_(view) {}
  std::string label() const override { return label_; }

  std::expected<void, std::string> print() override {
    return on_main([this]() -> std::expected<void, std::string> {
      if (window_ == nullptr) return closed_error();
      if (view_ == nullptr) return std::unexpected(std::string("the window has no web view"));
      // The dialog runs from the main loop, after the command has answered, so the page is not held
      // inside a nested loop while the user chooses a printer.
      WebKitPrintOperation* op = webkit_print_operation_new(view_);
      g_object_set_data(G_OBJECT(op), "quarn-parent", window_);
#ifdef QUARN_AUTOMATION
      if (!print_to_.empty()) {
        print_to_file(op, print_to_);
        return {};
      }
#endif
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            auto* op = static_cast<WebKitPrintOperation*>(data);
            webkit_print_operation_run_dialog(op, GTK_WINDOW(g_object_get_data(G_OBJECT(op), "quarn-parent")));
            return G_SOURCE_REMOVE;
          },
          op, g_object_unref);
      return {};
    });
  }

#ifdef QUARN_AUTOMATION
  // Test builds: print() writes a PDF to this file instead of opening the dialog.
  void set_print_to(std::string path) { print_to_ = std::move(path); }
#endif

  std::expected<bool, std::string> is_fullscreen() override {
    return on_main([this]() -> std::expected<bool, std::string> { return fullscreen_; });
  }

  std::expected<void, std::string> set_fullscreen(bool on) override {
    return on_main([this, on]() -> std::expected<void, std::string> {
      if (window_ == nullptr) return closed_error();
      if (on)
        gtk_window_fullscreen(window_);
      else
        gtk_window_unfullscreen(window_);
      return {};
    });
  }

  std::expected<int, std::string> monitor_count() override {
    return on_main([this]() -> std::expected<int, std::string> {
      if (window_ == nullptr) return std::unexpected(closed_error().error());
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      if (display == nullptr) return std::unexpected(std::string("the window has no display"));
      return gdk_display_get_n_monitors(display);
    });
  }

  void note_fullscreen(bool on) { fullscreen_ = on; }
  // A separate window the user closed: callers may still hold this handle, so it stays and answers
  // errors from then on. Main thread only.
  void note_closed() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
#ifdef QUARN_AUTOMATION
  // Prints to a PDF file through GTK's file printer, 1 s after the command answered (as a user
  // would confirm the dialog), so the page sees the same order of events as a real print.
  static void print_to_file(WebKitPrintOperation* op, const std::string& path) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri != nullptr) gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(op, settings);
    g_object_unref(settings);
    g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                       std::fprintf(stderr, "[shell] printing to a file failed: %s\n", error->message);
                     }),
                     nullptr);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, 1000,
        [](gpointer data) -> gboolean {
          webkit_print_operation_print(static_cast<WebKitPrintOperation*>(data));
          return G_SOURCE_REMOVE;
        },
        op, g_object_unref);
  }
  std::string print_to_;
#endif
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  bool fullscreen_ = false;

  std::expected<void, std::string> closed_error() const {
    return std::unexpected("the window labelled " + label_ + " is closed");
  }
};

// One labelled web view as the shell keeps it: the main window's own, a panel laid over a window, or
// the one view of a separate window. Main thread only.
struct LabelledView {
  enum class Kind { main, panel, window };
  Kind kind = Kind::panel;
  WebKitWebView* view = nullptr;
  std::string window_label;       // the top-level window the view lies in
  GtkWindow* window = nullptr;    // main and separate windows: the top-level itself
  GtkOverlay* overlay = nullptr;  // main and separate windows: what the panels' layer lies in
  GtkFixed* layer = nullptr;      // made with the window's first panel
  GtkWindowHandle* handle = nullptr;
  Rect asked;  // panels: the bounds last asked for (logical px); placed kept inside the window
};

// What a panel's signal handlers need; owned by the view (freed with it).
struct PanelHooks {
  std::function<void(LoadEvent, const std::string&)> on_load;
  std::function<void(const std::string&)> on_new_window;
};

class GtkShell : public App {
 public:
  GtkShell(ShellConfig config, Runtime& runtime) : config_(std::move(config)), runtime_(runtime) {}

  int run();

  std::expected<std::filesystem::path, std::string> app_data_dir() const override {
    return user_data_dir(config_.identifier);
  }

  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
    if (!valid_event_name(event)) return std::unexpected("invalid event name: " + std::string(event));
    std::vector<ListenerRegistry::Target> targets = listeners_.targets(event);
    if (targets.empty()) return {};
    // dump() recurses once per level of nesting; the router bounds the nesting of what pages send.
    std::string payload_js = payload.dump(-1, ' ', true, Json::error_handler_t::replace);
    std::string event_js = Json(std::string(event)).dump(-1, ' ', true);
    post_main([this, targets = std::move(targets), payload_js = std::move(payload_js), event_js = std::move(event_js)] {
      for (const auto& [label, id] : targets) {
        WebKitWebView* view = find_view(label);
        if (view == nullptr || !own_page(view) || !listeners_.live(id)) continue;
        std::string script = std::string("window.dispatchEvent(new CustomEvent(\"") + kNativeEvent +
                             "\",{detail:{event:" + event_js + ",id:" + std::to_string(id) + ",payload:" + payload_js +
                             "}}))";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    });
    return {};
  }

  std::expected<std::uint64_t, std::string> listen(std::string_view webview_label, std::string_view event) override {
    if (!valid_event_name(event)) return std::unexpected("invalid event name: " + std::string(event));
    return listeners_.listen(webview_label, event);
  }

  void unlisten(std::string_view webview_label, std::uint64_t id) override { listeners_.unlisten(webview_label, id); }

  // Every toplevel counts, so separate windows of outside sites are ours as well as the main one. GTK
  // applies a focus change before the page hears of it, so a move between two of our windows already
  // reads as the new one.
  bool owns_foreground() override {
    return on_main([]() -> bool {
      GList* toplevels = gtk_window_list_toplevels();
      bool active = false;
      for (GList* item = toplevels; item != nullptr && !active; item = item->next)
        active = gtk_window_is_active(GTK_WINDOW(item->data));
      g_list_free(toplevels);
      return active;
    });
  }

  Window* window(std::string_view label) override {
    if (main_handle_ && main_handle_->label() == label) return main_handle_.get();
    return on_main([this, label]() -> Window* {
      LabelledView* entry = labelled_.find(label);
      return entry && entry->kind == LabelledView::Kind::window ? entry->handle : nullptr;
    });
  }

  bool has_view(std::string_view label) override;
  std::expected<void, std::string> add_panel(std::string_view window_label, PanelSpec spec) override;
  std::expected<void, std::string> move_view(std::string_view label, double x, double y) override;
  std::expected<void, std::string> resize_view(std::string_view label, double width, double height) override;
  std::expected<Rect, std::string> view_bounds(std::string_view label) override;
  std::expected<double, std::string> view_scale(std::string_view label) override;
  std::expected<void, std::string> set_view_visible(std::string_view label, bool visible) override;
  std::expected<void, std::string> load_view(std::string_view label, std::string_view url) override;
  void evaluate(std::string_view label, std::string_view script, Evaluated done) override;
  void clear_site_data(std::string_view label, Evaluated done) override;
  bool app_view(std::string_view label) override;
  std::expected<std::string, std::string> view_uri(std::string_view label) override;
  std::expected<void, std::string> close_view(std::string_view label) override;
  std::expected<std::vector<std::string>, std::string> cookie_names(std::string_view label,
                                                                    std::string_view url) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> open_window(WindowSpec spec) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;

  std::expected<void, std::string> open_url(std::string_view url) override {
    const std::string target(url);
    if (!opener_scheme_allowed(target)) {
      std::fprintf(stderr, "quarn: refused to open %s: only http(s), mailto and tel addresses open\n", target.c_str());
      return std::unexpected("only http(s), mailto and tel addresses can be opened: " + target);
    }
#ifdef QUARN_AUTOMATION
    if (!config_.test_opener.empty()) {
      const char* argv[] = {config_.test_opener.c_str(), target.c_str(), nullptr};
      GError* error = nullptr;
      if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                         &error)) {
        std::string text = error->message;
        g_error_free(error);
        return std::unexpected(text);
      }
      return {};
    }
#endif
    return on_main([&target]() -> std::expected<void, std::string> {
      GError* error = nullptr;
      if (!g_app_info_launch_default_for_uri(target.c_str(), nullptr, &error)) {
        std::string text = error ? error->message : "could not open the address";
        if (error) g_error_free(error);
        return std::unexpected(text);
      }
      return {};
    });
  }

  StateRegistry& state() override { return state_; }
  Runtime& runtime() override { return runtime_; }

 private:
  WebKitWebView* find_view(const std::string& label) {
    for (const auto& [view, info] : views_)
      if (info.label == label) return view;
    return nullptr;
  }

  // Events and the app's rights belong only to pages served from the app's own scheme.
  bool own_page(WebKitWebView* view) const {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && g_str_has_prefix(uri, (config_.asset_origin + "/").c_str());
  }

  void register_schemes();
  void create_main_window();
  void register_main_view(GtkOverlay* overlay);
  // Main thread: the registered entry of a label, or nullptr; a panel only, else an error text.
  LabelledView* find_labelled(std::string_view label) { return labelled_.find(label); }
  std::expected<LabelledView*, std::string> find_panel(std::string_view label);
  GtkFixed* panel_layer(LabelledView& window_entry);
  void place_panel(LabelledView& panel);
  WebKitWebView* new_outside_view(const std::vector<std::string>& init_scripts, const std::string& user_agent);
  void forget_view(WebKitWebView* view);
  void forget_window(const std::string& label, GtkWindow* window);
  static void on_panel_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer hooks);
  static gboolean on_panel_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer hooks);
  static gboolean on_outside_navigation(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer);
  static GtkWidget* on_panel_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer hooks);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self_ptr);
#ifdef QUARN_AUTOMATION
  static gboolean on_test_eval_signal(gpointer self_ptr);
#endif
  static void on_folder_chosen(GtkNativeDialog* native, gint response, gpointer request);
  static void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer self_ptr);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self_ptr);
  static void on_download_chosen(GtkNativeDialog* native, gint response, gpointer download);
  static void on_custom_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);

  ShellConfig config_;
  Runtime& runtime_;
  StateRegistry state_;
  WebKitWebContext* context_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  std::unique_ptr<GtkWindowHandle> main_handle_;
  std::map<WebKitWebView*, ViewInfo> views_;  // main thread only
  LabelRegistry<LabelledView> labelled_;      // main thread only
  // Handles of separate windows, kept after their window closed (callers may still hold them).
  std::vector<std::unique_ptr<GtkWindowHandle>> window_handles_;  // main thread only
  ListenerRegistry listeners_;
  std::atomic<bool> setup_done_{false};
  std::vector<std::unique_ptr<std::pair<GtkShell*, SchemeRegistration>>> custom_handlers_;
  CloseGate close_gate_;  // main thread only
  void close_main_window_when_done(bool may_go);
};

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  SchemeRequest req;
  req.method = str_or_empty(webkit_uri_scheme_request_get_http_method(request));
  if (req.method.empty()) req.method = "GET";
  req.uri = str_or_empty(webkit_uri_scheme_request_get_uri(request));
  req.path = str_or_empty(webkit_uri_scheme_request_get_path(request));
  // Child web views never load the app's own pages, nor does the main view once it shows another
  // page: they would gain its rights.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto it = self->views_.find(view);
  if (it == self->views_.end() || !it->second.main_view || it->second.window_label != self->config_.window.label ||
      !self->own_page(view)) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "not available");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const bool head = req.method == "HEAD";
  g_object_ref(request);
  self->runtime_.spawn_blocking([self, request, req, head] {
    SchemeResponse response = self->config_.assets(req);
    post_main(
        [request, response = std::move(response), head]() mutable { finish(request, std::move(response), head); });
  });
}

void GtkShell::on_ipc_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  const Headers headers = request_headers(request);
  const std::string origin = header_value(headers, "Origin");
  Headers cors{{"Access-Control-Allow-Origin", origin.empty() ? "*" : origin},
               {"Access-Control-Allow-Headers", "*"},
               {"Access-Control-Allow-Methods", "POST, OPTIONS"},
               {"Cache-Control", "no-store"}};
  const std::string method = str_or_empty(webkit_uri_scheme_request_get_http_method(request));
  g_object_ref(request);
  if (method == "OPTIONS") {
    finish(request, SchemeResponse{204, "text/plain", cors, {}}, false);
    return;
  }
  if (method != "POST") {
    finish(request, SchemeResponse{405, "text/plain", cors, "commands are sent with POST"}, false);
    return;
  }
  if (!self->setup_done_) {
    finish(request, SchemeResponse{503, "text/plain", cors, "Quarn is still starting"}, false);
    return;
  }
  IpcRequest ipc;
  ipc.path = str_or_empty(webkit_uri_scheme_request_get_path(request));
  ipc.content_type = header_value(headers, "Content-Type");
  ipc.origin = origin;
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  ipc.body = read_stream(body);
  if (body) g_object_unref(body);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (auto it = self->views_.find(view); it != self->views_.end()) {
    ipc.webview_label = it->second.label;
    ipc.window_label = it->second.window_label;
    ipc.main_view = it->second.main_view;
  }
  auto answered = std::make_shared<std::atomic<bool>>(false);
  const bool tracked = self->close_gate_.track_request();
  self->config_.ipc(std::move(ipc), [self, request, cors, answered, tracked](int status, std::string text) {
    if (answered->exchange(true)) return;
    const char* type = status == 200 ? "application/json" : "text/plain; charset=utf-8";
    SchemeResponse response{status, type, cors, std::move(text)};
    auto done = [self, request, tracked](SchemeResponse r) {
      finish(request, std::move(r), false);
      if (tracked) self->close_main_window_when_done(self->close_gate_.request_answered());
    };
    if (g_main_context_is_owner(g_main_context_default()))
      done(std::move(response));
    else
      post_main([done, response = std::move(response)]() mutable { done(std::move(response)); });
  });
}

void GtkShell::on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<std::pair<GtkShell*, SchemeRegistration>*>(data);
  SchemeRequest req;
  req.method = str_or_empty(webkit_uri_scheme_request_get_http_method(request));
  req.uri = str_or_empty(webkit_uri_scheme_request_get_uri(request));
  req.path = str_or_empty(webkit_uri_scheme_request_get_path(request));
  req.headers = request_headers(request);
  GtkShell* self = entry->first;
  req.app = self;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto it = self->views_.find(view);
  req.app_page = it != self->views_.end() && it->second.main_view &&
                 it->second.window_label == self->config_.window.label && self->own_page(view);
  const bool head = req.method == "HEAD";
  g_object_ref(request);
  auto answered = std::make_shared<std::atomic<bool>>(false);
  entry->second.handler(
      req, [request, head, answered, &cors_origin = entry->second.cors_origin](SchemeResponse response) {
        if (answered->exchange(true)) return;
        allow_origin(response, cors_origin);
        post_main(
            [request, response = std::move(response), head]() mutable { finish(request, std::move(response), head); });
      });
}

// A committed load replaces the view's page: the listeners of the page that is gone go with it, or
// every later event would run one handler script per stale listener in the new page. Committed, not
// started: until the commit the old page still runs (and stays when the load fails or turns into a
// download), and the new page's first script runs after it. Same-document navigations (the pages'
// hash routes) commit no load and keep their listeners.
void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self_ptr) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<GtkShell*>(self_ptr);
  if (auto it = self->views_.find(view); it != self->views_.end()) self->listeners_.drop_view(it->second.label);
}

#ifdef QUARN_AUTOMATION
// Test builds: runs the script file in the main view. The engine runs evaluated scripts as user
// actions, so a file input the script clicks opens a chooser, which a view under WebDriver never does.
gboolean GtkShell::on_test_eval_signal(gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  std::ifstream in(self->config_.test_eval, std::ios::binary);
  std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (self->main_view_ != nullptr && !script.empty())
    webkit_web_view_evaluate_javascript(self->main_view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_CONTINUE;
}
#endif

// The answer of the folder chooser: the folder goes to WebKit, which hands the page its files.
void GtkShell::on_folder_chosen(GtkNativeDialog* native, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  gchar* folder = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native)) : nullptr;
  if (folder != nullptr) {
    const gchar* files[] = {folder, nullptr};
    webkit_file_chooser_request_select_files(request, files);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  g_free(folder);
  g_object_unref(request);
  g_object_unref(native);
}

namespace {

bool path_taken(const std::filesystem::path& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(path, error);
  return status.type() != std::filesystem::file_type::not_found;
}

// The engine fails a download whose destination exists unless it may overwrite, and removes the
// destination when a download fails: so only a free path, or one the user chose to replace, is set.
void save_download_to(WebKitDownload* download, const std::string& path, bool replace) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) {
    webkit_download_cancel(download);
    return;
  }
  webkit_download_set_allow_overwrite(download, replace ? TRUE : FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
}

}  // namespace

// Every download of every view comes here. The app's own pages save their exports into the
// download folder under a name that is still free; a download of an outside page asks where to go.
void GtkShell::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  WebKitWebView* view = webkit_download_get_web_view(download);
  const bool app_page = view != nullptr && view == self->main_view_ && self->own_page(view);
  g_object_set_data(G_OBJECT(download), "quarn-app-download", GINT_TO_POINTER(app_page ? 1 : 0));
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
}

gboolean GtkShell::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  const std::filesystem::path folder =
      download_folder(special != nullptr ? std::filesystem::path(special) : std::filesystem::path(), g_get_home_dir());
  const std::string name = free_file_name(download_file_name(str_or_empty(suggested)),
                                          [&folder](const std::string& n) { return path_taken(folder / n); });
  if (g_object_get_data(G_OBJECT(download), "quarn-app-download") != nullptr) {
    save_download_to(download, (folder / name).string(), false);
    return TRUE;
  }
#ifdef QUARN_AUTOMATION
  if (!self->config_.test_choose.empty()) {
    std::ifstream in(self->config_.test_choose, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> paths = listed_paths(text);
    if (paths.empty())
      webkit_download_cancel(download);
    else
      save_download_to(download, paths.front(), path_taken(paths.front()));
    return TRUE;
  }
#endif
  GtkWindow* parent = self->main_window_;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new("Save the download", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), name.c_str());
  g_object_ref(download);
  g_signal_connect(dialog, "response", G_CALLBACK(on_download_chosen), download);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

// A file the user picked that exists was confirmed by the chooser's replace question.
void GtkShell::on_download_chosen(GtkNativeDialog* native, gint response, gpointer data) {
  auto* download = static_cast<WebKitDownload*>(data);
  gchar* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native)) : nullptr;
  if (file != nullptr)
    save_download_to(download, file, path_taken(file));
  else
    webkit_download_cancel(download);
  g_free(file);
  g_object_unref(download);
  g_object_unref(native);
}

// File inputs: a folder input gets a folder chooser (WebKit's dialog would offer files only); every
// other request keeps WebKit's own dialog. Test builds may answer every chooser from a file.
gboolean GtkShell::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
#ifdef QUARN_AUTOMATION
  if (!self->config_.test_choose.empty()) {
    std::ifstream in(self->config_.test_choose, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> paths = listed_paths(text);
    if (paths.empty()) {
      webkit_file_chooser_request_cancel(request);
      return TRUE;
    }
    std::vector<const gchar*> files;
    for (const auto& p : paths) files.push_back(p.c_str());
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    return TRUE;
  }
#endif
  std::vector<std::string> types;
  if (const gchar* const* mime = webkit_file_chooser_request_get_mime_types(request))
    for (; *mime != nullptr; ++mime) types.emplace_back(*mime);
  if (!chooser_wants_folder(types)) return FALSE;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new("Choose a folder", self->main_window_,
                                                             GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Open", "_Cancel");
  g_object_ref(request);
  g_signal_connect(dialog, "response", G_CALLBACK(on_folder_chosen), request);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;
}

// The camera for the app's own page in the main window; every other request is left to the engine,
// which refuses it.
gboolean GtkShell::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  PermissionAsk ask;
  if (auto it = self->views_.find(view); it != self->views_.end()) ask.view_label = it->second.label;
  ask.main_view = view == self->main_view_;
  const std::string uri = str_or_empty(webkit_web_view_get_uri(view));
  ask.page_uri = uri;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    ask.kind = PermissionKind::user_media;
    ask.audio = webkit_user_media_permission_is_for_audio_device(media) != FALSE;
    ask.video = webkit_user_media_permission_is_for_video_device(media) != FALSE;
    ask.display = webkit_user_media_permission_is_for_display_device(media) != FALSE;
  }
  if (!grants_camera(ask, self->config_.window.label, self->config_.asset_origin)) return FALSE;
  webkit_permission_request_allow(request);
  return TRUE;
}

void GtkShell::register_schemes() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, config_.asset_scheme.c_str(), on_asset_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, "ipc", on_ipc_request, this, nullptr);
  for (const char* scheme : {config_.asset_scheme.c_str(), "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  for (auto& scheme : config_.schemes) {
    const std::string name = scheme.name;
    custom_handlers_.push_back(std::make_unique<std::pair<GtkShell*, SchemeRegistration>>(this, scheme));
    webkit_web_context_register_uri_scheme(context_, name.c_str(), on_custom_request, custom_handlers_.back().get(),
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

void GtkShell::create_main_window() {
  const WindowConfig& wc = config_.window;
  main_window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(main_window_, wc.title.c_str());
  gtk_window_set_default_size(main_window_, wc.width, wc.height);
  gtk_window_set_resizable(main_window_, wc.resizable);
  gtk_window_set_decorated(main_window_, wc.decorations);
  gtk_window_set_accept_focus(main_window_, TRUE);
  gtk_window_set_focus_on_map(main_window_, wc.focus);
  GdkGeometry geometry{};
  geometry.min_width = wc.min_width;
  geometry.min_height = wc.min_height;
  gtk_window_set_geometry_hints(main_window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (wc.icon_rgba.size() == static_cast<std::size_t>(wc.icon_size * wc.icon_size * 4)) {
    GBytes* bytes = g_bytes_new(wc.icon_rgba.data(), wc.icon_rgba.size());
    GdkPixbuf* icon =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, wc.icon_size, wc.icon_size, wc.icon_size * 4);
    gtk_window_set_icon(main_window_, icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }

  // The window's own colour shows before the first paint and wherever the page leaves it uncovered.
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rule = std::format("window {{ background-color: rgba({},{},{},{}); }}", wc.background[0],
                                       wc.background[1], wc.background[2], wc.background[3] / 255.0);
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(main_window_)), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& script : config_.init_scripts) {
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, us);
    webkit_user_script_unref(us);
  }
  main_view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content,
                                   "is-controlled-by-automation", config_.automation ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  GdkRGBA bg{wc.background[0] / 255.0, wc.background[1] / 255.0, wc.background[2] / 255.0, wc.background[3] / 255.0};
  webkit_web_view_set_background_color(main_view_, &bg);
  WebKitSettings* settings = webkit_web_view_get_settings(main_view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
#ifdef QUARN_AUTOMATION
  // Test builds see the engine's mock devices ("Mock video device 1") in place of the machine's camera.
  webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
#endif
  if (config_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  views_[main_view_] = ViewInfo{wc.label, wc.label, true};
  g_signal_connect(main_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(main_view_, "permission-request", G_CALLBACK(on_permission_request), this);

  // Zoom keys of the web view stay off; files dropped onto the window reach the page unchanged.
  g_signal_connect(main_view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(main_view_));
  gtk_container_add(GTK_CONTAINER(main_window_), overlay);

  main_handle_ = std::make_unique<GtkWindowHandle>(wc.label, main_window_, main_view_);
#ifdef QUARN_AUTOMATION
  main_handle_->set_print_to(config_.test_print_to);
#endif
  g_signal_connect(main_view_, "run-file-chooser", G_CALLBACK(on_run_file_chooser), this);
#ifdef QUARN_AUTOMATION
  if (!config_.test_eval.empty()) g_unix_signal_add(SIGUSR1, on_test_eval_signal, this);
#endif
  register_main_view(GTK_OVERLAY(overlay));

  g_signal_connect(
      main_window_, "window-state-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
        static_cast<GtkWindowHandle*>(data)->note_fullscreen((e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
        return FALSE;
      }),
      main_handle_.get());
  g_signal_connect(main_window_, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     (void)static_cast<GtkShell*>(self)->emit("window://focus", nullptr);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(main_window_, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     (void)static_cast<GtkShell*>(self)->emit("window://blur", nullptr);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(main_window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);
  // Destroying the window at once would skip the page's "beforeunload", where it writes what is
  // still unsaved: ask the page to close, and go once the commands it sent meanwhile are answered.
  g_signal_connect(main_window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* shell = static_cast<GtkShell*>(self);
                     if (shell->close_gate_.begin_close()) webkit_web_view_try_close(shell->main_view_);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(main_view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* shell = static_cast<GtkShell*>(self);
                     shell->close_gate_.begin_close();
                     g_timeout_add(
                         CloseGate::kGraceMs,
                         +[](gpointer s) -> gboolean {
                           static_cast<GtkShell*>(s)->close_main_window_when_done(true);
                           return G_SOURCE_REMOVE;
                         },
                         shell);
                     shell->close_main_window_when_done(shell->close_gate_.page_closed());
                   }),
                   this);

  if (wc.fullscreen) gtk_window_fullscreen(main_window_);
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(main_window_));
}

void GtkShell::close_main_window_when_done(bool may_go) {
  if (!may_go || main_window_ == nullptr) return;
  GtkWindow* window = std::exchange(main_window_, nullptr);
  gtk_widget_destroy(GTK_WIDGET(window));
}

// ---- Labelled web views: panels and separate windows ----
//
// Every operation arrives from any thread, hops to the main thread and looks its label up there, so
// a view closed between two calls answers "no web view labelled ...", never a freed pointer.

void GtkShell::register_main_view(GtkOverlay* overlay) {
  LabelledView entry;
  entry.kind = LabelledView::Kind::main;
  entry.view = main_view_;
  entry.window_label = config_.window.label;
  entry.window = main_window_;
  entry.overlay = overlay;
  entry.handle = main_handle_.get();
  (void)labelled_.add(config_.window.label, std::move(entry));
}

std::expected<LabelledView*, std::string> GtkShell::find_panel(std::string_view label) {
  LabelledView* entry = labelled_.find(label);
  if (entry == nullptr) return std::unexpected(no_view(label).error());
  if (entry->kind != LabelledView::Kind::panel)
    return std::unexpected("the web view labelled " + std::string(label) + " is not a panel");
  return entry;
}

// Panels lie in a GtkFixed over the window's page. The layer passes through every event that no
// panel takes, so the page under it stays clickable and scrollable.
GtkFixed* GtkShell::panel_layer(LabelledView& window_entry) {
  if (window_entry.layer != nullptr) return window_entry.layer;
  GtkWidget* fixed = gtk_fixed_new();
  gtk_overlay_add_overlay(window_entry.overlay, fixed);
  gtk_overlay_set_overlay_pass_through(window_entry.overlay, fixed, TRUE);
  gtk_widget_show(fixed);
  window_entry.layer = GTK_FIXED(fixed);
  return window_entry.layer;
}

// Main thread: the panel at its asked bounds, kept inside the content area of the window holding it
// (while that area has no size yet, as asked).
void GtkShell::place_panel(LabelledView& panel) {
  GtkWidget* widget = GTK_WIDGET(panel.view);
  Rect r{panel.asked.x, panel.asked.y, std::max(0.0, panel.asked.width), std::max(0.0, panel.asked.height)};
  if (LabelledView* holder = labelled_.find(panel.window_label); holder != nullptr && holder->overlay != nullptr) {
    GtkWidget* area = GTK_WIDGET(holder->overlay);
    const int width = gtk_widget_get_allocated_width(area), height = gtk_widget_get_allocated_height(area);
    if (width > 1 && height > 1) r = clamp_to_window(r, width, height);
  }
  if (GtkWidget* layer = gtk_widget_get_parent(widget); GTK_IS_FIXED(layer))
    gtk_fixed_move(GTK_FIXED(layer), widget, static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)));
  gtk_widget_set_size_request(widget, static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

// A view of an outside page in the shared context (cookies and storage shared with every view), with a
// content manager of its own so its scripts reach no other view.
WebKitWebView* GtkShell::new_outside_view(const std::vector<std::string>& init_scripts, const std::string& user_agent) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& script : init_scripts) {
    WebKitUserScript* us = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, us);
    webkit_user_script_unref(us);
  }
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  if (!user_agent.empty()) webkit_settings_set_user_agent(settings, user_agent.c_str());
  if (config_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_outside_navigation), nullptr);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                     static_cast<GtkShell*>(self)->forget_view(WEBKIT_WEB_VIEW(widget));
                   }),
                   this);
  return view;
}

// A destroyed view leaves both registries, whoever destroyed it (close_view, its window closing).
void GtkShell::forget_view(WebKitWebView* view) {
  auto it = views_.find(view);
  if (it == views_.end()) return;
  const std::string label = it->second.label;
  views_.erase(it);
  listeners_.drop_view(label);
  LabelledView* entry = labelled_.find(label);
  if (entry == nullptr || entry->view != view) return;
  if (entry->kind == LabelledView::Kind::window && entry->handle) entry->handle->note_closed();
  (void)labelled_.remove_if(label, [view](const LabelledView& e) { return e.view == view; });
}

void GtkShell::forget_window(const std::string& label, GtkWindow* window) {
  LabelledView* entry = labelled_.find(label);
  if (entry == nullptr || entry->window != window) return;
  if (entry->handle) entry->handle->note_closed();
  if (entry->view) views_.erase(entry->view);
  (void)labelled_.remove_if(label, [window](const LabelledView& e) { return e.window == window; });
}

void GtkShell::on_panel_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<PanelHooks*>(data);
  if (!hooks->on_load) return;
  LoadEvent kind = LoadEvent::started;
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      kind = LoadEvent::started;
      break;
    case WEBKIT_LOAD_REDIRECTED:
      kind = LoadEvent::redirected;
      break;
    case WEBKIT_LOAD_COMMITTED:
      kind = LoadEvent::committed;
      break;
    case WEBKIT_LOAD_FINISHED:
      kind = LoadEvent::finished;
      break;
  }
  hooks->on_load(kind, str_or_empty(webkit_web_view_get_uri(view)));
}

// A link with a new-window target asks here first; denied, it never reaches `create`. A script's
// window.open goes to `create` alone. So each request is reported once, by whichever sees it.
gboolean GtkShell::on_panel_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer data) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  auto* hooks = static_cast<PanelHooks*>(data);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = str_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  webkit_policy_decision_ignore(decision);
  if (hooks->on_new_window) hooks->on_new_window(uri);
  return TRUE;
}

// Views of outside pages stay on the web: a page that goes to the app's own scheme, a notes scheme or
// a local file is kept where it was (those would load nothing, yet end as a load of that address).
gboolean GtkShell::on_outside_navigation(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = str_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (panel_may_load(uri)) return FALSE;
  std::fprintf(stderr, "[shell] an outside page stays on the web: refused %.200s\n", uri.c_str());
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* GtkShell::on_panel_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* hooks = static_cast<PanelHooks*>(data);
  const std::string uri = str_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (hooks->on_new_window) hooks->on_new_window(uri);
  return nullptr;
}

bool GtkShell::has_view(std::string_view label) {
  return on_main([this, label] { return labelled_.find(label) != nullptr; });
}

std::expected<void, std::string> GtkShell::add_panel(std::string_view window_label, PanelSpec spec) {
  return on_main([this, window_label, &spec]() -> std::expected<void, std::string> {
    LabelledView* parent = labelled_.find(window_label);
    if (parent == nullptr || parent->kind == LabelledView::Kind::panel || parent->overlay == nullptr)
      return std::unexpected("no window labelled " + std::string(window_label));
    if (labelled_.find(spec.label) != nullptr)
      return std::unexpected(LabelRegistry<LabelledView>::in_use_text(spec.label));
    GtkFixed* layer = panel_layer(*parent);
    WebKitWebView* view = new_outside_view(spec.init_scripts, spec.user_agent);
    auto* hooks = new PanelHooks{std::move(spec.on_load), std::move(spec.on_new_window)};
    g_object_set_data_full(G_OBJECT(view), "quarn-panel-hooks", hooks,
                           [](gpointer data) { delete static_cast<PanelHooks*>(data); });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_panel_load_changed), hooks);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_panel_decide_policy), hooks);
    g_signal_connect(view, "create", G_CALLBACK(on_panel_create), hooks);

    LabelledView entry;
    entry.kind = LabelledView::Kind::panel;
    entry.view = view;
    entry.window_label = std::string(window_label);
    const std::string parent_label = entry.window_label;
    (void)labelled_.add(spec.label, std::move(entry));
    views_[view] = ViewInfo{spec.label, parent_label, false};

    gtk_fixed_put(layer, GTK_WIDGET(view), 0, 0);
    LabelledView* added = labelled_.find(spec.label);
    added->asked = spec.bounds;
    place_panel(*added);
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, spec.url.c_str());
    return {};
  });
}

std::expected<void, std::string> GtkShell::move_view(std::string_view label, double x, double y) {
  return on_main([this, label, x, y]() -> std::expected<void, std::string> {
    auto panel = find_panel(label);
    if (!panel) return std::unexpected(panel.error());
    (*panel)->asked.x = x;
    (*panel)->asked.y = y;
    place_panel(**panel);
    return {};
  });
}

std::expected<void, std::string> GtkShell::resize_view(std::string_view label, double width, double height) {
  return on_main([this, label, width, height]() -> std::expected<void, std::string> {
    auto panel = find_panel(label);
    if (!panel) return std::unexpected(panel.error());
    (*panel)->asked.width = width;
    (*panel)->asked.height = height;
    place_panel(**panel);
    return {};
  });
}

// Read back from the layer, as placed (whole logical px), not as asked.
std::expected<Rect, std::string> GtkShell::view_bounds(std::string_view label) {
  return on_main([this, label]() -> std::expected<Rect, std::string> {
    auto panel = find_panel(label);
    if (!panel) return std::unexpected(panel.error());
    GtkWidget* widget = GTK_WIDGET((*panel)->view);
    int x = 0, y = 0, width = 0, height = 0;
    gtk_container_child_get(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget, "x", &x, "y", &y, nullptr);
    gtk_widget_get_size_request(widget, &width, &height);
    const double scale = gtk_widget_get_scale_factor(widget);
    return Rect{x * scale, y * scale, width * scale, height * scale};
  });
}

std::expected<double, std::string> GtkShell::view_scale(std::string_view label) {
  return on_main([this, label]() -> std::expected<double, std::string> {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return std::unexpected(no_view(label).error());
    return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(entry->view)));
  });
}

std::expected<void, std::string> GtkShell::set_view_visible(std::string_view label, bool visible) {
  return on_main([this, label, visible]() -> std::expected<void, std::string> {
    auto panel = find_panel(label);
    if (!panel) return std::unexpected(panel.error());
    // Hidden, not unparented: the page keeps running and showing it again costs no reload.
    GtkWidget* widget = GTK_WIDGET((*panel)->view);
    gtk_widget_set_visible(widget, visible);
    if (visible) {
      // Bounds set while it was hidden reached no allocation: lay it out again now.
      place_panel(**panel);
      gtk_widget_queue_resize(widget);
    }
    return {};
  });
}

std::expected<void, std::string> GtkShell::load_view(std::string_view label, std::string_view url) {
  const std::string target(url);
  return on_main([this, label, &target]() -> std::expected<void, std::string> {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return std::unexpected(no_view(label).error());
    webkit_web_view_load_uri(entry->view, target.c_str());
    return {};
  });
}

namespace {

using Outcome = std::expected<void, std::string>;

// Bounds the wait for the engine's answer: a view torn down mid-script must not hold a task thread
// for ever.
constexpr auto kEngineAnswerLimit = std::chrono::seconds(30);

}  // namespace

namespace {

// The one answer of an engine call: whichever of the engine's callback and the time limit comes first.
struct OnceAnswer {
  explicit OnceAnswer(App::Evaluated d) : done(std::move(d)) {}
  App::Evaluated done;
  std::atomic<bool> given{false};
  void give(Outcome outcome) {
    if (!given.exchange(true)) done(std::move(outcome));
  }
};
using SharedAnswer = std::shared_ptr<OnceAnswer>;

// Main thread: answers `text` once the limit passes without an answer from the engine.
void arm_limit(const SharedAnswer& once, std::string text) {
  using Limit = std::pair<SharedAnswer, std::string>;
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(kEngineAnswerLimit.count()),
      [](gpointer data) -> gboolean {
        auto* limit = static_cast<Limit*>(data);
        limit->first->give(std::unexpected(limit->second));
        return G_SOURCE_REMOVE;
      },
      new Limit(once, std::move(text)), [](gpointer data) { delete static_cast<Limit*>(data); });
}

// A removal of one site's records from the web context's data manager.
struct SiteClearing {
  SharedAnswer once;
  std::string host;
  WebKitWebsiteDataManager* manager = nullptr;
  GList* records = nullptr;
  ~SiteClearing() { g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref)); }
};

void on_site_records_removed(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SiteClearing> job(static_cast<SiteClearing*>(data));
  GError* error = nullptr;
  if (!webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error)) {
    job->once->give(std::unexpected(std::string(error ? error->message : "the site data could not be removed")));
    if (error) g_error_free(error);
    return;
  }
  job->once->give(Outcome{});
}

void on_site_records_fetched(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<SiteClearing> job(static_cast<SiteClearing*>(data));
  GError* error = nullptr;
  GList* all = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error != nullptr) {
    job->once->give(std::unexpected(std::string(error->message)));
    g_error_free(error);
    return;
  }
  for (GList* item = all; item != nullptr; item = item->next) {
    auto* record = static_cast<WebKitWebsiteData*>(item->data);
    if (site_record_matches(str_or_empty(webkit_website_data_get_name(record)), job->host))
      job->records = g_list_prepend(job->records, webkit_website_data_ref(record));
  }
  g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
  if (job->records == nullptr) {
    job->once->give(Outcome{});
    return;
  }
  WebKitWebsiteDataManager* manager = job->manager;
  GList* records = job->records;
  webkit_website_data_manager_remove(manager, WEBKIT_WEBSITE_DATA_ALL, records, nullptr, on_site_records_removed,
                                     job.release());
}

}  // namespace

// The script's answer comes from the engine's callback, never from a waiting thread: a page held in
// a dialog (alert) would otherwise hold a task thread until the limit.
void GtkShell::evaluate(std::string_view label, std::string_view script, Evaluated done) {
  auto once = std::make_shared<OnceAnswer>(std::move(done));
  const std::string code(script);
  auto started = on_main([this, label, &code, once]() -> Outcome {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return no_view(label);
    arm_limit(once, "the script did not finish");
    webkit_web_view_evaluate_javascript(
        entry->view, code.c_str(), static_cast<gssize>(code.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<SharedAnswer> answer(static_cast<SharedAnswer*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) g_object_unref(value);
          if (error) {
            (*answer)->give(std::unexpected(std::string(error->message)));
            g_error_free(error);
          } else {
            (*answer)->give(Outcome{});
          }
        },
        new SharedAnswer(once));
    return {};
  });
  if (!started) once->give(std::move(started));
}

void GtkShell::clear_site_data(std::string_view label, Evaluated done) {
  auto once = std::make_shared<OnceAnswer>(std::move(done));
  auto started = on_main([this, label, once]() -> Outcome {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return no_view(label);
    const std::string uri = str_or_empty(webkit_web_view_get_uri(entry->view));
    std::string host;
    if (GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)) {
      host = str_or_empty(g_uri_get_host(parsed));
      g_uri_unref(parsed);
    }
    if (host.empty()) return std::unexpected("the view labelled " + std::string(label) + " shows no site");
    arm_limit(once, "the site data store did not answer");
    auto* job = new SiteClearing{once, host, webkit_web_context_get_website_data_manager(context_)};
    webkit_website_data_manager_fetch(job->manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, on_site_records_fetched, job);
    return {};
  });
  if (!started) once->give(std::move(started));
}

bool GtkShell::app_view(std::string_view label) {
  return on_main([this, label] {
    LabelledView* entry = labelled_.find(label);
    return entry != nullptr && entry->kind == LabelledView::Kind::main;
  });
}

std::expected<std::string, std::string> GtkShell::view_uri(std::string_view label) {
  return on_main([this, label]() -> std::expected<std::string, std::string> {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return std::unexpected(no_view(label).error());
    return str_or_empty(webkit_web_view_get_uri(entry->view));
  });
}

// The destroy handlers take the view (and a window its view) out of the registries.
std::expected<void, std::string> GtkShell::close_view(std::string_view label) {
  return on_main([this, label]() -> Outcome {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr) return no_view(label);
    switch (entry->kind) {
      case LabelledView::Kind::main:
        return std::unexpected(std::string("the main window's web view cannot be closed"));
      case LabelledView::Kind::panel:
        gtk_widget_destroy(GTK_WIDGET(entry->view));
        break;
      case LabelledView::Kind::window:
        gtk_widget_destroy(GTK_WIDGET(entry->window));
        break;
    }
    return {};
  });
}

std::expected<std::vector<std::string>, std::string> GtkShell::cookie_names(std::string_view label,
                                                                            std::string_view url) {
  using Names = std::expected<std::vector<std::string>, std::string>;
  auto done = std::make_shared<std::promise<Names>>();
  auto future = done->get_future();
  const std::string address(url);
  auto started = on_main([this, label, &address, done]() -> Outcome {
    if (labelled_.find(label) == nullptr) return no_view(label);
    WebKitCookieManager* cookies =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_));
    webkit_cookie_manager_get_cookies(
        cookies, address.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<std::promise<Names>>> promise(
              static_cast<std::shared_ptr<std::promise<Names>>*>(data));
          GError* error = nullptr;
          GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          if (error) {
            (*promise)->set_value(std::unexpected(std::string(error->message)));
            g_error_free(error);
            return;
          }
          std::vector<std::string> names;
          for (GList* item = list; item != nullptr; item = item->next) {
            auto* cookie = static_cast<SoupCookie*>(item->data);
            names.emplace_back(str_or_empty(soup_cookie_get_name(cookie)));
          }
          g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          (*promise)->set_value(std::move(names));
        },
        new std::shared_ptr<std::promise<Names>>(done));
    return {};
  });
  if (!started) return std::unexpected(started.error());
  if (g_main_context_is_owner(g_main_context_default()))
    return std::unexpected(std::string("cookies cannot be read from the main thread"));
  if (future.wait_for(kEngineAnswerLimit) != std::future_status::ready)
    return std::unexpected(std::string("the cookie store did not answer"));
  return future.get();
}

bool GtkShell::has_window(std::string_view label) {
  return on_main([this, label] {
    LabelledView* entry = labelled_.find(label);
    return entry != nullptr && entry->kind != LabelledView::Kind::panel;
  });
}

std::expected<void, std::string> GtkShell::open_window(WindowSpec spec) {
  return on_main([this, &spec]() -> Outcome {
    if (labelled_.find(spec.label) != nullptr)
      return std::unexpected(LabelRegistry<LabelledView>::in_use_text(spec.label));
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    if (GdkPixbuf* icon = gtk_window_get_icon(main_window_)) gtk_window_set_icon(window, icon);
    WebKitWebView* view = new_outside_view(spec.init_scripts, {});
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), overlay);

    window_handles_.push_back(std::make_unique<GtkWindowHandle>(spec.label, window, view));
    GtkWindowHandle* handle = window_handles_.back().get();
    LabelledView entry;
    entry.kind = LabelledView::Kind::window;
    entry.view = view;
    entry.window_label = spec.label;
    entry.window = window;
    entry.overlay = GTK_OVERLAY(overlay);
    entry.handle = handle;
    (void)labelled_.add(spec.label, std::move(entry));
    views_[view] = ViewInfo{spec.label, spec.label, true};

    g_signal_connect(window, "window-state-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* e, gpointer data) -> gboolean {
                       static_cast<GtkWindowHandle*>(data)->note_fullscreen(
                           (e->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
                       return FALSE;
                     }),
                     handle);
    // The handler finds the entry by label and checks it is still this window's.
    using Owner = std::pair<GtkShell*, std::string>;
    auto* label = new Owner(this, spec.label);
    g_signal_connect_data(
        window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer data) {
          auto* owner = static_cast<Owner*>(data);
          owner->first->forget_window(owner->second, GTK_WINDOW(widget));
        }),
        label, [](gpointer data, GClosure*) { delete static_cast<Owner*>(data); }, static_cast<GConnectFlags>(0));

    webkit_web_view_load_uri(view, spec.url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window));
    gtk_window_present(window);
    return {};
  });
}

std::expected<void, std::string> GtkShell::focus_window(std::string_view label) {
  return on_main([this, label]() -> Outcome {
    LabelledView* entry = labelled_.find(label);
    if (entry == nullptr || entry->kind == LabelledView::Kind::panel)
      return std::unexpected("no window labelled " + std::string(label));
    gtk_window_present(entry->window);
    return {};
  });
}

int GtkShell::run() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "[shell] error while running application: cannot open the display\n");
    return 101;
  }
  const std::filesystem::path data = user_data_dir(config_.identifier);
  const std::string webview_data = (data / "webview" / "data").string();
  const std::string webview_cache = (data / "webview" / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", webview_data.c_str(), "base-cache-directory", webview_cache.c_str(), nullptr);
  // A data directory that cannot be made is the store's to report when it opens (one line, exit 1);
  // the web engine then works without persistent storage until then.
  std::error_code unmade;
  std::filesystem::create_directories(data / "webview" / "data", unmade);
  const std::string cookies = (data / "webview" / "data" / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
#ifdef QUARN_AUTOMATION
  if (!config_.test_tls_cert.empty() && !config_.test_tls_host.empty()) {
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_file(config_.test_tls_cert.c_str(), &error);
    if (cert != nullptr) {
      webkit_web_context_allow_tls_certificate_for_host(context_, cert, config_.test_tls_host.c_str());
      g_object_unref(cert);
    } else {
      std::fprintf(stderr, "[shell] test certificate %s not loaded: %s\n", config_.test_tls_cert.c_str(),
                   error->message);
      g_error_free(error);
    }
  }
#endif
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Quarn");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          return static_cast<GtkShell*>(self)->main_view_;
                                        }),
                                        self);
                     }),
                     this);
  }
  g_signal_connect(context_, "download-started", G_CALLBACK(on_download_started), this);
  register_schemes();
  create_main_window();

  // Asked for before the setup step, so that the web process starts and the page's first fetch is on
  // its way while the store opens. Nothing of the page is answered before the setup step returns:
  // every request, assets and commands alike, is served from the main loop, which runs only below.
  const std::string first = config_.asset_origin + "/" + config_.window.url;
  webkit_web_view_load_uri(main_view_, first.c_str());
  if (config_.setup) {
    auto ready = config_.setup(*this);
    if (!ready) {
      std::fprintf(stderr, "[shell] %s\n", ready.error().c_str());
      return 1;
    }
  }
  setup_done_ = true;
  gtk_main();
  return 0;
}

}  // namespace

std::filesystem::path user_data_dir(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

int run_shell(ShellConfig config, Runtime& runtime) {
  keep_freed_memory();
  // The shell and its state objects live until the process ends: tasks that are still running when
  // the window closes (a sign-in waiting for its browser, a download) keep using them.
  auto* shell = new GtkShell(std::move(config), runtime);
  return shell->run();
}

}  // namespace quarn::platform
