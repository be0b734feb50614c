#include "core/ipc/router.h"

#include <algorithm>
#include <format>

#include "core/ipc/answer.h"
#include "core/ipc/percent.h"
#include "core/ipc/permissions.h"
#include "core/text/json_read.h"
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
  if (lifted.empty()) return text::parse_json(body);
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
  return text::parse_json(skeleton, put_back);
}

// The parse of a body whose command takes a byte array: events go to the library's document builder,
// except those of the array under the byte key, which fill a buffer. The depth bound is kept by
// counting containers as they open, so nothing recurses however deep the body nests.
class ByteArgumentSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  ByteArgumentSax(Json& root, std::string_view key, std::size_t limit, Payload::ByteArgument& out)
      : dom_(root, false), key_(key), limit_(limit), out_(out) {}

  bool null() { return capturing() ? element(Json(nullptr)) : dom_.null(); }
  bool boolean(bool v) { return capturing() ? element(Json(v)) : dom_.boolean(v); }
  bool number_integer(number_integer_t v) {
    if (!capturing()) return dom_.number_integer(v);
    if (skip_ == 0 && (v < 0 || v > 255)) return reject(std::format("invalid value: integer `{}`, expected u8", v));
    return push(v);
  }
  bool number_unsigned(number_unsigned_t v) {
    if (!capturing()) return dom_.number_unsigned(v);
    if (skip_ == 0 && v > 255) return reject(std::format("invalid value: integer `{}`, expected u8", v));
    return push(v);
  }
  bool number_float(number_float_t v, const string_t& s) {
    return capturing() ? element(Json(v)) : dom_.number_float(v, s);
  }
  bool string(string_t& v) { return capturing() ? element(Json(v)) : dom_.string(v); }
  bool binary(binary_t& v) { return capturing() ? element(Json::binary(v)) : dom_.binary(v); }

  bool start_object(std::size_t n) {
    if (!open()) return false;
    if (capturing()) return nested("map");
    if (depth_ == 1) object_body = true;
    return dom_.start_object(n);
  }
  bool start_array(std::size_t n) {
    if (!open()) return false;
    if (capturing()) return nested("sequence");
    if (depth_ == 2 && at_key_) {
      capture_ = true;
      out_.key = key_;
      return true;
    }
    return dom_.start_array(n);
  }
  bool key(string_t& k) {
    if (capturing()) return true;
    if (depth_ == 1) {
      top_key = k;
      at_key_ = k == key_;
      // A repeated key replaces the earlier value, in the buffer as in the document.
      if (at_key_ && captured) {
        captured = false;
        out_ = Payload::ByteArgument{};
      }
    }
    return dom_.key(k);
  }
  bool end_object() { return close() ? true : dom_.end_object(); }
  bool end_array() {
    if (capture_ && skip_ == 0) {
      capture_ = false;
      captured = true;
      --depth_;
      return true;
    }
    return close() ? true : dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    return dom_.parse_error(position, token, e);
  }

  bool object_body = false;
  bool too_deep = false;
  bool captured = false;
  std::string top_key;

 private:
  bool capturing() const { return capture_; }
  // A container opens at the depth of the containers around it (the body's own is 0).
  bool open() {
    if (depth_ > static_cast<std::size_t>(kMaxArgumentDepth)) {
      too_deep = true;
      return false;
    }
    ++depth_;
    return true;
  }
  // True when the closing container was one skipped inside the byte array.
  bool close() {
    --depth_;
    if (!capture_) return false;
    --skip_;
    return true;
  }
  bool nested(std::string_view what) {
    if (skip_++ == 0) return reject(std::format("invalid type: {}, expected u8", what));
    return true;
  }
  bool element(const Json& v) {
    if (skip_ > 0) return true;
    return reject(std::format("invalid type: {}, expected u8", describe_json(v)));
  }
  bool reject(std::string text) {
    ++out_.count;
    if (out_.error.empty()) out_.error = std::move(text);
    return true;
  }
  template <class Int>
  bool push(Int v) {
    if (skip_ > 0) return true;
    if (out_.error.empty() && out_.data.size() < limit_) out_.data.push_back(static_cast<std::uint8_t>(v));
    ++out_.count;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::string key_;
  std::size_t limit_;
  Payload::ByteArgument& out_;
  std::size_t depth_ = 0;
  std::size_t skip_ = 0;  // containers open inside the byte array
  bool at_key_ = false;
  bool capture_ = false;
};

}  // namespace

IpcRouter::IpcRouter(std::vector<Command> facilities, std::vector<Command> commands, platform::App& app)
    : facilities_(std::move(facilities), app), commands_(std::move(commands), app) {}

std::string IpcRouter::command_name(const platform::IpcRequest& request) {
  std::string_view path = request.path;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return percent_decode(path);
}

std::expected<Payload, std::string> IpcRouter::payload(const platform::IpcRequest& request, std::string_view bytes_key,
                                                       std::size_t bytes_limit) {
  Payload p;
  if (request.content_type.starts_with("application/octet-stream")) {
    p.raw_bytes = true;
    p.bytes.assign(request.body.begin(), request.body.end());
    return p;
  }
  if (request.body.empty()) return p;
  if (!bytes_key.empty()) {
    Payload::ByteArgument decoded;
    // Each element takes at least two characters ("0,"), so this is never less than what is kept.
    decoded.data.reserve(std::min(request.body.size() / 2, bytes_limit));
    Json parsed;
    ByteArgumentSax sax(parsed, bytes_key, bytes_limit, decoded);
    const bool ok = text::sax_parse_json(request.body, &sax);
    if (sax.too_deep) {
      if (!sax.object_body)
        return std::unexpected(std::format("the call's arguments are nested deeper than {} levels", kMaxArgumentDepth));
      return std::unexpected(std::format("invalid args `{}` for command `{}`: nested deeper than {} levels",
                                         sax.top_key, command_name(request), kMaxArgumentDepth));
    }
    if (!ok || parsed.is_discarded()) return std::unexpected(std::string("the call's arguments are not valid JSON"));
    if (sax.captured) {
      parsed.erase(std::string(bytes_key));  // the builder left null at the key's place
      p.byte_argument = std::move(decoded);
    }
    p.object = std::move(parsed);
    return p;
  }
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
  Json parsed = text::parse_json(request.body, bound);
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
  Dispatcher& target = name.starts_with("plugin:") ? facilities_ : commands_;
  const Command* row = target.find(name);
  auto args = row ? payload(request, row->bytes_key, row->bytes_limit) : payload(request);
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
  if (!target.handle(call)) reply(400, Dispatcher::not_found_text(name));
}

}  // namespace quarn
