/*
 * Checks how a Dispatcher finds a command by name, lets its body decode the arguments and passes
 * on the Result. The tests build small tables whose bodies echo or record what they were given,
 * and run them against a FakeApp. A call goes from its name to the table entry and into the body;
 * reads through inv.args can end the body with an argument error, and the Result reaches the
 * call's reply function. Sync bodies run inside handle(), task bodies on another thread, so tests
 * wait for the latter through promises or testing::call.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/ipc/dispatcher.h"
#include "platform/guarded.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using testing::FakeApp;

// A table whose bodies echo what they decoded, so each argument rule can be read off the answer.
std::vector<Command> probe_table() {
  // The command and key names appear in the expected error texts below, so renaming one here means
  // changing those as well.
  return {
      {"db_get_meta", Mode::task, [](Invocation& inv) -> Result { return inv.args.text("key"); }},
      {"exec_run_cases", Mode::task, [](Invocation& inv) -> Result { return inv.args.u64("timeLimitMs"); }},
      {"db_get_question", Mode::task,
       [](Invocation& inv) -> Result {
         // A missing key and an explicit null both come back as nothing, and the body answers null
         // for either.
         auto section = inv.args.opt_text("section");
         return Json{{"slug", inv.args.text("slug")}, {"section", section ? Json(*section) : Json(nullptr)}};
       }},
      {"integrity_get_evidence", Mode::task, [](Invocation& inv) -> Result { return inv.args.i64("seq"); }},
      {"un_save_asset", Mode::task, [](Invocation& inv) -> Result { return inv.args.bytes("bytes"); }},
      {"un_search", Mode::task,
       [](Invocation& inv) -> Result {
         auto limit = inv.args.opt_u32("limit");
         return limit ? Json(*limit) : Json(nullptr);
       }},
      {"embed_webview", Mode::task,
       [](Invocation& inv) -> Result {
         Json out = Json::object();
         for (const char* key : {"dark", "forceNavigate", "visible"}) {
           auto v = inv.args.opt_boolean(key);
           // The word "absent" keeps a flag that was not given apart from one that was sent as
           // false.
           out[key] = v ? Json(*v) : Json("absent");
         }
         out["x"] = inv.args.number("x");
         return out;
       }},
      {"greet", Mode::sync, [](Invocation& inv) -> Result { return "Hello, " + inv.args.text("name"); }},
  };
}

Result call_with(const std::string& name, Json args) {
  FakeApp app;
  return testing::call(app, probe_table(), name, std::move(args));
}

struct ArgCase {
  const char* command;
  const char* args;
  const char* expected;  // JSON of the answer, or the error text
  // Decides how expected is read: as JSON to compare with the value when true, as the literal
  // error text when false.
  bool ok;
};

class ArgumentDecoding : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentDecoding, AnswersValueOrExactError) {
  const ArgCase& c = GetParam();
  // Parsing from text gives numbers the kind the parser picks, as in a real request: 1.5 is
  // floating, -1 signed and 18446744073709551615 unsigned.
  Result r = call_with(c.command, Json::parse(c.args));
  if (c.ok) {
    ASSERT_TRUE(r.has_value()) << r.error();
    // Compares JSON values and not text, so spacing and key order in expected do not matter, and 1
    // equals 1.0.
    EXPECT_EQ(*r, Json::parse(c.expected));
  } else {
    ASSERT_FALSE(r.has_value()) << r->dump();
    EXPECT_EQ(r.error(), c.expected);
  }
}

// The numbers sit at the edges of their types: 18446744073709551615 is the largest u64 and passes,
// while 9223372036854775808, 4294967296 and 256 are one past i64, u32 and u8 and are refused. Keys
// the body does not ask for are ignored, as the case with extra ones shows.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentDecoding,
    ::testing::Values(
        ArgCase{"db_get_meta", R"({})",
                "invalid args `key` for command `db_get_meta`: command db_get_meta missing required key key", false},
        ArgCase{"db_get_meta", R"({"key": null})",
                "invalid args `key` for command `db_get_meta`: invalid type: null, expected a string", false},
        ArgCase{"db_get_meta", R"({"key": 5})",
                "invalid args `key` for command `db_get_meta`: invalid type: integer `5`, expected a string", false},
        ArgCase{"db_get_meta", R"({"key": "k", "extra": 1, "state": "x", "app": 2})", R"("k")", true},
        ArgCase{"exec_run_cases", R"({"timeLimitMs": 1.5})",
                "invalid args `timeLimitMs` for command `exec_run_cases`: invalid type: floating point `1.5`, "
                "expected u64",
                false},
        ArgCase{"exec_run_cases", R"({"timeLimitMs": -1})",
                "invalid args `timeLimitMs` for command `exec_run_cases`: invalid value: integer `-1`, expected u64",
                false},
        ArgCase{"exec_run_cases", R"({"timeLimitMs": "2000"})",
                "invalid args `timeLimitMs` for command `exec_run_cases`: invalid type: string \"2000\", expected u64",
                false},
        ArgCase{"exec_run_cases", R"({"timeLimitMs": 18446744073709551615})", "18446744073709551615", true},
        ArgCase{"integrity_get_evidence", R"({"seq": -7})", "-7", true},
        ArgCase{"integrity_get_evidence", R"({"seq": 9223372036854775808})",
                "invalid args `seq` for command `integrity_get_evidence`: invalid value: integer "
                "`9223372036854775808`, expected i64",
                false},
        ArgCase{"db_get_question", R"({"slug": "two-sum"})", R"({"slug": "two-sum", "section": null})", true},
        ArgCase{"db_get_question", R"({"slug": "two-sum", "section": null})", R"({"slug": "two-sum", "section": null})",
                true},
        ArgCase{"db_get_question", R"({"slug": "a", "section": "dsa"})", R"({"slug": "a", "section": "dsa"})", true},
        ArgCase{"un_save_asset", R"({"bytes": [0, 255, 7]})", "[0, 255, 7]", true},
        ArgCase{"un_save_asset", R"({"bytes": [1, 256]})",
                "invalid args `bytes` for command `un_save_asset`: invalid value: integer `256`, expected u8", false},
        ArgCase{"un_save_asset", R"({"bytes": "abc"})",
                "invalid args `bytes` for command `un_save_asset`: invalid type: string \"abc\", expected a sequence",
                false},
        ArgCase{"un_search", R"({"limit": 4294967296})",
                "invalid args `limit` for command `un_search`: invalid value: integer `4294967296`, expected u32",
                false},
        ArgCase{"un_search", R"({})", "null", true},
        ArgCase{"embed_webview", R"({"x": 1})",
                R"({"dark": "absent", "forceNavigate": "absent", "visible": "absent", "x": 1.0})", true},
        ArgCase{"embed_webview", R"({"x": 2, "dark": true, "visible": null})",
                R"({"dark": true, "forceNavigate": "absent", "visible": "absent", "x": 2.0})", true},
        ArgCase{"embed_webview", R"({"x": 1, "dark": "yes"})",
                "invalid args `dark` for command `embed_webview`: invalid type: string \"yes\", expected a boolean",
                false},
        ArgCase{"greet", R"({"name": "Ada"})", R"("Hello, Ada")", true}),
    [](const ::testing::TestParamInfo<ArgCase>& info) {
      // Several cases share a command, and gtest wants unique names, so the index is added: the
      // first case ends in "db_get_meta_0".
      return std::string(info.param.command) + "_" + std::to_string(info.index);
    });

TEST(Dispatcher, RawBytesPayloadFailsEverySentArgument) {
  FakeApp app;
  Dispatcher dispatcher(probe_table(), app);
  std::promise<Result> answer;
  // The payload is flagged as bytes, and the object beside them is empty. The error has to name
  // the bytes payload instead of reporting the key as missing.
  Call call{"db_get_meta", Payload{true, Json::object(), {1, 2, 3}}, Caller{"main", "main", "quarn://localhost", true},
            [&](Result r) { answer.set_value(std::move(r)); }};
  ASSERT_TRUE(dispatcher.handle(call));
  // The command is a task, so its answer may come after handle() returns. Waiting here also keeps
  // the promise alive until it has been set.
  Result r = answer.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid args `key` for command `db_get_meta`: command db_get_meta expected a value for key key but the "
            "IPC call used a bytes payload");
}

TEST(Dispatcher, UnknownNamesAreLeftToTheCallerExactlyAsSent) {
  FakeApp app;
  Dispatcher dispatcher(probe_table(), app);
  // A different case, a trailing space, a name cut short and an empty name: the lookup has to be
  // exact, without trimming or prefix matching.
  for (const char* name : {"Greet", "greet ", "db_get_met", ""}) {
    bool replied = false;
    Call call{name, {}, {}, [&](Result) { replied = true; }};
    // False means that no reply was or will be sent, which leaves answering to the caller;
    // not_found_text supplies the wording.
    EXPECT_FALSE(dispatcher.handle(call)) << name;
    EXPECT_FALSE(replied);
    EXPECT_EQ(Dispatcher::not_found_text(name), std::string("Command ") + name + " not found");
  }
}

TEST(Dispatcher, SyncCommandsAnswerBeforeHandleReturnsAndAsyncOnesOnAWorker) {
  FakeApp app;
  const auto caller_thread = std::this_thread::get_id();
  // Atomic because a body run on the wrong thread, the failure this test looks for, would write it
  // from there.
  std::atomic<bool> sync_on_caller{false};
  std::promise<std::thread::id> async_thread;
  std::vector<Command> table{
      {"s", Mode::sync,
       [&](Invocation&) -> Result {
         sync_on_caller = std::this_thread::get_id() == caller_thread;
         return Json(1);
       }},
      {"a", Mode::task,
       [&](Invocation&) -> Result {
         async_thread.set_value(std::this_thread::get_id());
         return Json(2);
       }},
  };
  Dispatcher dispatcher(table, app);
  // Set by the reply and read right after handle(), without waiting: that holds only if a sync
  // command answers before handle() returns.
  bool sync_answered = false;
  Call s{"s", {}, {}, [&](Result r) { sync_answered = r.has_value(); }};
  ASSERT_TRUE(dispatcher.handle(s));
  EXPECT_TRUE(sync_answered);
  EXPECT_TRUE(sync_on_caller);
  std::promise<Result> done;
  Call a{"a", {}, {}, [&](Result r) { done.set_value(std::move(r)); }};
  ASSERT_TRUE(dispatcher.handle(a));
  // get() waits until the body has run. The reply comes after that and is awaited separately
  // through done, which must outlive it.
  EXPECT_NE(async_thread.get_future().get(), caller_thread);
  EXPECT_EQ(*done.get_future().get(), Json(2));
}

TEST(Dispatcher, ArgumentErrorsStopTheBodyFromRunning) {
  FakeApp app;
  std::atomic<int> runs{0};
  std::vector<Command> table{{"exec_run_cases", Mode::task, [&](Invocation& inv) -> Result {
                                // The failed read leaves the body at this point, before the
                                // counter goes up. Bodies that read their arguments ahead of doing
                                // work therefore do nothing on bad input.
                                const auto limit = inv.args.u64("timeLimitMs");
                                ++runs;
                                return Json(limit);
                              }}};
  EXPECT_FALSE(testing::call(app, table, "exec_run_cases", Json{{"timeLimitMs", 1.5}}));
  EXPECT_EQ(runs, 0);
}

TEST(Dispatcher, AThrowingBodyAnswersAndPoisonsTheLockItHeld) {
  FakeApp app;
  // Shared, because the crash and read bodies must use the same lock and its state has to last
  // from one call to the next.
  auto guarded = std::make_shared<Guarded<int>>(0);
  std::vector<Command> table{
      {"crash", Mode::task,
       [guarded](Invocation&) -> Result {
         // Still held when the exception leaves the body, so the guard is released during
         // unwinding, and that is what poisons the lock.
         auto held = guarded->lock();
         throw std::runtime_error("boom");
       }},
      {"fail", Mode::task, [](Invocation&) -> Result { return std::unexpected(std::string("ordinary error")); }},
      {"read", Mode::task,
       [guarded](Invocation&) -> Result {
         auto held = guarded->lock();
         if (!held) return std::unexpected(held.error());
         // The first star takes the guard out of the result of lock(), the second reaches the int
         // behind it.
         return Json(**held);
       }},
  };
  EXPECT_EQ(testing::call(app, table, "fail").error(), "ordinary error");
  // Read once before the crash, so the error after it can be put down to the crash. The failing
  // command before this took no lock and leaves it usable.
  EXPECT_EQ(*testing::call(app, table, "read"), Json(0));
  // The exception does not escape the dispatcher: its what() text becomes the error of the call.
  EXPECT_EQ(testing::call(app, table, "crash").error(), "boom");
  EXPECT_EQ(testing::call(app, table, "read").error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace quarn
