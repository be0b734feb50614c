// The watcher's state machine, stepped by hand: its executor is an io_context the test runs, its timer
// records the waits it asks for, and scans and monitor readings answer what the test lines up.
#include "integrity/watcher.h"

#include <asio/io_context.hpp>
#include <deque>

#include "integrity_fixture.h"
#include "support/store_rows.h"

namespace quarn::integrity {
namespace {

// Drives a Watcher without threads or real waiting. The constructor already runs the first cycle;
// after that a test lines up answers, calls elapse, wake or finish_scan, and reads what was
// emitted with take.
struct Bench {
  struct Timer : WatchTimer {
    explicit Timer(Bench& b) : bench(b) {}
    // Nothing sleeps: the length is recorded for the test to check and the callback is kept until
    // elapse calls it.
    void arm(std::chrono::milliseconds after, std::function<void()> expired) override {
      bench.waits.push_back(static_cast<int>(after.count()));
      bench.pending_timer = std::move(expired);
    }
    void cancel() override { bench.pending_timer = nullptr; }
    Bench& bench;
  };

  // The first scans and readings must come in as arguments, because the first cycle is over before
  // the constructor returns. Anything queued on the object later is seen from the second cycle on.
  explicit Bench(bool processes = true, bool displays = true, std::deque<ScanResult> first_scans = {},
                 std::deque<std::expected<int, std::string>> first_monitors = {})
      : scan_results(std::move(first_scans)), monitor_readings(std::move(first_monitors)) {
    WatcherParts parts;
    parts.session_id = "s1";
    parts.watch_processes = processes;
    parts.watch_displays = displays;
    parts.executor = io.get_executor();
    parts.timer = std::make_unique<Timer>(*this);
    parts.scan = [this](std::function<void(ScanResult)> done) {
      // Counted before the hold, so a scan that has started but not answered is included.
      ++scans;
      if (hold_scans) {
        // Only the callback is kept. The result is picked in finish_scan, so a test can still
        // choose it while the scan is running.
        held_scan = std::move(done);
        return;
      }
      done(next_scan());
    };
    parts.monitors = [this]() -> std::expected<int, std::string> {
      ++readings;
      // With nothing queued the last reading repeats, errors included, so a test lists only the
      // cycles where something changes.
      if (monitor_readings.empty()) return last_monitors;
      last_monitors = monitor_readings.front();
      monitor_readings.pop_front();
      return last_monitors;
    };
    parts.emit = [this](const Json& payload) {
      EXPECT_EQ(payload["sessionId"], "s1");
      emitted.push_back(Json{{"type", payload["type"]}, {"detail", payload["detail"]}});
    };
    watcher = Watcher::start(std::move(parts));
    settle();
  }

  ScanResult next_scan() {
    if (scan_results.empty()) return last_scan;
    last_scan = scan_results.front();
    scan_results.pop_front();
    return last_scan;
  }

  // An io_context that runs out of work is stopped, and poll then returns without running anything
  // until restart is called. poll never blocks, so this runs what is ready and comes back.
  void settle() {
    io.restart();
    io.poll();
  }
  // The armed wait passes.
  void elapse() {
    ASSERT_TRUE(pending_timer) << "the watcher is not waiting";
    // Moved out and cleared before the call, because the callback may arm the next wait. Clearing
    // afterwards would throw that new wait away.
    auto expired = std::move(pending_timer);
    pending_timer = nullptr;
    expired();
    settle();
  }
  void finish_scan() {
    ASSERT_TRUE(held_scan);
    // Taken out first for the same reason: finishing this scan can start another, which stores its
    // own callback here.
    auto done = std::move(held_scan);
    held_scan = nullptr;
    done(next_scan());
    settle();
  }
  // Empties the list, so each check sees only the events since the one before.
  std::vector<Json> take() { return std::exchange(emitted, {}); }

