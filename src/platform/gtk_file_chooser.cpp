// File inputs (a folder input gets a folder chooser) and downloads (the app's exports go to the
// download folder under a free name; an outside page's download asks where to go).
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/file_chooser.h"
#include "platform/gtk_shell_private.h"
#include "platform/outside_views.h"

namespace quarn::platform::gtk {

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

}  // namespace quarn::platform::gtk
