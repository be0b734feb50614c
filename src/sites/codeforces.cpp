/*
 * Asks the Codeforces API for a user's profile or submissions and hands the answer on as JSON.
 * Both commands go through fetch_json, which turns transport and parse failures into error text.
 * An error the judge reports itself is still a successful result here: cf_profile reshapes it into
 * a FAILED object, and cf_status passes it through unchanged.
 */
#include "sites/codeforces.h"

#include "core/net/http_client.h"
#include "quarn/build_settings.h"

namespace quarn::codeforces {

std::expected<Json, std::string> fetch_json(const std::string& address,
                                            const std::vector<std::pair<std::string, std::string>>& query) {
  auto client = sync::http_client();
  if (!client) return std::unexpected(client.error());
  std::string url = address;
  char separator = '?';
  for (const auto& [key, value] : query) {
    // The pairs handle=a and from=1 give "?handle=a&from=1"; address must therefore carry no query
    // of its own.
    url += separator + sync::escape_query_value(key) + "=" + sync::escape_query_value(value);
    separator = '&';
  }
  auto response = client->get(url, {{"User-Agent", "Quarn-Desktop"}});
  if (!response) return std::unexpected(response.error());
  try {
    return Json::parse(response->body);
  } catch (const std::exception&) {
    return std::unexpected(std::string("Codeforces returned an unreadable response."));
  }
}

namespace {

// The object test comes first because value() throws on any other JSON type.
bool ok(const Json& answer) { return answer.is_object() && answer.value("status", Json()) == "OK"; }

Result cf_profile(const std::string& api, Invocation& inv) {
  const std::string handle = inv.args.text("handle");
  auto info = fetch_json(api + "/user.info", {{"handles", handle}});
  if (!info) return std::unexpected(info.error());
  if (ok(*info) && (*info)["result"].is_array() && !(*info)["result"].empty()) {
    Json ratings = Json::array();
    // Ratings are optional: if this second request fails, the profile is still OK with an empty
    // array.
    auto rating = fetch_json(api + "/user.rating", {{"handle", handle}});
    if (rating && ok(*rating) && rating->contains("result")) ratings = (*rating)["result"];
    return Json{{"status", "OK"}, {"info", (*info)["result"][0]}, {"ratings", ratings}};
  }
  const Json* comment = info->is_object() && info->contains("comment") ? &(*info)["comment"] : nullptr;
  return Json{{"status", "FAILED"},
              {"comment", comment && comment->is_string() ? *comment : Json("Codeforces handle not found.")}};
}

Result cf_status(const std::string& api, Invocation& inv) {
  const std::string handle = inv.args.text("handle");
  auto answer = fetch_json(api + "/user.status", {{"handle", handle}, {"from", "1"}, {"count", "10000"}});
  if (!answer) return std::unexpected(answer.error());
  return *answer;
}

}  // namespace

std::vector<Command> commands(std::string api) {
  if (api.empty()) api = settings::kCodeforcesApi;
  // Each handler keeps its own copy of api, since the rows outlive this call.
  return {
      {"cf_profile", Mode::task, [api](Invocation& inv) { return cf_profile(api, inv); }},
      {"cf_status", Mode::task, [api](Invocation& inv) { return cf_status(api, inv); }},
  };
}

}  // namespace quarn::codeforces
