// Window handles (printing, fullscreen, monitors) and the separate windows that show an outside site.
#include <cstdio>

#include "platform/gtk_shell_private.h"

namespace quarn::platform::gtk {

// Each request here runs its body through on_main and reports failure as an error value, so GTK
// objects and the registries are touched on the main thread. Opening a window builds a view inside
// an overlay inside a GTK window, then records it in window_handles_, labelled_ and views_. From
// then on GTK signals drive the bookkeeping: state events are passed to the handle, and
// destruction leads to forget_window, which tells the handle and drops the labelled_ and views_
// entries. Handle calls that need the GTK window test window_ first, since a handle can outlast
// its window.
std::expected<void, std::string> GtkWindowHandle::print() {
  return on_main([this]() -> std::expected<void, std::string> {
    if (window_ == nullptr) return closed_error();
    if (view_ == nullptr) return std::unexpected(std::string("the window has no web view"));
    // The dialog runs from the main loop, after the command has answered, so the page is not held
    // inside a nested loop while the user chooses a printer.
    WebKitPrintOperation* op = webkit_print_operation_new(view_);
    g_object_set_data(G_OBJECT(op), "quarn-parent", window_);
#ifdef QUARN_AUTOMATION
    // A set path replaces the dialog. print_to_file takes over the reference to op, so this branch
    // must return before the idle source below, which would release the same reference again.
    if (!print_to_.empty()) {
      print_to_file(op, print_to_);
      return {};
    }
#endif
    // The idle source owns op: g_object_unref runs once the callback has returned G_SOURCE_REMOVE,
    // so op lives for as long as the dialog is running.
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

std::expected<bool, std::string> GtkWindowHandle::is_fullscreen() {
  // Answers from the stored flag without asking GTK, so there is no closed-window error here.
  return on_main([this]() -> std::expected<bool, std::string> { return fullscreen_; });
}

std::expected<void, std::string> GtkWindowHandle::set_fullscreen(bool on) {
  return on_main([this, on]() -> std::expected<void, std::string> {
    if (window_ == nullptr) return closed_error();
    // Only a request to the window manager. The resulting state arrives later through
    // window-state-event, so is_fullscreen may still give the old value right after this returns.
    if (on)
      gtk_window_fullscreen(window_);
    else
      gtk_window_unfullscreen(window_);
    return {};
  });
}

std::expected<int, std::string> GtkWindowHandle::monitor_count() {
  return on_main([this]() -> std::expected<int, std::string> {
    if (window_ == nullptr) return std::unexpected(closed_error().error());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    if (display == nullptr) return std::unexpected(std::string("the window has no display"));
    return gdk_display_get_n_monitors(display);
  });
}

#ifdef QUARN_AUTOMATION
// Prints to a PDF file through GTK's file printer, 1 s after the command answered (as a user
// would confirm the dialog), so the page sees the same order of events as a real print.
void GtkWindowHandle::print_to_file(WebKitPrintOperation* op, const std::string& path) {
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // A path that cannot be turned into a URI leaves the output URI unset, and the print still goes
  // ahead.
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
#endif

void GtkShell::forget_window(const std::string& label, GtkWindow* window) {
  LabelledView* entry = labelled_.find(label);
  // The pointer comparison keeps a late destroy from removing another window's entry that now
  // holds the same label.
  if (entry == nullptr || entry->window != window) return;
  // The handle object stays in window_handles_; it is only told that its window is gone.
  if (entry->handle) entry->handle->note_closed();
  if (entry->view) views_.erase(entry->view);
  (void)labelled_.remove_if(label, [window](const LabelledView& e) { return e.window == window; });
}

bool GtkShell::has_window(std::string_view label) {
  return on_main([this, label] {
    LabelledView* entry = labelled_.find(label);
    // A panel's label gives false here although has_view gives true for it.
    return entry != nullptr && entry->kind != LabelledView::Kind::panel;
  });
}

std::expected<void, std::string> GtkShell::open_window(WindowSpec spec) {
  return on_main([this, &spec]() -> Outcome {
    // Windows and panels share one set of labels. Testing before any widget is created means a
    // refusal leaves nothing to undo.
    if (labelled_.find(spec.label) != nullptr)
      return std::unexpected(LabelRegistry<LabelledView>::in_use_text(spec.label));
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, spec.title.c_str());
    gtk_window_set_default_size(window, spec.width, spec.height);
    if (GdkPixbuf* icon = gtk_window_get_icon(main_window_)) gtk_window_set_icon(window, icon);
    // The empty user agent makes new_outside_view keep the engine's default.
    WebKitWebView* view = new_outside_view(spec.init_scripts, {});
    GtkWidget* overlay = gtk_overlay_new();
    // The view is the overlay's base child, so panel_layer can later lay panels above it.
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), overlay);

    window_handles_.push_back(std::make_unique<GtkWindowHandle>(spec.label, window, view));
    // The raw pointer stays good when window_handles_ grows, because the vector moves the
    // unique_ptrs and not the handles.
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
    // A heap copy of the label, since spec is gone by the time the window is destroyed; the
    // closure's notify frees it.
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
    // Panels are refused because add_panel sets no window in their entry.
    if (entry == nullptr || entry->kind == LabelledView::Kind::panel)
      return std::unexpected("no window labelled " + std::string(label));
    gtk_window_present(entry->window);
    return {};
  });
}

}  // namespace quarn::platform::gtk
