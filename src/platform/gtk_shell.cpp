#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <format>
#include <future>
#include <map>
#include <thread>

#include "platform/listeners.h"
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
      if (view_ == nullptr) return std::unexpected(std::string("the window has no web view"));
      // The dialog runs from the main loop, after the command has answered, so the page is not held
      // inside a nested loop while the user chooses a printer.
      WebKitPrintOperation* op = webkit_print_operation_new(view_);
      g_object_set_data(G_OBJECT(op), "quarn-parent", window_);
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

  std::expected<bool, std::string> is_fullscreen() override {
    return on_main([this]() -> std::expected<bool, std::string> { return fullscreen_; });
  }

  std::expected<void, std::string> set_fullscreen(bool on) override {
    return on_main([this, on]() -> std::expected<void, std::string> {
      if (on)
        gtk_window_fullscreen(window_);
      else
        gtk_window_unfullscreen(window_);
      return {};
    });
  }

  std::expected<int, std::string> monitor_count() override {
    return on_main([this]() -> std::expected<int, std::string> {
      GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
      if (display == nullptr) return std::unexpected(std::string("the window has no display"));
      return gdk_display_get_n_monitors(display);
    });
  }

  void note_fullscreen(bool on) { fullscreen_ = on; }

 private:
  std::string label_;
  GtkWindow* window_;
  WebKitWebView* view_;
  bool fullscreen_ = false;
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
    return nullptr;
  }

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
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_custom_request(WebKitURISchemeRequest* request, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  ShellConfig config_;
  Runtime& runtime_;
  StateRegistry state_;
  WebKitWebContext* context_ = nullptr;
  GtkWindow* main_window_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  std::unique_ptr<GtkWindowHandle> main_handle_;
  std::map<WebKitWebView*, ViewInfo> views_;  // main thread only
  ListenerRegistry listeners_;
  std::atomic<bool> setup_done_{false};
  std::vector<std::unique_ptr<std::pair<GtkShell*, SchemeHandler>>> custom_handlers_;
};

void GtkShell::on_asset_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  SchemeRequest req;
  req.method = str_or_empty(webkit_uri_scheme_request_get_http_method(request));
  if (req.method.empty()) req.method = "GET";
  req.uri = str_or_empty(webkit_uri_scheme_request_get_uri(request));
  req.path = str_or_empty(webkit_uri_scheme_request_get_path(request));
  // Child web views never load the app's own pages: they would gain its rights.
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  auto it = self->views_.find(view);
  if (it == self->views_.end() || !it->second.main_view || it->second.window_label != self->config_.window.label) {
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
  self->config_.ipc(std::move(ipc), [request, cors, answered](int status, std::string text) {
    if (answered->exchange(true)) return;
    const char* type = status == 200 ? "application/json" : "text/plain; charset=utf-8";
    SchemeResponse response{status, type, cors, std::move(text)};
    if (g_main_context_is_owner(g_main_context_default()))
      finish(request, std::move(response), false);
    else
      post_main([request, response = std::move(response)]() mutable { finish(request, std::move(response), false); });
  });
}

void GtkShell::on_custom_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* entry = static_cast<std::pair<GtkShell*, SchemeHandler>*>(data);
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
  std::string origin = header_value(req.headers, "Origin");
  entry->second(req, [request, head, answered, origin = std::move(origin),
                      &app_origin = entry->first->config_.asset_origin](SchemeResponse response) {
    if (answered->exchange(true)) return;
    allow_app_origin(response, origin, app_origin);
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

void GtkShell::register_schemes() {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_web_context_register_uri_scheme(context_, config_.asset_scheme.c_str(), on_asset_request, this, nullptr);
  webkit_web_context_register_uri_scheme(context_, "ipc", on_ipc_request, this, nullptr);
  for (const char* scheme : {config_.asset_scheme.c_str(), "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  for (auto& [name, handler] : config_.schemes) {
    custom_handlers_.push_back(std::make_unique<std::pair<GtkShell*, SchemeHandler>>(this, handler));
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
  if (config_.automation) webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  views_[main_view_] = ViewInfo{wc.label, wc.label, true};
  g_signal_connect(main_view_, "load-changed", G_CALLBACK(on_load_changed), this);

  // Zoom keys of the web view stay off; files dropped onto the window reach the page unchanged.
  g_signal_connect(main_view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(main_view_));
  gtk_container_add(GTK_CONTAINER(main_window_), overlay);

  main_handle_ = std::make_unique<GtkWindowHandle>(wc.label, main_window_, main_view_);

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

  if (wc.fullscreen) gtk_window_fullscreen(main_window_);
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(main_window_));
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
