// The store fixture with the integrity state objects beside the store and the subsystem's command
// table, for tests that drive the commands as a page would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "integrity/clock.h"
#include "integrity/commands.h"
#include "integrity/watcher.h"
#include "support/fake_app.h"
#include "support/store_fixture.h"

namespace quarn::integrity {

class IntegrityFixture : public testing::StoreFixture {
 public:
  IntegrityFixture() : StoreFixture("quarn-integrity") {}

  void SetUp() override {
    StoreFixture::SetUp();
    if (HasFatalFailure()) return;
    watchers_ = &app_.state().manage(std::make_unique<Watchers>());
    clock_ = &app_.state().manage(std::make_unique<OaClock>(std::chrono::milliseconds(20)));
  }

  void TearDown() override {
    // A live watcher or clock keeps work queued on the runtime, whose join would wait for it.
    if (auto held = watchers_->entries.lock()) {
      for (auto& [id, handle] : **held) handle.abort();
      (*held)->clear();
    }
    (void)stop_clock(*clock_);
  }

  Result run(const std::string& name, Json args = Json::object()) {
    return testing::call(app_, table_, name, std::move(args));
  }

  Json ok(const std::string& name, Json args = Json::object()) {
    auto answer = run(name, std::move(args));
    EXPECT_TRUE(answer) << name << ": " << (answer ? "" : answer.error());
    return answer ? *answer : Json();
  }

  std::string start(const std::string& attempt, const std::string& policy = "{}", bool processes = false,
                    bool displays = false) {
    return ok("integrity_start_session",
              {{"attemptId", attempt}, {"policy", policy}, {"watchProcesses", processes}, {"watchDisplays", displays}})
        .get<std::string>();
  }

  Json log(const std::string& session, std::int64_t ts, const std::string& kind = "paste",
           const std::string& severity = "low", double confidence = 0.5, const std::string& detail = "{}") {
    return ok("integrity_log_event", {{"sessionId", session},
                                      {"ts", ts},
                                      {"kind", kind},
                                      {"severity", severity},
                                      {"confidence", confidence},
                                      {"detail", detail}});
  }

  Watchers* watchers_ = nullptr;
  OaClock* clock_ = nullptr;
  std::vector<Command> table_ = commands();
};

}  // namespace quarn::integrity
