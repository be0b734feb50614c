// The native assessment clock: one task that emits "oa://tick" (Unix ms, 0 before 1970) every period
// (1 s), the period restarting after each emit, so beats drift by an emit's time and never catch up.
// A failed emit ends the task; an ended task counts as absent, so the next start starts afresh.
//
// OaClock is a state object; its lock is held only to read or replace the task. start() and stop() are
// called on the main thread by the two synchronous commands; the task runs on the runtime's task
// executor. Lifetime: the App outlives the task (it owns the runtime the task runs on).
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/guarded.h"

namespace quarn::integrity {

inline constexpr const char* kTickEvent = "oa://tick";

class ClockTask;

struct OaClock {
  explicit OaClock(std::chrono::milliseconds period = std::chrono::seconds(1)) : period(period) {}
  Guarded<std::shared_ptr<ClockTask>> task;
  // Tests shorten it.
  const std::chrono::milliseconds period;
};

// Starts the clock task unless a live one is recorded. Errors: the poisoned-lock text.
std::expected<void, std::string> start_clock(platform::App& app, OaClock& clock);
// Takes the recorded task, if any, and aborts it. Errors: the poisoned-lock text.
std::expected<void, std::string> stop_clock(OaClock& clock);
// Whether a live task is recorded (for tests and diagnostics).
bool clock_running(OaClock& clock);

}  // namespace quarn::integrity
