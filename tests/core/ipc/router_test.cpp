/*
 * Sends whole requests through the IPC router and compares the status and the exact body of each
 * answer. The fixture gives the router the shell's commands, four small ones of its own, and a
 * FakeApp that records side effects; send() turns the callback's answer into a return value. A
 * request has its path decoded, its caller checked and its body decoded before the command runs,
 * and several cases combine two faults to fix which one is reported. The payload tests call the
 * router's decoder directly, without a fixture.
 */
#include <gtest/gtest.h>

#include <future>
#include <random>

#include "core/ipc/builtin_commands.h"
#include "core/ipc/router.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using testing::FakeApp;

// Levels of arrays and objects, counted without recursion (a scalar is 0, `[]` is 1).
std::size_t depth_of(const Json& value) {
  std::size_t depth = 0;
  const Json* at = &value;
  // Follows the first child of each level only, so `[1,[2]]` counts as 1. That is enough for the
  // output of nested(), which has a single child per level.
  while (at->is_structured()) {
    ++depth;
    // An empty container still counts as a level, but has no first child to step into.
    if (at->empty()) break;
    at = at->is_array() ? &at->front() : &at->begin().value();
  }
  return depth;
}

// `levels` nested arrays, `[[...]]`, as JSON text; with `objects`, `{"a":{"a":...}}` with an empty
// object innermost.
std::string nested(std::size_t levels, bool objects = false) {
  std::string out;
  // An object level takes six characters, five for `{"a":` and one for `}`; an array level takes
  // two.
  out.reserve(levels * (objects ? 6 : 2));
  // The last object is opened without a key, so three levels give `{"a":{"a":{}}}`.
  for (std::size_t i = 0; i < levels; ++i) out += objects ? (i + 1 < levels ? "{\"a\":" : "{") : "[";
  for (std::size_t i = 0; i < levels; ++i) out += objects ? "}" : "]";
  return out;
}

struct Answer {
  int status;
  std::string body;
};

// Builds a fresh router and FakeApp for each test, so events, opened urls and window state do not
// carry over from one test to the next. `greet` is not among the commands added here; it comes
// from the shell's own lists.
class Router : public ::testing::Test {
 protected:
  Router() {
    std::vector<Command> commands = shell::shell_commands();
    // This command is registered but not granted. A refusal therefore comes from the permission
    // check and not from a failed lookup, and the counter would show it if the body ran all the
    // same.
    commands.push_back({"oa_clock_start", Mode::sync, [this](Invocation&) -> Result {
                          ++clock_started;
                          return Json(nullptr);
                        }});
    commands.push_back({"db_get_meta", Mode::task, [](Invocation& inv) -> Result { return inv.args.text("key"); }});
    // Answers how deeply its `value` nests, without copying it.
    commands.push_back({"db_set_meta", Mode::task, [](Invocation& inv) -> Result {
                          return static_cast<std::uint64_t>(depth_of(inv.args.value("value")));
                        }});
    // Takes `bytes` as a decoded byte argument of at most four kept elements; answers what it got.
    commands.push_back({"un_save_asset", Mode::task,
                        [](Invocation& inv) -> Result {
                          // The count and the kept bytes are answered separately, so a case can
                          // tell how many elements were seen from what was stored.
                          const std::size_t count = inv.args.byte_count("bytes");
                          const std::vector<std::uint8_t> bytes = inv.args.bytes("bytes");
                          return Json{{"count", count}, {"bytes", bytes}, {"rest", inv.args.value("rest")}};
                        },
                        "bytes", 4});
    router = std::make_unique<IpcRouter>(shell::facility_commands(), std::move(commands), app);
  }

  Answer send(std::string path, std::string body, std::string origin = "quarn://localhost",
              std::string webview = "main", std::string window = "main", std::string content_type = "text/plain") {
    // `window` and `webview` are copied, not moved, because the last initialiser still compares
    // them. That flag is true when the call comes from the webview that bears its window's own
    // label.
    platform::IpcRequest request{std::move(path), std::move(content_type), std::move(body),  window,
                                 webview,         std::move(origin),       webview == window};
    // The callback may run on another thread, so the future is what waits for it. The router has
    // to answer each call: without an answer, get() would block the test forever.
    std::promise<Answer> answer;
    router->handle(std::move(request), [&](int status, std::string text) { answer.set_value({status, text}); });
    return answer.get_future().get();
  }

