/*
 * Runs the Codeforces commands over real HTTP against a judge on the loopback address and compares
 * the exact JSON or error text they give back. A test first fills the judge's answers, then calls
 * a command by name through the fixture, which builds the command table on the fake judge's
 * address. What the server recorded is read only after the command has returned, since the lock
 * guards the handler's side alone.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "sites/codeforces.h"
#include "support/fake_app.h"
#include "support/loopback_server.h"

namespace quarn::codeforces {
namespace {

// The judge's API on 127.0.0.1: each method answers the status and body it is given, and every
// request's target and User-Agent are kept.
class FakeJudge {
 public:
  FakeJudge() {
    // The captured group is the method name and the key into answers: /api/user.info looks up
    // "user.info". A method with no entry gets a 404 without a body.
    http_->Get(R"(/api/([a-z.]+))", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads, so two requests at once would otherwise push
      // into the same vectors together.
      std::lock_guard lock(mutex_);
      targets.push_back(req.target);
      agents.push_back(req.get_header_value("User-Agent"));
      auto it = answers.find(req.matches[1]);
      if (it == answers.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      res.set_content(it->second.second, "application/json");
    });
    EXPECT_TRUE(http_.start());
  }
  std::string api() const { return http_.url("/api"); }
  std::map<std::string, std::pair<int, std::string>> answers;
  std::vector<std::string> targets;
  std::vector<std::string> agents;

 private:
  std::mutex mutex_;
  test_support::LoopbackServer<> http_;  // last: stops serving before what its handler uses goes
};

class Codeforces : public ::testing::Test {
 protected:
  Result run(const std::string& name, const std::string& handle) {
    return testing::call(app, commands(judge.api()), name, {{"handle", handle}});
  }
  FakeJudge judge;
  testing::FakeApp app;
};

TEST_F(Codeforces, ProfileAnswersTheFirstRecordAndItsRatingsOrTheJudgesFailure) {
  const std::string info = R"({"status":"OK","result":[{"handle":"Ada","rating":1500}]})";
  struct Case {
    const char* name;
    std::pair<int, std::string> info, rating;
    std::string expected;
  };
  // The user.info answer alone decides between OK and FAILED. A failing or unreadable user.rating
  // only leaves ratings empty, and a comment that is not text, such as 7, gives way to the fixed
  // message.
  const Case cases[] = {
      {"known",
       {200, info},
       {200, R"({"status":"OK","result":[{"newRating":1500}]})"},
       R"({"status":"OK","info":{"handle":"Ada","rating":1500},"ratings":[{"newRating":1500}]})"},
      {"ratings failing",
       {200, info},
       {200, R"({"status":"FAILED","comment":"busy"})"},
       R"({"status":"OK","info":{"handle":"Ada","rating":1500},"ratings":[]})"},
      {"ratings unreadable",
       {200, info},
       {502, "<html>"},
       R"({"status":"OK","info":{"handle":"Ada","rating":1500},"ratings":[]})"},
      {"unknown, 400 with JSON",
       {400, R"({"status":"FAILED","comment":"handles: User with handle zz not found"})"},
       {200, "{}"},
       R"({"status":"FAILED","comment":"handles: User with handle zz not found"})"},
      {"failed without a text comment",
       {400, R"({"status":"FAILED","comment":7})"},
       {200, "{}"},
       R"({"status":"FAILED","comment":"Codeforces handle not found."})"},
      {"empty result",
       {200, R"({"status":"OK","result":[]})"},
       {200, "{}"},
       R"({"status":"FAILED","comment":"Codeforces handle not found."})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    judge.answers = {{"user.info", c.info}, {"user.rating", c.rating}};
    auto r = run("cf_profile", "Ada");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->dump(), c.expected);
  }
}

TEST_F(Codeforces, StatusAsksForEverySubmissionWithTheHandleEscaped) {
  judge.answers = {{"user.status", {200, R"({"status":"OK","result":[{"id":1}]})"}}};
  auto r = run("cf_status", "a&b");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), R"({"status":"OK","result":[{"id":1}]})");
  ASSERT_EQ(judge.targets.size(), 1u);
  // A bare & would end the handle at "a" and start a new parameter, so it must arrive as %26.
  EXPECT_EQ(judge.targets[0], "/api/user.status?handle=a%26b&from=1&count=10000");
  EXPECT_EQ(judge.agents[0], "Quarn-Desktop");
}

TEST_F(Codeforces, ABodyThatIsNotJsonOrNoJudgeAtAllFailsTheCommand) {
  // The status is 200 here, so it is the body alone that makes the command fail.
  judge.answers = {{"user.status", {200, "<html>maintenance</html>"}}};
  auto r = run("cf_status", "ada");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Codeforces returned an unreadable response.");

  // Nothing is expected to listen on port 1, so the connection itself fails. Its text comes from
  // the transport, hence the check only that there is one.
  auto unreachable = testing::call(app, commands("http://127.0.0.1:1/api"), "cf_profile", {{"handle", "ada"}});
  ASSERT_FALSE(unreachable);
  EXPECT_FALSE(unreachable.error().empty());
}

}  // namespace
}  // namespace quarn::codeforces
