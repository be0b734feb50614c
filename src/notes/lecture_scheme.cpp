#include "notes/lecture_scheme.h"

#include <utility>

#include "core/ipc/percent.h"
#include "core/store/access.h"
#include "notes/lecture_lookups.h"

namespace quarn::notes {

namespace {

platform::SchemeResponse lecture_not_found() { return platform::SchemeResponse{404, "", {}, {}}; }

}  // namespace

std::string decode_scheme_path(std::string_view raw_path) {
  const auto first = raw_path.find_first_not_of('/');
  return percent_decode(first == std::string_view::npos ? std::string_view() : raw_path.substr(first));
}

platform::SchemeResponse lecture_response(Db* db, std::string_view raw_path) {
  const std::string path = decode_scheme_path(raw_path);
  // A NUL never names an asset: any step that treats the name as a C string cuts it there, so such
  // a request could reach another row than the one it spells ("img/a.png%00" and img/a.png).
  if (path.find('\0') != std::string::npos || db == nullptr) return lecture_not_found();
  std::optional<Asset> asset;
  {
    auto held = db->conn.lock();
    if (!held) return lecture_not_found();
    asset = asset_lookup((*held)->get(), path);
  }
  if (!asset) return lecture_not_found();
  return platform::SchemeResponse{
      200, std::move(asset->content_type), {{"cache-control", "public, max-age=86400"}}, std::move(asset->bytes)};
}

platform::SchemeHandler lecture_scheme() {
  return [](const platform::SchemeRequest& request, platform::Responder respond) {
    platform::App* running = request.app;
    // Outside pages in panels and separate windows share the web context and so the scheme; they
    // must not read the store.
    if (running == nullptr || !request.app_page) {
      respond(lecture_not_found());
      return;
    }
    running->runtime().spawn_blocking([running, path = request.path, respond = std::move(respond)] {
      respond(lecture_response(running->state().find<Db>(), path));
    });
  };
}

}  // namespace quarn::notes
