#include "integrity/clock.h"

#include "integrity_fixture.h"

namespace quarn::integrity {
namespace {

using ClockCommands = IntegrityFixture;

std::size_t ticks(testing::FakeApp& app) {
  std::size_t n = 0;
  for (const auto& event : app.events_snapshot()) n += event.name == "oa://tick";
  return n;
}

TEST_F(ClockCommands, OneTaskHowEverOftenStartedAndNoneAfterAStop) {
  EXPECT_EQ(ok("oa_clock_stop"), nullptr);  // nothing running
  ok("oa_clock_start");
  ok("oa_clock_start");
  ASSERT_TRUE(app_.wait_events([](const auto& events) { return events.size() >= 10; }));
  ok("oa_clock_stop");
  EXPECT_FALSE(clock_running(*clock_));
  const auto events = app_.events_snapshot();
  EXPECT_TRUE(events.front().payload.is_number_integer());
  EXPECT_GT(events.front().payload.get<std::int64_t>(), 1'600'000'000'000);
  // Two tasks would beat twice per period: consecutive ticks would come in pairs a moment apart. One
  // period is 20 ms; over ten ticks a second task would show as ticks about as close as a millisecond.
  int close_pairs = 0;
  for (std::size_t i = 1; i < 10; ++i)
    close_pairs += events[i].payload.get<std::int64_t>() - events[i - 1].payload.get<std::int64_t>() < 5;
  EXPECT_LT(close_pairs, 3);

  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::size_t after_stop = ticks(app_);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(ticks(app_), after_stop) << "ticks after the stop";

  ok("oa_clock_start");
  EXPECT_TRUE(clock_running(*clock_));
  ASSERT_TRUE(app_.wait_events([&](const auto& events) { return events.size() > after_stop; }));
}

// A tick that cannot be delivered ends its task; the next start must not find it still recorded.
class FailingEmits : public testing::FakeApp {
 public:
  using FakeApp::FakeApp;
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
    if (fail) {
      ++refused;
      return std::unexpected(std::string("no page"));
    }
    return FakeApp::emit(event, payload);
  }
  std::atomic<bool> fail = true;
  std::atomic<int> refused = 0;
};

TEST(Clock, AnEndedTaskCountsAsAbsent) {
  FailingEmits app;
  OaClock clock(std::chrono::milliseconds(10));
  ASSERT_TRUE(start_clock(app, clock));
  for (int i = 0; i < 500 && clock_running(clock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(clock_running(clock));
  EXPECT_EQ(app.refused.load(), 1);
  app.fail = false;
  ASSERT_TRUE(start_clock(app, clock));
  EXPECT_TRUE(app.wait_events([](const auto& events) { return !events.empty(); }));
  ASSERT_TRUE(stop_clock(clock));
}

TEST(Clock, APoisonedLockIsAnswered) {
  testing::FakeApp app;
  OaClock clock;
  try {
    auto held = clock.task.lock();
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(start_clock(app, clock).error(), kPoisonedLock);
  EXPECT_EQ(stop_clock(clock).error(), kPoisonedLock);
}

}  // namespace
}  // namespace quarn::integrity