  asio::io_context io;
  std::shared_ptr<Watcher> watcher;
  std::deque<ScanResult> scan_results;
  ScanResult last_scan = FlaggedSet{};
  std::deque<std::expected<int, std::string>> monitor_readings;
  // A single monitor is the quiet default, since a baseline of one emits nothing.
  std::expected<int, std::string> last_monitors = 1;
  std::vector<Json> emitted;
  std::vector<int> waits;
  std::function<void()> pending_timer;
  std::function<void(ScanResult)> held_scan;
  bool hold_scans = false;
  int scans = 0;
  int readings = 0;
};

// The baseline key is added only when true; an ordinary event must lack it, not carry false.
Json flagged(const char* type, const char* category, const char* name, bool baseline = false) {
  Json detail{{"category", category}, {"name", name}};
  if (baseline) detail["baseline"] = true;
  return Json{{"type", type}, {"detail", detail}};
}

TEST(Watcher, BaselineThenEachOpeningAndClosingOnce) {
  Bench b(true, false);
  // Nothing is lined up before start: the first cycle saw the empty machine.
  EXPECT_EQ(b.take(), std::vector<Json>{});
  b.scan_results = {FlaggedSet{{"browser", "firefox"}},
                    FlaggedSet{{"browser", "firefox"}, {"screen-recording", "obs64"}},
                    FlaggedSet{{"browser", "firefox"}}};
  b.elapse();
  // Not marked as baseline: the empty first cycle already served as that, so firefox counts as
  // newly opened.
  EXPECT_EQ(b.take(), std::vector<Json>{flagged("app_flagged", "browser", "firefox")});
  b.elapse();
  EXPECT_EQ(b.take(), std::vector<Json>{flagged("app_flagged", "screen-recording", "obs64")});
  b.elapse();
  EXPECT_EQ(b.take(), std::vector<Json>{flagged("app_flagged_closed", "screen-recording", "obs64")});
  b.elapse();
  // The queue is empty, so the last set with firefox repeats, and an app that stays open is not
  // reported again.
  EXPECT_EQ(b.take(), std::vector<Json>{});
  EXPECT_EQ(b.readings, 0) << "displays are not watched";
}

TEST(Watcher, TheFirstGoodScanIsTheBaselineAndAFailedOneChangesNothing) {
  ::testing::internal::CaptureStderr();
  // The failed scan happens inside the constructor, which leaves the watcher without a baseline.
  Bench b(true, false, {std::unexpected(std::string("EACCES"))});
  b.scan_results = {FlaggedSet{{"browser", "chrome"}}, std::unexpected(std::string("task failed")),
                    FlaggedSet{{"browser", "chrome"}}};
  EXPECT_EQ(b.take(), std::vector<Json>{});
  b.elapse();  // baseline
  EXPECT_EQ(b.take(), std::vector<Json>{flagged("app_flagged", "browser", "chrome", true)});
  // If a failed scan were taken for an empty set, chrome would be reported closed here and opened
  // again in the next cycle.
  b.elapse();  // fails: no closing
  b.elapse();  // same set: no reopening
  EXPECT_EQ(b.take(), std::vector<Json>{});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[integrity] process scan failed: EACCES\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[integrity] process scan failed: task failed\n"), std::string::npos) << err;
}

TEST(Watcher, MonitorsBaselineAndChanges) {
  const struct {
    const char* what;
    std::deque<std::expected<int, std::string>> readings;  // from the second cycle on
    std::expected<int, std::string> first;
    std::vector<Json> expected;
  } rows[] = {
      {"two at the start",
       {2},
       2,
       {Json{{"type", "display_change"}, {"detail", {{"monitors", 2}, {"baseline", true}}}}}},
      {"one at the start", {1}, 1, {}},
      {"unplugged",
       {1},
       2,
       {Json{{"type", "display_change"}, {"detail", {{"monitors", 2}, {"baseline", true}}}},
        Json{{"type", "display_change"}, {"detail", {{"monitors", 1}, {"previous", 2}}}}}},
      {"failed, then one", {1}, std::unexpected(std::string("no display")), {}},
      {"failed, then two",
       {2},
       std::unexpected(std::string("no display")),
       {Json{{"type", "display_change"}, {"detail", {{"monitors", 2}, {"baseline", true}}}}}},
      {"a failed reading between",
       {std::unexpected(std::string("x")), 2},
       2,
       {Json{{"type", "display_change"}, {"detail", {{"monitors", 2}, {"baseline", true}}}}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Bench b(false, true, {}, {row.first});
    b.monitor_readings = row.readings;
    // One elapse per queued reading. In the unplugged row the constructor reads 2 and the single
    // elapse reads 1, giving a baseline event and then a change with previous 2.
    for (std::size_t i = 0; i < row.readings.size(); ++i) b.elapse();
    EXPECT_EQ(b.take(), row.expected);
    EXPECT_EQ(b.scans, 0) << "processes are not watched";
  }
}

TEST(Watcher, WaitsStretchWhenQuietAndShrinkOnAChangeOrAWake) {
  Bench b;
  for (int i = 0; i < 6; ++i) b.elapse();
  // Seven waits for seven cycles, the constructor's and six elapses. The fifth quiet elapse is the
  // first to ask for the longer wait.
  EXPECT_EQ(b.waits, (std::vector<int>{4000, 4000, 4000, 4000, 4000, 10000, 10000}));
  b.waits.clear();
  b.watcher->wake();
  b.settle();
  EXPECT_EQ(b.waits, (std::vector<int>{4000}));
  // One scan at the start, six from the elapses and one from the wake, which did not sit out the
  // armed wait.
  EXPECT_EQ(b.scans, 8);
  // Above, this many quiet elapses led to the long wait, so the change that follows has a
  // stretched wait to shorten.
  for (int i = 0; i < 5; ++i) b.elapse();
  b.waits.clear();
  b.scan_results = {FlaggedSet{{"browser", "opera"}}};
  b.elapse();
  EXPECT_EQ(b.waits, (std::vector<int>{4000}));
  b.waits.clear();
  b.monitor_readings = {3};
  b.elapse();
  EXPECT_EQ(b.waits, (std::vector<int>{4000}));
}

TEST(Watcher, WakesDuringOneScanMakeOneEarlyCycle) {
  Bench b;
  b.hold_scans = true;
  b.elapse();  // a scan starts and is held
  b.watcher->wake();
  b.watcher->wake();
  b.settle();
  // The first cycle's scan and the held one: a wake during a scan does not start a second scan
  // beside it.
  EXPECT_EQ(b.scans, 2);
  b.finish_scan();  // the wait that follows ends at once
  // The remembered wake starts the third scan without an elapse. It is held too, since hold_scans
  // stays true.
  EXPECT_EQ(b.scans, 3);
  b.finish_scan();
  // Had the two wakes been counted separately, a fourth scan would have started here.
  EXPECT_EQ(b.scans, 3);
  EXPECT_TRUE(b.pending_timer) << "back to an ordinary wait";
}

TEST(Watcher, AnAbortedWatcherEmitsNothingAndStopsWaiting) {
  Bench b;
  b.hold_scans = true;
  b.elapse();
  b.watcher->abort();
  b.settle();
  // Lined up after the abort, so the late answer carries an app that a live watcher would report.
  b.scan_results = {FlaggedSet{{"browser", "brave"}}};
  b.finish_scan();
  EXPECT_EQ(b.take(), std::vector<Json>{});
  EXPECT_FALSE(b.pending_timer);
  b.watcher->wake();
  b.settle();
  // A wake after the abort starts no scan either; the count stays at the first cycle and the held
  // scan.
  EXPECT_EQ(b.scans, 2);
}

using WatcherCommands = IntegrityFixture;

TEST_F(WatcherCommands, PokesAndStopsWithoutAWatcherAnswerNull) {
  const std::string id = start("a1");
  EXPECT_EQ(ok("integrity_poke", {{"sessionId", id}}), nullptr);
  EXPECT_EQ(ok("integrity_poke", {{"sessionId", "nobody"}}), nullptr);
  // A session started with the default flags registers no watcher, and a poke or stop for an
  // unknown id must not leave an entry behind.
  EXPECT_TRUE((*watchers_->entries.lock())->empty());
}

TEST_F(WatcherCommands, AWatchingSessionRegistersItsWatcherUntilStopped) {
  // Set before the start, because the first reading decides whether a baseline event is sent, and
  // one monitor would send none.
  static_cast<testing::FakeWindow*>(app_.window("main"))->set_monitors(2);
  const std::string id = start("a1", "{}", false, true);
  // The watcher runs outside the test's thread here, so the event has to be waited for.
  ASSERT_TRUE(app_.wait_events([](const auto& events) { return !events.empty(); }));
  const auto event = app_.events_snapshot().front();
  EXPECT_EQ(event.name, "integrity://event");
  // Compares the serialized text, so the order of the keys is checked as well as their values.
  EXPECT_EQ(event.payload.dump(),
            R"({"sessionId":")" + id + R"(","type":"display_change","detail":{"monitors":2,"baseline":true}})");
  EXPECT_EQ((*watchers_->entries.lock())->count(id), 1u);
  ok("integrity_stop_session", {{"sessionId", id}});
  EXPECT_EQ((*watchers_->entries.lock())->count(id), 0u);
}

// A poisoned registry cannot hold the watcher: the start reports it after writing the session row, the
// watcher does not run on unowned, and a stop still ends the session.
TEST_F(WatcherCommands, APoisonedRegistryRefusesTheWatcherButNotTheSession) {
  try {
    // The guard is released while the exception unwinds, and that is what marks the lock as
    // poisoned.
    auto held = watchers_->entries.lock();
    throw std::runtime_error("a task failed inside");
  } catch (const std::runtime_error&) {
  }
  auto answer = run("integrity_start_session",
                    {{"attemptId", "a1"}, {"policy", "{}"}, {"watchProcesses", true}, {"watchDisplays", true}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kPoisonedLock);
  // The failed start returned no id, so the session is looked up in the store and stopped by the
  // id found there.
  const auto rows = testing::store_rows(*db_, "SELECT id FROM integrity_sessions");
  ASSERT_EQ(rows.size(), 1u);
  // The absence of an event can't be waited for, so the test leaves time for a stray first cycle
  // to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(app_.events_snapshot().empty()) << "the refused watcher ran";
  EXPECT_EQ(ok("integrity_stop_session", {{"sessionId", rows[0][0]}}), nullptr);
  EXPECT_NE(testing::store_rows(*db_, "SELECT ended_at FROM integrity_sessions")[0][0], "<null>");
  EXPECT_EQ(ok("integrity_poke", {{"sessionId", rows[0][0]}}), nullptr);
}

TEST_F(WatcherCommands, ForegroundAndSnapshot) {
  EXPECT_EQ(ok("app_owns_foreground"), true);
  app_.foreground = false;
  EXPECT_EQ(ok("app_owns_foreground"), false);
  const Json snapshot = ok("integrity_snapshot");
  EXPECT_EQ(snapshot["monitors"], 1);
  EXPECT_TRUE(snapshot["flagged"].is_array());
  EXPECT_TRUE(snapshot["scanMs"].is_number_integer());
  static_cast<testing::FakeWindow*>(app_.window("main"))->set_monitors(std::unexpected(std::string("gone")));
  // A failed monitor reading becomes null in the snapshot; the command itself still succeeds.
  EXPECT_EQ(ok("integrity_snapshot")["monitors"], nullptr);
}

}  // namespace
}  // namespace quarn::integrity
