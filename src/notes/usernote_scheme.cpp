/*
 * Requests are turned away or passed on by the handler on the calling thread, and the file work
 * runs on a blocking worker, so the caller never waits for the disk. The response function tests
 * the page again because it can also be called directly.
 */
#include "notes/usernote_scheme.h"

#include "core/ipc/percent.h"
#include "notes/usernotes.h"

namespace quarn::notes {

namespace {

platform::SchemeResponse usernote_not_found() { return platform::SchemeResponse{404, "", {}, {}}; }

}  // namespace

platform::SchemeResponse usernote_response(const platform::App& app, const platform::SchemeRequest& request) {
  if (!request.app_page) return usernote_not_found();
  std::string_view path = request.path;
  // The query is cut off before decoding, so an encoded "?" stays part of the name:
  // "/assets/a%3Fb.png?v=2" looks up "assets/a?b.png".
  const auto end = path.find_first_of("?#");
  if (end != std::string_view::npos) path = path.substr(0, end);
  while (path.starts_with('/')) path.remove_prefix(1);
  const std::string decoded = percent_decode(path);
  if (decoded.find('\0') != std::string::npos) return usernote_not_found();
  auto asset = usernotes::asset_lookup(app, decoded);
  if (!asset) return usernote_not_found();
  return platform::SchemeResponse{
      200, std::move(asset->content_type), {{"cache-control", "public, max-age=86400"}}, std::move(asset->bytes)};
}

platform::SchemeHandler usernote_scheme() {
  return [](const platform::SchemeRequest& request, platform::Responder respond) {
    platform::App* app = request.app;
    if (app == nullptr || !request.app_page) {
      respond(usernote_not_found());
      return;
    }
    app->runtime().spawn_blocking(
        [app, request, respond = std::move(respond)] { respond(usernote_response(*app, request)); });
  };
}

}  // namespace quarn::notes
