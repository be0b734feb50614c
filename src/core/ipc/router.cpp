#include "core/ipc/router.h"

#include <format>

#include "core/ipc/percent.h"
#include "core/ipc/permissions.h"

namespace quarn {

IpcRouter::IpcRouter(std::vector<Command> facilities, std::vector<Command> commands, platform::App& app)
    : facilities_(std::move(facilities), app), commands_(std::move(commands), app) {}

std::string IpcRouter::command_name(const platform::IpcRequest& request) {
  std::string_view path = request.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return percent_decode(path);
}

std::expected<Payload, std::string> IpcRouter::payload(const platform::IpcRequest& request) {
  Payload p;
  if (request.content_type.starts_with("application/octet-stream")) {
    p.raw_bytes = true;
    p.bytes.assign(request.body.begin(), request.body.end());
    return p;
  }
  if (request.body.empty()) return p;
  // The parser itself is iterative; the callback sees each container's depth as it opens (the body
  // is depth 0, a top-level argument's own array or object depth 1) and each top-level key.
  bool object_body = false;
  bool too_deep = false;
  std::string key;
  const Json::parser_callback_t bound = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (too_deep) return false;  // nothing after the refusal is kept
    if (event == Json::parse_event_t::object_start && depth == 0) {
      object_body = true;
    } else if (event == Json::parse_event_t::key && depth == 1) {
      key = parsed.get<std::string>();
    } else if ((event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start) &&
               depth > kMaxArgumentDepth) {
      too_deep = true;
      return false;
    }
    return true;
  };
  Json parsed = Json::parse(request.body, bound, false);
  if (too_deep) {
    if (!object_body)
      return std::unexpected(std::format("the call's arguments are nested deeper than {} levels", kMaxArgumentDepth));
    return std::unexpected(std::format("invalid args `{}` for command `{}`: nested deeper than {} levels", key,
                                       command_name(request), kMaxArgumentDepth));
  }
  if (parsed.is_discarded()) return std::unexpected(std::string("the call's arguments are not valid JSON"));
  p.object = std::move(parsed);
  return p;
}

void IpcRouter::handle(platform::IpcRequest request, platform::IpcReply reply) {
  const std::string name = command_name(request);
  Caller caller{request.window_label, request.webview_label, request.origin, request.main_view};
  if (auto admitted = acl::check(name, caller); !admitted) {
    reply(400, admitted.error());
    return;
  }
  auto args = payload(request);
  if (!args) {
    reply(400, args.error());
    return;
  }
  Call call{name, std::move(*args), std::move(caller), [reply](Result r) {
              if (r)
                reply(200, r->dump(-1, ' ', false, Json::error_handler_t::replace));
              else
                reply(400, r.error());
            }};
  Dispatcher& target = name.starts_with("plugin:") ? facilities_ : commands_;
  if (!target.handle(call)) reply(400, Dispatcher::not_found_text(name));
}

}  // namespace quarn
