// Fuzz target: the road of a page call through core/ipc — the command name's percent-decoding, the
// router's reading of the body (with and without a byte-array argument), argument decoding, and the
// answer of a whole call through IpcRouter::handle.
//
// Properties, for any body:
//   - the body is either refused with one of the router's error texts, or read as a JSON value that
//     holds no raw NUL byte and that a plain parse of the same text gives too; a JSON text within the
//     nesting bound is never refused;
//   - an accepted value nests at most kMaxArgumentDepth levels below the body, and its answer text
//     reads back as the same value;
//   - with a byte-array key the body is refused or accepted exactly as without one, the other
//     arguments are the same, and the decoded bytes are the array's (at most the limit kept, all
//     counted);
//   - every Args accessor either answers or throws ArgError with the "invalid args" text;
//   - a whole call is answered exactly once, before handle() returns for a synchronous command: 200
//     with a JSON text, or 400 with a non-empty error text;
//   - percent_decode gives valid UTF-8, and is the lossy UTF-8 reading of the bytes the escapes stand for.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "core/ipc/answer.h"
#include "core/ipc/command.h"
#include "core/ipc/percent.h"
#include "core/ipc/permissions.h"
#include "core/ipc/router.h"
#include "core/text/utf8.h"
#include "platform/app.h"
#include "support.h"

namespace {

using quarn::fuzz::check;
using quarn::fuzz::HeadlessApp;

constexpr std::string_view kBytesKey = "data";
constexpr std::size_t kBytesLimit = 16;

bool known_refusal(const std::string& text) {
  return text == "the call's arguments are not valid JSON" ||
         text == "the call's arguments are nested deeper than 512 levels" ||
         (text.starts_with("invalid args `") && text.ends_with("` for command `greet`: nested deeper than 512 levels"));
}

// Every accessor over a few keys: answers or ArgError, nothing else.
void decode_all(const quarn::Payload& payload) {
  const quarn::Args args("greet", payload);
  for (const std::string_view key : {std::string_view("a"), std::string_view("b"), kBytesKey}) {
    const auto attempt = [&](auto&& read) {
      try {
        read();
      } catch (const quarn::ArgError& e) {
        const std::string prefix = "invalid args `" + std::string(key) + "` for command `greet`: ";
        check(e.text().starts_with(prefix), "an argument error names its key and command");
      }
    };
    attempt([&] { (void)args.text(key); });
    attempt([&] { (void)args.opt_text(key); });
    attempt([&] { (void)args.number(key); });
    attempt([&] { (void)args.u32(key); });
    attempt([&] { (void)args.opt_u32(key); });
    attempt([&] { (void)args.u64(key); });
    attempt([&] { (void)args.i64(key); });
    attempt([&] { (void)args.boolean(key); });
    attempt([&] { (void)args.opt_boolean(key); });
    attempt([&] { (void)args.bytes(key); });
    attempt([&] { (void)args.byte_count(key); });
    attempt([&] { (void)args.value(key); });
    (void)args.opt_value(key);
  }
}

void check_percent(std::string_view input) {
  const std::string decoded = quarn::percent_decode(input);
  check(quarn::text::valid_utf8(decoded), "percent_decode gives valid UTF-8");
  std::string bytes;
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && hex(input[i + 1]) >= 0 && hex(input[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex(input[i + 1]) * 16 + hex(input[i + 2])));
      i += 2;
    } else {
      bytes.push_back(input[i]);
    }
  }
  check(decoded == quarn::text::decode_utf8_lossy(bytes), "percent_decode decodes each escape once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quarn::IpcRouter;
  using quarn::Json;
  static HeadlessApp app;
  const std::string input(reinterpret_cast<const char*>(data), size);

  check_percent(input);

  quarn::platform::IpcRequest request;
  request.path = "/greet";
  request.content_type = "application/json";
  request.body = input;

  const auto plain = IpcRouter::payload(request);
  const bool within_bound = quarn::bracket_depth(input) <= quarn::kMaxArgumentDepth + 1;
  const bool json_text = input.find('\0') == std::string::npos && Json::accept(input);
  if (plain) {
    check(input.empty() || json_text, "an accepted body is JSON text");
    const std::string answer = quarn::answer_text(plain->object);
    check(quarn::bracket_depth(answer) <= quarn::kMaxArgumentDepth + 1, "an accepted body keeps the nesting bound");
    check(input.empty() || plain->object == Json::parse(input), "the body reads as a plain parse reads it");
    check(Json::parse(answer) == plain->object, "the answer text reads back as the value");
    decode_all(*plain);
  } else {
    check(known_refusal(plain.error()), "a refused body answers one of the router's texts");
    check(!(json_text && within_bound), "a JSON text within the bound is accepted");
  }

  const auto with_bytes = IpcRouter::payload(request, kBytesKey, kBytesLimit);
  check(with_bytes.has_value() == plain.has_value(), "a byte key changes nothing about refusal");
  if (!plain) {
    check(with_bytes.error() == plain.error(), "a byte key keeps the refusal's text");
  } else if (!input.empty()) {
    Json others = plain->object;
    const bool array = others.is_object() && others.contains(kBytesKey) && others[kBytesKey].is_array();
    if (array) {
      const Json sent = others[kBytesKey];
      others.erase(std::string(kBytesKey));
      check(with_bytes->byte_argument.has_value(), "an array under the byte key is decoded");
      const auto& decoded = *with_bytes->byte_argument;
      check(decoded.count == sent.size(), "every element is counted");
      check(decoded.data.size() <= kBytesLimit, "at most the limit is kept");
      bool bytes_only = true;
      for (const Json& element : sent)
        bytes_only = bytes_only && element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                     element.get<std::int64_t>() <= 255 && !element.is_number_float();
      check(decoded.error.empty() == bytes_only, "an element that is not a byte is reported");
      if (bytes_only)
        for (std::size_t i = 0; i < decoded.data.size(); ++i)
          check(decoded.data[i] == sent[i].get<int>(), "the kept bytes are the array's");
    } else {
      check(!with_bytes->byte_argument.has_value(), "nothing is decoded without an array");
    }
    check(with_bytes->object == others, "the other arguments are the same");
    decode_all(*with_bytes);
  }

  // The whole road: a granted synchronous command that answers its argument `a`.
  static IpcRouter router({},
                          {quarn::Command{"greet", quarn::Mode::sync,
                                          [](quarn::Invocation& call) -> quarn::Result {
                                            const Json* a = call.args.opt_value("a");
                                            return a ? *a : Json(nullptr);
                                          },
                                          std::string(kBytesKey), kBytesLimit}},
                          app);
  request.window_label = "main";
  request.webview_label = "main";
  request.origin = std::string(quarn::kAppOrigin);
  request.main_view = true;
  int replies = 0;
  int status = 0;
  std::string body;
  router.handle(request, [&](int s, std::string b) {
    ++replies;
    status = s;
    body = std::move(b);
  });
  check(replies == 1, "a synchronous call is answered once before handle returns");
  if (status == 200)
    check(body.find('\0') == std::string::npos && Json::accept(body), "a 200 answer is JSON text");
  else
    check(status == 400 && !body.empty(), "a refusal is a 400 with a text");
  return 0;
}
