// exec_run_cases through the dispatcher: argument forms, command errors, compile errors and the
// per-case events.
#include <gtest/gtest.h>

#include <future>

#include "runner/commands.h"
#include "runner/runner_fixture.h"
#include "runner/work_folders.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using json = Json;

// Each test gets its own data folder and app, so builds, work folders and recorded events start
// empty.
class ExecCommand : public ::testing::Test {
 protected:
  // Goes through the registered command table, so argument parsing is tested along with the run.
  // Failures come back as the error of the Result.
  Result exec(json args) { return testing::call(app_, runner::commands(), "exec_run_cases", std::move(args)); }
  // Compares the whole event name, for example "exec-case:run-1", and keeps the order in which the
  // app recorded the events.
  std::vector<testing::FakeApp::Event> events_of(const std::string& run_id) {
    std::vector<testing::FakeApp::Event> out;
    for (auto& e : app_.events_snapshot())
      if (e.name == "exec-case:" + run_id) out.push_back(e);
    return out;
  }

  // Declared before app_, which is constructed from its path.
  testing::TempDir data_;
  testing::FakeApp app_{data_.path()};
};

// Exits with 2 when it cannot read two numbers, so the input "x" yields a runtime error.
constexpr const char* kAdder = R"(#include <stdio.h>
int main(void) { long a, b; if (scanf("%ld %ld", &a, &b) != 2) return 2; printf("%ld\n", a + b); return 0; })";

// cases is taken as any JSON, so that CommandErrors can pass an object or malformed entries
// through the same helper.
json request(std::string run_id, json cases, std::string source = kAdder, std::string language = "c") {
  return {{"runId", std::move(run_id)},  {"language", std::move(language)},
          {"source", std::move(source)}, {"timeLimitMs", 5000},
          {"memoryLimitMb", 256},        {"cases", std::move(cases)}};
}

// "1 2" prints 3 and passes, "2 2" prints 4 where 5 is expected, and "x" makes the adder exit with
// 2. The overall verdict is wrong_answer although a later case ends in a runtime error.
TEST_F(ExecCommand, ThreeCasesThreeEventsInOrderEqualToTheAnswer) {
  auto answer = exec(request("run-1", json::array({{{"stdin", "1 2"}, {"expected", "3"}},
                                                   {{"stdin", "2 2"}, {"expected", "5"}, {"hidden", true}},
                                                   {{"stdin", "x"}, {"expected", ""}}})));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["verdict"], "wrong_answer");
  EXPECT_EQ((*answer)["compileOutput"], "");
  const auto& cases = (*answer)["cases"];
  ASSERT_EQ(cases.size(), 3u);
  const char* verdicts[] = {"ok", "wrong_answer", "runtime_error"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cases[i]["index"], i);
    EXPECT_EQ(cases[i]["verdict"], verdicts[i]);
  }
  EXPECT_EQ(cases[1]["hidden"], true);
  // The program's newline is kept in stdout, yet the case is ok against an expected "3" without
  // one.
  EXPECT_EQ(cases[0]["stdout"], "3\n");
  const auto events = events_of("run-1");
  ASSERT_EQ(events.size(), 3u);
  // Comparing dumps makes the event and the answer agree in key order too.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(events[i].payload.dump(), cases[i].dump()) << i;
  // Time and memory differ from run to run, so they are copied from the answer; the other fields
  // and the order are literal. hidden is false here although the request left it out.
  EXPECT_EQ(events[0].payload.dump(), R"({"index":0,"verdict":"ok","timeMs":)" + cases[0]["timeMs"].dump() +
                                          R"(,"memoryMb":)" + cases[0]["memoryMb"].dump() +
                                          R"(,"stdout":"3\n","hidden":false})");
  EXPECT_TRUE(testing::entries(data_.path() / "cache" / "run").empty()) << "the work folder goes with the run";
}

// An array case is input, expected output and an optional hidden flag, which is false when absent.
TEST_F(ExecCommand, ArrayFormOfCases) {
  auto answer = exec(request("arrays", json::array({json::array({"4 5", "9"}), json::array({"1 1", "2", true})})));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["verdict"], "ok");
  EXPECT_EQ((*answer)["cases"][0]["hidden"], false);
  EXPECT_EQ((*answer)["cases"][1]["hidden"], true);
}

