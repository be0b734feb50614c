// The main window: its view of the app's pages, its signals (focus, fullscreen, closing once the
// page has saved) and its entry among the labelled views.
#include <glib-unix.h>

#include <format>
#include <fstream>
#include <iterator>

#include "platform/gtk_shell_private.h"

namespace quarn::platform::gtk {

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
  apply_painting_features(settings);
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
                     shell->settle_page_commands();
                   }),
                   this);

  if (wc.fullscreen) gtk_window_fullscreen(main_window_);
  if (wc.visible) gtk_widget_show_all(GTK_WIDGET(main_window_));
}

// Asks the page for the end of the commands it sent since it was asked to close (the writes of its
// "beforeunload", whose requests may still be on their way here); its answer, or an error when it
// cannot give one, lets the window go.
void GtkShell::settle_page_commands() {
  static constexpr const char* kSettled = "await window.__quarn_commands_settled?.(); return true;";
  webkit_web_view_call_async_javascript_function(
      main_view_, kSettled, -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer self) {
        GError* error = nullptr;
        if (JSCValue* value =
                webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        g_clear_error(&error);
        auto* shell = static_cast<GtkShell*>(self);
        shell->close_main_window_when_done(shell->close_gate_.page_settled());
      },
      this);
}

void GtkShell::close_main_window_when_done(bool may_go) {
  if (!may_go || main_window_ == nullptr) return;
  GtkWindow* window = std::exchange(main_window_, nullptr);
  gtk_widget_destroy(GTK_WIDGET(window));
}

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

}  // namespace quarn::platform::gtk
