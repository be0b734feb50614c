// Events to the pages: a script per live listener, run in the views of the app's own pages; a page
// that is replaced takes its listeners with it.
#include "platform/gtk_shell_private.h"

namespace quarn::platform::gtk {

namespace {

constexpr const char* kNativeEvent = "__quarn_native_event";

}  // namespace

std::expected<void, std::string> GtkShell::emit(std::string_view event, const Json& payload) {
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

std::expected<std::uint64_t, std::string> GtkShell::listen(std::string_view webview_label, std::string_view event) {
  if (!valid_event_name(event)) return std::unexpected("invalid event name: " + std::string(event));
  return listeners_.listen(webview_label, event);
}

void GtkShell::unlisten(std::string_view webview_label, std::uint64_t id) { listeners_.unlisten(webview_label, id); }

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

}  // namespace quarn::platform::gtk