// The source uses an undeclared x. A failed build is still a successful answer with its own
// verdict, not a command error.
TEST_F(ExecCommand, CompileErrorAnswersNoCasesAndSendsNoEvents) {
  auto answer =
      exec(request("broken", json::array({{{"stdin", ""}, {"expected", ""}}}), "int main(void) { return x; }"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["verdict"], "compile_error");
  EXPECT_NE((*answer)["compileOutput"].get<std::string>().find("x"), std::string::npos);
  EXPECT_TRUE((*answer)["cases"].empty());
  EXPECT_TRUE(events_of("broken").empty());
}

// These requests must fail before a case runs, which the final check on events confirms.
TEST_F(ExecCommand, CommandErrors) {
  const testing::TempDir empty;
  const struct {
    const char* name;
    json args;
    bool empty_path;
    std::string error;
  } rows[] = {
      {"no_cases", request("r", json::array()), false, "no test cases provided"},
      {"unknown_language", request("r", json::array({json::array({"", ""})}), "", "ruby"), false,
       "unsupported language: ruby"},
      {"missing_toolchain", request("r", json::array({json::array({"", ""})}), "", "cpp20"), true,
       "no cpp20 toolchain detected on this machine"},
      {"short_array_case", request("r", json::array({json::array({"only"})})), false,
       "invalid args `cases` for command `exec_run_cases`: invalid length 1"},
      {"case_without_expected", request("r", json::array({{{"stdin", ""}}})), false,
       "invalid args `cases` for command `exec_run_cases`: missing field `expected`"},
      {"cases_not_a_list", request("r", json::object()), false,
       "invalid args `cases` for command `exec_run_cases`: invalid type: map, expected a sequence"},
      {"negative_time_limit",
       [] {
         // request() fixes the limit at 5000, so it is overwritten here. The case list is empty as
         // well, so the argument error has to come before "no test cases provided".
         auto a = request("r", json::array());
         a["timeLimitMs"] = -1;
         return a;
       }(),
       false, "invalid args `timeLimitMs` for command `exec_run_cases`: invalid value: integer `-1`, expected u64"},
  };
  for (const auto& row : rows) {
    // Lives for one turn of the loop, so the empty PATH applies only to the row that asks for it.
    std::optional<testing::ScopedEnv> path;
    if (row.empty_path) path.emplace("PATH", empty.path().string());
    auto answer = exec(row.args);
    ASSERT_FALSE(answer) << row.name;
    // Only the start is compared; text after "invalid length 1", for instance, is left open.
    EXPECT_TRUE(answer.error().starts_with(row.error)) << row.name << ": " << answer.error();
  }
  EXPECT_TRUE(app_.events_snapshot().empty());
}

// Two runs on one app, with two and three cases: the different counts make a lost or misdirected
// event visible. Both compile the same source, so they may also meet there.
TEST_F(ExecCommand, ConcurrentRunsGetOnlyTheirOwnEvents) {
  std::vector<std::future<Result>> runs;
  for (const char* id : {"left", "right"}) {
    json cases = json::array();
    for (int i = 0; i < (std::string(id) == "left" ? 2 : 3); ++i) cases.push_back(json::array({"1 1", "2"}));
    // cases is copied because the local ends with this iteration, and id points to a string
    // literal that outlives the thread. Futures from std::async wait in their destructors, so the
    // fixture behind this outlives the runs even if an assertion leaves early.
    runs.push_back(std::async(std::launch::async, [this, id, cases] { return exec(request(id, cases)); }));
  }
  const char* ids[] = {"left", "right"};
  for (std::size_t r = 0; r < 2; ++r) {
    auto answer = runs[r].get();
    ASSERT_TRUE(answer) << answer.error();
    const auto events = events_of(ids[r]);
    ASSERT_EQ(events.size(), (*answer)["cases"].size()) << ids[r];
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].payload, (*answer)["cases"][i]);
  }
}

// The run folder is emptied but stays, and a plain file directly inside it goes as well as a
// folder. Sources and binaries beside it must survive, since they are the reusable builds.
TEST(WorkFolders, LeftoverRunsAreRemovedAndTheBuildCacheStays) {
  testing::TempDir data;
  const auto cache = data.path() / "cache";
  testing::write_text(cache / "run" / "5f3a" / "input.txt", "left by a run in flight at exit");
  testing::write_text(cache / "run" / "stray", "");
  testing::write_text(cache / "src" / "k.c", "int main(void){}");
  testing::write_text(cache / "bin" / "k.exe",
                      "\x7f"
                      "ELF");
  exec::remove_leftover_work_folders(data.path());
  EXPECT_EQ(testing::entries(cache), (std::vector<std::string>{"bin", "run", "src"}));
  EXPECT_TRUE(testing::entries(cache / "run").empty());
  EXPECT_EQ(test_support::read_file(cache / "src" / "k.c"), "int main(void){}");
  EXPECT_EQ(testing::entries(cache / "bin"), std::vector<std::string>{"k.exe"});
}

// The cleanup must not create the cache folder as a side effect either.
TEST(WorkFolders, NoCacheYetIsNoError) {
  testing::TempDir data;
  exec::remove_leftover_work_folders(data.path());
  EXPECT_TRUE(testing::entries(data.path()).empty());
}

}  // namespace
}  // namespace quarn
