// Scheme requests and answers, the app's asset scheme and the schemes registered with the shell
// (the notes schemes): each request is answered later, from the main thread.
#include <malloc.h>

#include "platform/gtk_shell_private.h"

namespace quarn::platform::gtk {

namespace {

// The body as bytes that WebKit reads without a copy; the bytes own the string.
GBytes* body_bytes(std::string body) {
  auto* owned = new std::string(std::move(body));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

}  // namespace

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

namespace {

// The pages ask for assets and commands in bursts (a page opened, a list loaded), and the freed
// memory of a burst is kept for the next one (keep_freed_memory, runtime.h). Once they have asked for
// nothing for kQuietBeforeGivingBack, what the bursts left free is handed back to the system, in every
// arena and from the middle of the heap as well as its end: otherwise each page visited leaves its
// high-water mark behind. The next burst then faults its pages in again.
constexpr guint kQuietBeforeGivingBack = 5;  // seconds

void give_back_memory_when_quiet() {
  static guint quiet = 0;
  if (quiet != 0) g_source_remove(quiet);
  quiet = g_timeout_add_seconds(
      kQuietBeforeGivingBack,
      [](gpointer) -> gboolean {
        quiet = 0;
        malloc_trim(0);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace

void finish(WebKitURISchemeRequest* request, SchemeResponse response, bool head) {
  give_back_memory_when_quiet();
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

}  // namespace quarn::platform::gtk
