// The command transport: a POST to ipc://localhost/<command> from a page becomes an IpcRequest that
// names its web view, window and origin; the answer goes back as the response, from any thread.
#include "platform/gtk_shell_private.h"

namespace quarn::platform::gtk {

namespace {

// Reads the whole stream straight into the string, in pieces large enough that a body of a few
// megabytes takes a handful of reads.
std::string read_stream(GInputStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  constexpr std::size_t kPiece = 256 * 1024;
  for (;;) {
    const std::size_t had = out.size();
    gssize n = 0;
    // The returned length keeps only what arrived: with 262144 bytes held and 10 read, the string
    // ends at 262154. At the end of the stream or on an error it stays at its old length.
    out.resize_and_overwrite(had + kPiece, [&](char* data, std::size_t) {
      n = g_input_stream_read(stream, data + had, kPiece, nullptr, nullptr);
      return had + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    if (n <= 0) break;
  }
  return out;
}

}  // namespace

void GtkShell::on_ipc_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkShell*>(self_ptr);
  const Headers headers = request_headers(request);
  const std::string origin = header_value(headers, "Origin");
  // Refusals carry these headers too, so that a page of another origin can read their status and
  // text.
  Headers cors{{"Access-Control-Allow-Origin", origin.empty() ? "*" : origin},
               {"Access-Control-Allow-Headers", "*"},
               {"Access-Control-Allow-Methods", "POST, OPTIONS"},
               {"Cache-Control", "no-store"}};
  const std::string method = str_or_empty(webkit_uri_scheme_request_get_http_method(request));
  // The answer may come after this handler has returned, so the request needs a reference of its
  // own until then.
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
  // The caller owns the returned stream, hence the unref after reading; a request without a body
  // gives null, which reads as an empty string.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  ipc.body = read_stream(body);
  if (body) g_object_unref(body);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  if (auto it = self->views_.find(view); it != self->views_.end()) {
    ipc.webview_label = it->second.label;
    ipc.window_label = it->second.window_label;
    ipc.main_view = it->second.main_view;
  }
  // Shared by all copies of the callback: the first answer from whichever thread wins, and a later
  // one neither finishes the request again nor lowers the gate's count twice.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Counted before the command is handed over, since its answer may come during that call. A
  // request from before the close is untracked and must not lower the count of the others.
  const bool tracked = self->close_gate_.track_request();
  self->config_.ipc(std::move(ipc), [self, request, cors, answered, tracked](int status, std::string text) {
    if (answered->exchange(true)) return;
    const char* type = status == 200 ? "application/json" : "text/plain; charset=utf-8";
    SchemeResponse response{status, type, cors, std::move(text)};
    auto done = [self, request, tracked](SchemeResponse r) {
      // The response goes out before the gate is told, because the last tracked answer may destroy
      // the main window.
      finish(request, std::move(r), false);
      if (tracked) self->close_main_window_when_done(self->close_gate_.request_answered());
    };
    // The gate belongs to the main thread, so an answer given on another thread is posted there.
    if (g_main_context_is_owner(g_main_context_default()))
      done(std::move(response));
    else
      post_main([done, response = std::move(response)]() mutable { done(std::move(response)); });
  });
}

}  // namespace quarn::platform::gtk
