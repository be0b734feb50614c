// The GTK side of the shell, shared by the platform layer's gtk_*.cpp files and included by nothing
// outside src/platform: the GtkShell class (the App the command bodies reach), the handles of its
// windows, what it keeps per web view, and the main-thread helpers every part uses.
//
//   gtk_shell.cpp          start-up and the event loop, the App's plain operations, the camera grant
//   gtk_schemes.cpp        scheme answers, the asset scheme and the registered schemes
//   gtk_ipc.cpp            the command transport (ipc://)
//   gtk_events.cpp         events to the pages and their listeners
//   gtk_main_window.cpp    the main window and its view
//   gtk_windows.cpp        window handles and separate windows
//   gtk_views.cpp          labelled views: panels, and what every labelled view answers
//   gtk_file_chooser.cpp   file inputs and downloads
//
// Threads: GTK and WebKit are touched on the main thread only. The App operations may be called from
// any thread; they hop to the main thread with on_main()/post_main(). Members marked "main thread
// only" are read and written there alone, so they need no lock.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/close_gate.h"
#include "platform/label_registry.h"
#include "platform/listeners.h"
#include "platform/shell.h"

namespace quarn::platform::gtk {

inline std::string str_or_empty(const char* s) { return s ? std::string(s) : std::string(); }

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
void post_main(std::function<void()> fn);

// Scheme requests and answers (gtk_schemes.cpp).
Headers request_headers(WebKitURISchemeRequest* request);
std::string header_value(const Headers& headers, std::string_view name);
// Finishes a scheme request with a response; must run on the main thread. Takes over the request's
// reference.
void finish(WebKitURISchemeRequest* request, SchemeResponse response, bool head);

// Sets, on a new web view's settings, the engine features that go with painting on the CPU when the
// web processes do (painting.h); a feature this engine does not have is left out (gtk_shell.cpp).
void apply_painting_features(WebKitSettings* settings);

using Outcome = std::expected<void, std::string>;

class GtkShell;

struct ViewInfo {
  std::string label;
  std::string window_label;
  bool main_view = false;
};

// A top-level window as commands see it (gtk_windows.cpp). Every operation hops to the main thread.
class GtkWindowHandle : public Window {
 public:
  GtkWindowHandle(std::string label, GtkWindow* window, WebKitWebView* view)
      : label_(std::move(label)), window_(window), view_(view) {}
  std::string label() const override { return label_; }

  std::expected<void, std::string> print() override;

#ifdef QUARN_AUTOMATION
  // Test builds: print() writes a PDF to this file instead of opening the dialog.
  void set_print_to(std::string path) { print_to_ = std::move(path); }
#endif

  std::expected<bool, std::string> is_fullscreen() override;
  std::expected<void, std::string> set_fullscreen(bool on) override;
  std::expected<int, std::string> monitor_count() override;

  void note_fullscreen(bool on) { fullscreen_ = on; }
  // A separate window the user closed: callers may still hold this handle, so it stays and answers
  // errors from then on. Main thread only.
  void note_closed() {
    window_ = nullptr;
    view_ = nullptr;
  }

 private:
#ifdef QUARN_AUTOMATION
  static void print_to_file(WebKitPrintOperation* op, const std::string& path);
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

  // Events (gtk_events.cpp).
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override;
  std::expected<std::uint64_t, std::string> listen(std::string_view webview_label, std::string_view event) override;
  void unlisten(std::string_view webview_label, std::uint64_t id) override;

  bool owns_foreground() override;
  Window* window(std::string_view label) override;

  // Labelled views (gtk_views.cpp) and separate windows (gtk_windows.cpp).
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

  std::expected<void, std::string> open_url(std::string_view url) override;

  StateRegistry& state() override { return state_; }
  Runtime& runtime() override { return runtime_; }

 private:
  WebKitWebView* find_view(const std::string& label);

  // Events and the app's rights belong only to pages served from the app's own scheme.
  bool own_page(WebKitWebView* view) const;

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
  void settle_page_commands();
  void close_main_window_when_done(bool may_go);
};

}  // namespace quarn::platform::gtk
