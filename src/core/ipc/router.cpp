#include "core/ipc/router.h"

#include <format>

#include "core/ipc/answer.h"
#include "core/ipc/percent.h"
#include "core/ipc/permissions.h"
#include "core/text/utf8.h"

namespace quarn {

namespace {

// String values at least this long whose text is written as it is (UTF-8, no escape, no control
// character) are cut out of the body before parsing: the parser would copy them byte by byte into
// two growing buffers and then once more into the value, which is most of a large call's time.
constexpr std::size_t kLiftedString = 16 * 1024;

bool plain_string(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  return text::valid_utf8(text);
}

// Parses a body whose brackets stay within the bound. Large plain string values are lifted out first
// and put back as the parser meets their places: every string token that is not followed by ':' is a
// string value, and the parser reports string values in the order they are written.
Json parse_shallow(const std::string& body) {
  std::vector<std::pair<std::size_t, std::string>> lifted;  // (index among string values, text)
  std::string skeleton;
  std::size_t copied = 0;
  std::size_t values = 0;
  const std::size_t size = body.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (body[i] != '"') continue;
    std::size_t end = i + 1;  // the closing quote
    for (;;) {
      end = body.find('"', end);
      if (end == std::string::npos) break;
      std::size_t backslashes = 0;
      while (end - backslashes > i + 1 && body[end - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) break;
      ++end;
    }
    if (end == std::string::npos) break;
    std::size_t next = end + 1;
    while (next < size && (body[next] == ' ' || body[next] == '\t' || body[next] == '\n' || body[next] == '\r')) ++next;
    const bool key = next < size && body[next] == ':';
    if (!key) {
      const std::string_view text(body.data() + i + 1, end - i - 1);
      if (text.size() >= kLiftedString && plain_string(text)) {
        skeleton.append(body, copied, i + 1 - copied);
        lifted.emplace_back(values, std::string(text));
        copied = end;
      }
      ++values;
    }
    i = end;
  }
  if (lifted.empty()) return Json::parse(body, nullptr, false);
  skeleton.append(body, copied, std::string::npos);
  std::size_t seen = 0;
  std::size_t next_lifted = 0;
  const Json::parser_callback_t put_back = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_string()) {
      if (next_lifted < lifted.size() && lifted[next_lifted].first == seen) {
        parsed.get_ref<std::string&>() = std::move(lifted[next_lifted].second);
        ++next_lifted;
      }
      ++seen;
    }
    return true;
  };
  return Json::parse(skeleton, put_back, false);
}

}  // namespace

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
  // Nearly every body nests far less than the bound, and the brackets outside its strings say so in
  // one quick pass; such a body is parsed without the per-event callback, which costs more than the
  // parse itself on a large argument.
  if (bracket_depth(request.body) <= kMaxArgumentDepth + 1) {
    Json parsed = parse_shallow(request.body);
    if (parsed.is_discarded()) return std::unexpected(std::string("the call's arguments are not valid JSON"));
    p.object = std::move(parsed);
    return p;
  }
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
                reply(200, answer_text(*r));
              else
                reply(400, r.error());
            }};
  Dispatcher& target = name.starts_with("plugin:") ? facilities_ : commands_;
  if (!target.handle(call)) reply(400, Dispatcher::not_found_text(name));
}

}  // namespace quarn
