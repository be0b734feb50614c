// Labelled web views: panels laid over a window's page and the views of outside sites, and what every
// labelled view answers (its address, scripts, site data, cookies, closing).
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/gtk_shell_private.h"
#include "platform/outside_views.h"

namespace quarn::platform::gtk {

// ---- Labelled web views: panels and separate windows ----
//
// Every operation arrives from any thread, hops to the main thread and looks its label up there, so
// a view closed between two calls answers "no web view labelled ...", never a freed pointer.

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
  apply_painting_features(settings);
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

}  // namespace quarn::platform::gtk
