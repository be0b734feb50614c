/*
 * Plays both sides of the LeetCode check: a command puts a script into the panel's page and waits,
 * and the page's answer comes back through a second command that carries the request's id. Because
 * the first command blocks until then, the tests that answer it run it on a thread of their own
 * and act as the page meanwhile. Both sides meet in the LeetCodePending kept in the app's state,
 * which the fixture puts there before a command runs.
 */
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <thread>

#include "quarn/build_settings.h"
#include "sites/commands.h"
#include "support/fake_app.h"

namespace quarn::sites {
namespace {

using testing::FakeApp;
using testing::FakeView;

const std::string kSite = std::string("https://") + settings::kLeetCodeHost;

class LeetCode : public ::testing::Test {
 protected:
  LeetCode() {
    app.state().manage(std::make_unique<LeetCodePending>());
    app.state().manage(std::make_unique<PanelLoads>());
    // Keeps the time-out case short, but it is also all the time a test has to find the id and
    // send its answer.
    pending().timeout = std::chrono::milliseconds(300);
  }
  LeetCodePending& pending() { return app.state().get<LeetCodePending>(); }
  void put(const std::string& label, const std::string& uri) {
    FakeView v;
    v.panel.label = label;
    v.uri = uri;
    app.put_view(label, v);
  }
  // Without a label the key is left out of the arguments altogether, not sent as null.
  Result recent(std::optional<std::string> label) {
    Json args{{"username", "ada"}, {"limit", 20}};
    if (label) args["label"] = *label;
    return testing::call(app, table, "leetcode_recent_ac", args);
  }
  // The label in from is the panel the call claims to come from, so a test can answer as the wrong
  // one. The payload travels as text and is parsed by the code under test.
  Result callback(const std::string& from, const std::string& id, const std::string& payload) {
    return testing::call_as(app, table, "leetcode_ac_callback", {{"requestId", id}, {"payload", payload}},
                            Caller{"main", from, kSite, false});
  }
  // The id of the check the panel's page was asked to run.
  std::string asked_id(const std::string& label) {
    // The script is put in by another thread, so this polls for up to 200 times 5 ms, one second.
    // If none came, at(0) throws and the test fails there.
    for (int i = 0; i < 200 && app.scripts(label).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::smatch m;
    // The match keeps iterators into this string, so it needs a name and must live until m[1] has
    // been copied out.
    const std::string script = app.scripts(label).at(0);
    EXPECT_TRUE(std::regex_search(script, m, std::regex("\"(lcac-[^\"]*)\"")));
    return m[1];
  }
  FakeApp app;
  std::vector<Command> table = commands();
};

TEST_F(LeetCode, TheCheckRefusesInOrderBeforeAskingThePage) {
  put("leetcode-embed-other", "https://elsewhere.test/x");
  put("leetcode-embed-noaddr", kSite + "/problems/two-sum/");
  put("leetcode-embed-http", std::string("http://") + settings::kLeetCodeHost + "/problems/two-sum/");
  put("leetcode-embed-dead", kSite + "/problems/two-sum/");
  app.fail("view_uri", "");
  struct Case {
    std::optional<std::string> label;
    const char* failing;
    std::string text;
  };
  // Each row gets one check further than a plain missing label. The http row has the right host
  // but the wrong scheme and is still refused, with the port cut from the host in the message. The
  // dead panel comes twice: first its script cannot be run, then it runs but no answer comes
  // within 300 ms.
  const Case cases[] = {
      {std::nullopt, nullptr, "The LeetCode problem panel isn't open \u2014 open the question, then try Verify again."},
      {"leetcode-embed-none", nullptr,
       "The LeetCode problem panel has closed \u2014 reopen the question and try again."},
      {"leetcode-embed-noaddr", "view_uri", "Couldn't read the LeetCode panel's address: engine gone"},
      {"leetcode-embed-other", nullptr,
       "The LeetCode panel is on elsewhere.test right now \u2014 go back to the problem page, then try Verify again."},
      {"leetcode-embed-http", nullptr,
       std::string("The LeetCode panel is on ") +
           std::string(settings::kLeetCodeHost).substr(0, std::string(settings::kLeetCodeHost).find(':')) +
           " right now \u2014 go back to the problem page, then try Verify again."},
      {"leetcode-embed-dead", "evaluate", "the page is gone"},
      {"leetcode-embed-dead", nullptr, "Timed out waiting for LeetCode \u2014 try again in a moment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.failing) app.fail(c.failing, std::string(c.failing) == "view_uri" ? "engine gone" : "the page is gone");
    auto r = recent(c.label);
    // Takes the failure back before the assertions, so that the next row starts without it.
    if (c.failing) app.fail(c.failing, "");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
    // A refusal, a failed script and a time-out must all leave no entry waiting for an answer.
    EXPECT_EQ(pending().size(), 0u);
  }
}

TEST_F(LeetCode, OnlyTheAskedPanelCanAnswerAndALateAnswerIsDropped) {
  put("leetcode-embed-two-sum", kSite + "/problems/two-sum/");
  std::promise<Result> answer;
  std::thread check([&] { answer.set_value(recent("leetcode-embed-two-sum")); });
  const std::string id = asked_id("leetcode-embed-two-sum");
  EXPECT_TRUE(std::regex_match(id, std::regex("lcac-[0-9a-f]{32}")));
  // The stranger's call succeeds as a command, yet its payload is dropped and the entry stays, so
  // the asked panel can still answer.
  ASSERT_TRUE(callback("leetcode-embed-intruder", id, R"({"data":{"forged":true}})"));
  EXPECT_EQ(pending().size(), 1u);
  ASSERT_TRUE(callback("leetcode-embed-two-sum", id, R"({"data":{"recentAcSubmissionList":[]}})"));
  check.join();
  auto r = answer.get_future().get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"data":{"recentAcSubmissionList":[]}})");
  EXPECT_TRUE(callback("leetcode-embed-two-sum", id, "{}"));  // too late: ignored, answers null
}

TEST_F(LeetCode, AnUnreadableAnswerIsReported) {
  put("leetcode-embed-a", kSite + "/problems/a/");
  std::promise<Result> answer;
  std::thread check([&] { answer.set_value(recent("leetcode-embed-a")); });
  // The callback itself succeeds with this payload; the parse error goes to the command that is
  // waiting.
  ASSERT_TRUE(callback("leetcode-embed-a", asked_id("leetcode-embed-a"), "<html>"));
  check.join();
  auto r = answer.get_future().get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "LeetCode returned an unreadable response.");
}

TEST_F(LeetCode, SignedInMeansExactlyASessionCookieAndValuesNeverLeave) {
  // Names are compared whole and with their case: neither the lower-case name nor the one with
  // _OLD added counts as signed in.
  const std::vector<std::pair<std::vector<std::string>, bool>> cases{
      {{"csrftoken", "LEETCODE_SESSION"}, true},
      {{"leetcode_session", "LEETCODE_SESSION_OLD"}, false},
      {{}, false},
  };
  for (const auto& [cookies, signed_in] : cases) {
    FakeView v;
    v.cookies = cookies;
    app.put_view("leetcode-embed-x", v);
    auto r = testing::call(app, table, "leetcode_login_status", {{"label", "leetcode-embed-x"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->dump(), Json({{"signedIn", signed_in}, {"cookies", cookies}}).dump());
  }
  // Cookies are asked for at the site's root, whatever page the panel is on; the view here was
  // given no address.
  EXPECT_EQ(app.calls().back(), "cookie_names leetcode-embed-x " + kSite + "/");
}

}  // namespace
}  // namespace quarn::sites