  FakeApp app;
  int clock_started = 0;
  // Declared last and so destroyed first, while the app it was given and the counter its clock
  // command increments still exist.
  std::unique_ptr<IpcRouter> router;
};

// An empty body counts as a call without arguments, so `db_get_meta` reports its missing key and
// not bad JSON. `/greet%20` is decoded before the check, which is why its refusal has two spaces.
// `db_search` is granted but has no handler here, so it gets past the permission check and is
// answered with `not found`.
TEST_F(Router, AnswersCommandsFacilitiesAndRefusals) {
  struct Case {
    const char* path;
    const char* body;
    int status;
    const char* answer;
  } cases[] = {
      {"/greet", R"({"name":"Ada"})", 200, R"("Hello, Ada! You've been greeted from C++!")"},
      {"/greet", R"({"name":""})", 200, R"("Hello, ! You've been greeted from C++!")"},
      {"/greet", R"({"name":"\"Zoë\" 日本"})", 200, R"("Hello, \"Zoë\" 日本! You've been greeted from C++!")"},
      {"/db_get_meta", R"({"key":"k"})", 200, R"("k")"},
      {"/db_get_meta", "", 400,
       "invalid args `key` for command `db_get_meta`: command db_get_meta missing required key key"},
      {"/oa_clock_start", "{}", 400, "Command oa_clock_start not allowed by ACL"},
      {"/oa_clock_stop", "{}", 400, "Command oa_clock_stop not allowed by ACL"},
      {"/Greet", "{}", 400, "Command Greet not allowed by ACL"},
      {"/greet%20", "{}", 400, "Command greet  not allowed by ACL"},
      {"/db_search", R"({"query":"x"})", 400, "Command db_search not found"},
      {"/plugin%3Aapp%7Cversion", "{}", 200, R"("0.3.82")"},
      {"/plugin:app|name", "{}", 200, R"("Quarn")"},
      {"/plugin%3Amenu%7Cnew", "{}", 400, "Command plugin:menu|new not found"},
      {"/plugin%3Awindow%7Cclose", "{}", 400, "Command plugin:window|close not allowed by ACL"},
      {"/plugin%3Aupdater%7Ccheck", "{}", 400, "Command plugin:updater|check not allowed by ACL"},
      {"/greet", "{not json", 400, "the call's arguments are not valid JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Answer a = send(c.path, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
  }
  EXPECT_EQ(clock_started, 0) << "a refused call must never reach its body";
}

// A deeply nested argument must not reach anything that copies or serialises it recursively: the
// call is refused while its body is decoded. 100,000 levels overflowed the stack of the thread that
// copied the payload (emit) before the bound.
TEST_F(Router, RefusesArgumentsNestedDeeperThanTheBound) {
  // The tail shared by the refusals; what stands before it depends on whether the depth lies under
  // a top-level key or in the body itself.
  const std::string too_deep = "nested deeper than 512 levels";
  struct Case {
    std::string name;
    const char* path;
    std::string body;
    int status;
    std::string answer;
  };
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string emit = "/plugin%3Aevent%7Cemit";
  // The depth is counted from the argument's value, not from the object around the arguments: 512
  // levels pass although the body then has 513. The message names the top-level key, so depth
  // under `x` inside `value` is reported for `value`, and a key the command does not read is
  // bounded too. Of two faults in one body, the one that comes first in the text is reported. A
  // body that is itself an array has no key to name.
  const Case cases[] = {
      {"emit 512", emit.c_str(), R"({"event":"e2e://deep","payload":)" + nested(512) + "}", 200, "null"},
      {"emit 512 objects", emit.c_str(), R"({"event":"e2e://deep","payload":)" + nested(512, true) + "}", 200, "null"},
      {"emit 513", emit.c_str(), R"({"event":"e2e://deep","payload":)" + nested(513) + "}", 400,
       "invalid args `payload` for command `plugin:event|emit`: " + too_deep},
      {"emit 513 objects", emit.c_str(), R"({"event":"e2e://deep","payload":)" + nested(513, true) + "}", 400,
       "invalid args `payload` for command `plugin:event|emit`: " + too_deep},
      {"emit 100000", emit.c_str(), R"({"event":"e2e://deep","payload":)" + nested(100000) + "}", 400,
       "invalid args `payload` for command `plugin:event|emit`: " + too_deep},
      {"emit 100000 before the event", emit.c_str(), R"({"payload":)" + nested(100000) + R"(,"event":"e2e://deep"})",
       400, "invalid args `payload` for command `plugin:event|emit`: " + too_deep},
      {"command 512", "/db_set_meta", R"({"key":"k","value":)" + nested(512) + "}", 200, "512"},
      {"command 513", "/db_set_meta", R"({"key":"k","value":)" + nested(513) + "}", 400,
       "invalid args `value` for command `db_set_meta`: " + too_deep},
      {"command 100000", "/db_set_meta", R"({"key":"k","value":)" + nested(100000) + "}", 400,
       "invalid args `value` for command `db_set_meta`: " + too_deep},
      {"sync command 100000", "/greet", R"({"name":)" + nested(100000) + "}", 400,
       "invalid args `name` for command `greet`: " + too_deep},
      {"unused key 513", "/greet", R"({"name":"Ada","extra":)" + nested(513) + "}", 400,
       "invalid args `extra` for command `greet`: " + too_deep},
      {"inside an object 100000", "/db_set_meta", R"({"key":"k","value":{"x":)" + nested(100000) + "}}", 400,
       "invalid args `value` for command `db_set_meta`: " + too_deep},
      {"deep and then broken", "/greet", R"({"name":)" + nested(100000) + ",", 400,
       "invalid args `name` for command `greet`: " + too_deep},
      {"broken before the depth", "/greet", R"({"name":: )" + nested(100000) + "}", 400,
       "the call's arguments are not valid JSON"},
      {"body 100000", "/greet", nested(100000), 400, "the call's arguments are " + too_deep},
      {"not granted, refused first", "/oa_clock_start", R"({"x":)" + nested(100000) + "}", 400,
       "Command oa_clock_start not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, because earlier accepted emits stay in the app's record.
    const std::size_t events_before = app.events_snapshot().size();
    Answer a = send(c.path, c.body);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
    const auto events = app.events_snapshot();
    // Compares text, not pointers, since `emit` is a std::string.
    if (c.path == emit && c.status == 200) {
      ASSERT_EQ(events.size(), events_before + 1);
      EXPECT_EQ(events.back().name, "e2e://deep");
      // The payload must arrive with its full 512 levels, so an accepted value is not cut down to
      // fit.
      EXPECT_EQ(depth_of(events.back().payload), 512u);
    } else {
      EXPECT_EQ(events.size(), events_before) << "a refused emit reaches no listener";
    }
  }
  // The router must still answer an ordinary call after all those refusals.
  EXPECT_EQ(send("/greet", R"({"name":"Ada"})").body, R"("Hello, Ada! You've been greeted from C++!")");
}

// Large arguments and answers take the same road as small ones: the answer is the serialiser's exact
// text, a bound deep inside a large body still refuses it, and a large raw-bytes payload stays bytes.
TEST_F(Router, LargeCallsAnswerExactlyAsSmallOnes) {
  const std::string big(1 << 20, 'x');
  // The raw string holds JSON escapes, and `decoded` below holds the characters they stand for.
  // The two must be changed together.
  const std::string mixed = big + R"(\"\\\n\u0001日本\u00e9)" + big;  // JSON text of the name
  const std::string decoded = big + "\"\\\n\x01日本é" + big;
  struct Case {
    std::string name;
    std::string path;
    std::string body;
    std::string content_type;
    int status;
    std::string answer;
  };
  const std::string greeting_of_mixed = Json("Hello, " + decoded + "! You've been greeted from C++!")
                                            .dump(-1, ' ', false, Json::error_handler_t::replace);
  // Brackets inside a string are not nesting, so a megabyte of them answers depth 0. The broken
  // body lacks only its closing brace, so the fault shows up after the whole large string has been
  // read.
  const Case cases[] = {
      {"1 MiB name", "/greet", R"({"name":")" + big + R"("})", "text/plain", 200,
       "\"Hello, " + big + "! You've been greeted from C++!\""},
      {"escapes and text around them", "/greet", R"({"name":")" + mixed + R"("})", "text/plain", 200,
       greeting_of_mixed},
      {"1 MiB of brackets inside a string", "/db_set_meta",
       R"({"key":"k","value":")" + std::string(1 << 20, '[') + R"("})", "text/plain", 200, "0"},
      {"deep after a large string", "/db_set_meta", R"({"key":")" + big + R"(","value":)" + nested(513) + "}",
       "text/plain", 400, "invalid args `value` for command `db_set_meta`: nested deeper than 512 levels"},
      {"large and broken", "/greet", R"({"name":")" + big + R"(")", "text/plain", 400,
       "the call's arguments are not valid JSON"},
      {"large raw bytes", "/db_get_meta", big, "application/octet-stream", 400,
       "invalid args `key` for command `db_get_meta`: command db_get_meta expected a value for key key but the IPC "
       "call used a bytes payload"},
      {"large and not granted", "/oa_clock_start", R"({"name":")" + big + R"("})", "text/plain", 400,
       "Command oa_clock_start not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = send(c.path, c.body, "quarn://localhost", "main", "main", c.content_type);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
  }
  EXPECT_EQ(clock_started, 0);
}

TEST(RouterPayload, RawBytesArriveUnchanged) {
  std::string body(1 << 20, '\0');
  // 131 is odd, so each run of 256 positions holds every byte value once, beginning 0, 131, 6.
  // Zero bytes and invalid UTF-8 are thus included, and treating the body as text would alter it.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 131 % 256);
  const platform::IpcRequest request{"/un_save_asset", "application/octet-stream", body, "main",
                                     "main",           "quarn://localhost",        true};
  const auto payload = IpcRouter::payload(request);
  ASSERT_TRUE(payload.has_value());
  EXPECT_TRUE(payload->raw_bytes);
  EXPECT_EQ(std::string(payload->bytes.begin(), payload->bytes.end()), body);
}

// Bodies with long strings of every kind, valid and then damaged one byte at a time: the router's
// arguments are always what a plain parse of the body gives (the same value, keys in the same order,
// duplicates resolved alike), or "not valid JSON" exactly when that parse fails.
TEST(RouterPayload, DecodesLikeAPlainParse) {
  // The fixed seed gives the same bodies on each run of one build, so a failing round comes up
  // again.
  std::mt19937 random(1216);
  // `n` must not be 0, as it is the divisor; text() tests for an empty string before it picks a
  // position.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto text = [&] {
    const std::size_t sizes[] = {0, 3, 16383, 16384, 40000};
    std::string out(sizes[pick(5)], 'a');
    // Some of these are not valid inside a JSON string, such as the raw `\xff` and `\x01`. A
    // second insertion may also land in the middle of the first and split an escape or a
    // character.
    const char* oddities[] = {"\\\"", "\\n", "\\u00e9", "\\\\", "é", "日本", "\xff", "\x01", "[{:,}]", " "};
    for (int i = 0, n = static_cast<int>(pick(3)); i < n && !out.empty(); ++i)
      out.insert(pick(out.size()), oddities[pick(10)]);
    return "\"" + out + "\"";
  };
  // Takes itself as `self`, since a lambda cannot refer to itself by name. Past depth 3 only
  // strings are made, so at most four containers nest and the 512-level bound plays no part in
  // this test.
  const auto value = [&](auto&& self, int depth) -> std::string {
    switch (depth > 3 ? 0 : pick(4)) {
      case 0:
        return text();
      case 1:
        return pick(2) ? "12.5" : "true";
      case 2: {
        std::string out = "[";
        for (int i = 0, n = static_cast<int>(pick(4)); i < n; ++i) out += (i ? " , " : "") + self(self, depth + 1);
        return out + "]";
      }
      default: {
        std::string out = "{";
        // Up to three members draw most of their keys from `k0`, `k1` and `k2`, so repeated keys
        // do occur.
        for (int i = 0, n = static_cast<int>(pick(4)); i < n; ++i)
          out += std::string(i ? ",\n" : "") + (pick(3) ? "\"k" + std::to_string(pick(3)) + "\"" : text()) + " :\t" +
                 self(self, depth + 1);
        return out + "}";
      }
    }
  };
  int valid = 0;
  for (int round = 0; round < 400; ++round) {
    std::string body = value(value, 0);
    // Even rounds keep the body as generated; odd rounds remove or insert one byte.
    if (round % 2 == 1) {
      const char damage[] = {'"', '\\', ':', ',', '[', '}', 'x', '\x01'};
      const std::size_t at = pick(body.size() + 1);
      // `at` may be one past the last byte, where inserting is allowed but there is nothing to
      // erase.
      if (pick(2) && at < body.size())
        body.erase(at, 1);
      else
        body.insert(at, 1, damage[pick(8)]);
    }
    // A long body would flood the trace, so the round number stands in for it.
    SCOPED_TRACE(body.size() < 200 ? body : std::to_string(round));
    const platform::IpcRequest request{"/greet", "text/plain", body, "main", "main", "quarn://localhost", true};
    const auto decoded = IpcRouter::payload(request);
    // With exceptions turned off, a failed parse returns a discarded value, which is tested next.
    const Json plain = Json::parse(body, nullptr, false);
    if (plain.is_discarded()) {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), "the call's arguments are not valid JSON");
    } else {
      ASSERT_TRUE(decoded.has_value()) << decoded.error();
      // Despite its name, `object` holds whatever the body's root is; the generator also makes
      // strings, numbers, `true` and arrays at the top.
      ASSERT_EQ(decoded->object, plain);
      ++valid;
    }
  }
  // Keeps the test from passing on failures alone. The count can fall below the 200 undamaged
  // rounds, since text() can itself produce invalid JSON.
  EXPECT_GT(valid, 150);
}

// The window and webview labels are those of the main page; only the origin differs. One body
// carries the arguments of all four commands, so a missing argument cannot be the cause of a 400,
// and the empty `opened` list shows that no url was opened.
TEST_F(Router, ACrossOriginFrameInTheMainPageReachesNothing) {
  for (const char* path : {"/greet", "/db_get_meta", "/plugin%3Aapp%7Cversion", "/plugin%3Aopener%7Copen_url"}) {
    Answer a = send(path, R"({"name":"x","key":"k","url":"https://example.com"})", "https://player.example.com");
    EXPECT_EQ(a.status, 400) << path;
    EXPECT_TRUE(a.body.ends_with("not allowed by ACL")) << a.body;
  }
  EXPECT_TRUE(app.opened.empty());
}

// The content type decides how the body is read. Parsed as text, these two bytes would be reported
// as invalid JSON; here the call gets as far as the command's request for `key`.
TEST_F(Router, RawBytesPayloadReachesDecodingAsBytes) {
  Answer a = send("/db_get_meta", "\x01\x02", "quarn://localhost", "main", "main", "application/octet-stream");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body,
            "invalid args `key` for command `db_get_meta`: command db_get_meta expected a value for key key but the "
            "IPC call used a bytes payload");
}

TEST_F(Router, OpenerOpensOnlyItsSchemesWithTheDefaultHandler) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {{"https://codeforces.com/profile/tourist", true},
               {"http://example.com", true},
               {"mailto:someone@example.com", true},
               {"tel:+123", true},
               {"file:///etc/passwd", false},
               {"javascript:alert(1)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // `with` names a program to open the url with; the expected answers depend on the url alone.
    Json body{{"url", c.url}, {"with", "/usr/bin/xterm"}};
    Answer a = send("/plugin%3Aopener%7Copen_url", body.dump());
    if (c.opened) {
      EXPECT_EQ(a.status, 200);
      // back() needs a non-empty list, so the test stops here if nothing was opened.
      ASSERT_FALSE(app.opened.empty());
      EXPECT_EQ(app.opened.back(), c.url);
    } else {
      EXPECT_EQ(a.status, 400);
      EXPECT_EQ(a.body, std::string("Not allowed to open url ") + c.url);
    }
  }
  // The refused cases do not look at `opened` themselves; the total of four shows that they added
  // nothing to it.
  EXPECT_EQ(app.opened.size(), 4u);
}

// The calls share one window's state, so their order matters: the second query is true only
// because of the set before it. An unknown label is an error and not `false`.
TEST_F(Router, FullscreenFollowsTheNamedWindow) {
  EXPECT_EQ(send("/plugin%3Awindow%7Cis_fullscreen", R"({"label":"main"})").body, "false");
  EXPECT_EQ(send("/plugin%3Awindow%7Cset_fullscreen", R"({"label":"main","value":true})").status, 200);
  EXPECT_EQ(send("/plugin%3Awindow%7Cis_fullscreen", R"({"label":"main"})").body, "true");
  Answer missing = send("/plugin%3Awindow%7Cis_fullscreen", R"({"label":"nope"})");
  EXPECT_EQ(missing.status, 400);
}

// An element must be an integer from 0 to 255, so 255 passes while 256 and -1 are refused. A bad
// element is named by its own type: `[1,[300]]` is reported as a sequence, not for the 300 inside
// it. Broken JSON and excessive depth take precedence over a bad element, as the truncated array
// and the 600 levels show. A repeated `bytes` starts afresh, so three elements followed by one
// count as 1.
TEST_F(Router, ByteArgumentsAreDecodedDuringTheParseAndOtherArgumentsKeepTheirDocument) {
  const std::string prefix = "invalid args `bytes` for command `un_save_asset`: ";
  struct Case {
    const char* path;
    std::string body;
    int status;
    std::string answer;
  } cases[] = {
      {"/un_save_asset", R"({"rest":{"a":[1,{"b":2}]},"bytes":[0, 7 ,255]})", 200,
       R"({"count":3,"bytes":[0,7,255],"rest":{"a":[1,{"b":2}]}})"},
      {"/un_save_asset", R"({"bytes":[],"rest":null})", 200, R"({"count":0,"bytes":[],"rest":null})"},
      // The last of a repeated key wins, as in a document.
      {"/un_save_asset", R"({"bytes":[9,9,9],"rest":1,"bytes":[5]})", 200, R"({"count":1,"bytes":[5],"rest":1})"},
      {"/un_save_asset", R"({"bytes":[1,256],"rest":1})", 400, prefix + "invalid value: integer `256`, expected u8"},
      {"/un_save_asset", R"({"bytes":[1,-1],"rest":1})", 400, prefix + "invalid value: integer `-1`, expected u8"},
      {"/un_save_asset", R"({"bytes":[1.5],"rest":1})", 400,
       prefix + "invalid type: floating point `1.5`, expected u8"},
      {"/un_save_asset", R"({"bytes":[2,"x"],"rest":1})", 400, prefix + "invalid type: string \"x\", expected u8"},
      {"/un_save_asset", R"({"bytes":[true],"rest":1})", 400, prefix + "invalid type: boolean `true`, expected u8"},
      {"/un_save_asset", R"({"bytes":[null],"rest":1})", 400, prefix + "invalid type: null, expected u8"},
      {"/un_save_asset", R"({"bytes":[[1,[300]],7],"rest":1})", 400, prefix + "invalid type: sequence, expected u8"},
      {"/un_save_asset", R"({"bytes":[{"a":[1]},7],"rest":1})", 400, prefix + "invalid type: map, expected u8"},
      // Every element is counted, a bad one too, but no more than the limit is kept.
      {"/un_save_asset", R"({"bytes":[1,2,3,4,5],"rest":1})", 400,
       prefix + "invalid length 5, expected at most 4 bytes"},
      // A value that is not an array is left to the document and refused as before.
      {"/un_save_asset", R"({"bytes":"abc","rest":1})", 400,
       prefix + "invalid type: string \"abc\", expected a sequence"},
      {"/un_save_asset", R"({"rest":1})", 400, prefix + "command un_save_asset missing required key bytes"},
      {"/un_save_asset", R"({"bytes":[1,2)", 400, "the call's arguments are not valid JSON"},
      {"/un_save_asset", R"({"bytes":[1]} x)", 400, "the call's arguments are not valid JSON"},
      {"/un_save_asset", R"({"rest":)" + nested(600) + "}", 400,
       "invalid args `rest` for command `un_save_asset`: nested deeper than 512 levels"},
      {"/un_save_asset", R"({"bytes":)" + nested(600) + "}", 400,
       "invalid args `bytes` for command `un_save_asset`: nested deeper than 512 levels"},
      {"/un_save_asset", nested(600), 400, "the call's arguments are nested deeper than 512 levels"},
      // Commands whose row names no byte key see `bytes` as any other argument.
      {"/db_get_meta", R"({"key":"k","bytes":[300]})", 200, R"("k")"},
      {"/db_set_meta", R"({"value":[1,2,300]})", 200, "1"},
  };
  for (const auto& c : cases) {
    const Answer got = send(c.path, c.body);
    // Some bodies run to over a thousand characters, so the trace shows the first 80.
    EXPECT_EQ(got.status, c.status) << c.body.substr(0, 80);
    EXPECT_EQ(got.body, c.answer) << c.body.substr(0, 80);
  }
}

TEST_F(Router, PrintPageNeedsTheWindowsOwnWebView) {
  EXPECT_EQ(send("/print_page", "{}").status, 200);
  // The cast is unchecked and relies on FakeApp handing out FakeWindow objects; it is needed to
  // reach the print counter.
  auto* main = static_cast<testing::FakeWindow*>(app.window("main"));
  EXPECT_EQ(main->prints, 1);
}

}  // namespace
}  // namespace quarn
