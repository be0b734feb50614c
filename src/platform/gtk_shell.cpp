// The shell's start-up and event loop, and the App operations that need no view: the data folder,
// the foreground question, window handles by label, the system opener, the camera grant, the painting
// features of new views.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gtk_shell_private.h"
#include "platform/media_permission.h"
#include "platform/painting.h"

namespace quarn::platform::gtk {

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

WebKitWebView* GtkShell::find_view(const std::string& label) {
  for (const auto& [view, info] : views_)
    if (info.label == label) return view;
  return nullptr;
}

bool GtkShell::own_page(WebKitWebView* view) const {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && g_str_has_prefix(uri, (config_.asset_origin + "/").c_str());
}

// Every toplevel counts, so separate windows of outside sites are ours as well as the main one. GTK
// applies a focus change before the page hears of it, so a move between two of our windows already
// reads as the new one.
bool GtkShell::owns_foreground() {
  return on_main([]() -> bool {
    GList* toplevels = gtk_window_list_toplevels();
    bool active = false;
    for (GList* item = toplevels; item != nullptr && !active; item = item->next)
      active = gtk_window_is_active(GTK_WINDOW(item->data));
    g_list_free(toplevels);
    return active;
  });
}

Window* GtkShell::window(std::string_view label) {
  if (main_handle_ && main_handle_->label() == label) return main_handle_.get();
  return on_main([this, label]() -> Window* {
    LabelledView* entry = labelled_.find(label);
    return entry && entry->kind == LabelledView::Kind::window ? entry->handle : nullptr;
  });
}

std::expected<void, std::string> GtkShell::open_url(std::string_view url) {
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

void apply_painting_features(WebKitSettings* settings) {
  if (!pages_paint_on_cpu(std::getenv(kCpuPaintingVariable))) return;
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (const FeatureSetting& wanted : kCpuCompositingFeatures) {
    for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
      WebKitFeature* feature = webkit_feature_list_get(all, i);
      if (std::string_view(webkit_feature_get_identifier(feature)) != wanted.identifier) continue;
      webkit_settings_set_feature_enabled(settings, feature, wanted.enabled ? TRUE : FALSE);
      break;
    }
  }
  webkit_feature_list_unref(all);
}

namespace {

// glibc's malloc keeps what a page freed for its next allocations and hands it back to the system only
// when trimmed, so the web process kept the high-water mark of every page visited: back on the dashboard
// after a bank, a question and the notes, some 80 MiB more than on the first visit. The engine checks its
// footprint every poll interval and, above the conservative share of its limit, drops its caches of unused
// fonts, text measurements and unused resources and trims the allocator; at the default share, a third of
// 3 GB, no page of ours ever gets there. A 3 % share (90 MB, about what the login page holds) makes each
// check give back what was freed since the last: back on the dashboard, 50-55 MiB over the first visit
// once a check has run. A check takes some 25 ms, so one every ten seconds costs a page at rest a quarter of
// a percent of a core. The strict share, which also drops cached pages and compiled code, stays at the
// default half, and a web process is never ended for its size.
WebKitMemoryPressureSettings* web_process_memory_settings() {
  constexpr guint kLimitMb = 3000;
  constexpr double kConservativeShare = 0.03;
  constexpr double kStrictShare = 0.5;
  constexpr double kCheckSeconds = 10;
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(settings, kCheckSeconds);
  return settings;
}

}  // namespace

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
  WebKitMemoryPressureSettings* memory = web_process_memory_settings();
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                             "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  // A data directory that cannot be made is the store's to report when it opens (one line, exit 1);
  // the web engine then works without persistent storage until then. The cookie store is named once
  // the context exists and before anything loads: naming it starts the engine's network process, which
  // would otherwise start while the context is being made and hold up the window.
  std::error_code unmade;
  std::filesystem::create_directories(data / "webview" / "data", unmade);
  const std::string cookies = (data / "webview" / "data" / "cookies.sqlite").string();
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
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

}  // namespace quarn::platform::gtk

namespace quarn::platform {

std::filesystem::path user_data_dir(const std::string& identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

int run_shell(ShellConfig config, Runtime& runtime) {
  keep_freed_memory();
  // The shell and its state objects live until the process ends: tasks that are still running when
  // the window closes (a sign-in waiting for its browser, a download) keep using them.
  auto* shell = new gtk::GtkShell(std::move(config), runtime);
  return shell->run();
}

}  // namespace quarn::platform
