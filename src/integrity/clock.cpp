/*
 * Runs a repeating timer on a strand and emits the current Unix time at each beat. start_clock
 * records a shared task under the OaClock lock and posts its first arm; a wait handler that finds
 * no stop emits and then arms the next wait, keeping the task alive through its own shared
 * pointer. stop_clock takes the task out and aborts it.
 */
#include "integrity/clock.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>

#include "integrity/chain.h"

namespace quarn::integrity {

class ClockTask : public std::enable_shared_from_this<ClockTask> {
 public:
  ClockTask(platform::App& app, std::chrono::milliseconds period)
      : app_(app), period_(period), strand_(asio::make_strand(app.runtime().tasks_executor())), timer_(strand_) {}

  void start() {
    asio::post(strand_, [self = shared_from_this()] { self->arm(); });
  }

  void abort() {
    // Set before the post, because a wait that has already expired arrives without an error code:
    // cancel cannot recall it, and this flag keeps it from emitting.
    aborted_ = true;
    asio::post(strand_, [self = shared_from_this()] {
      self->timer_.cancel();
      self->finished_ = true;
    });
  }

  bool finished() const { return finished_.load(); }

 private:
  void arm() {
    if (aborted_) {
      finished_ = true;
      return;
    }
    timer_.expires_after(period_);
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec || self->aborted_) {
        self->finished_ = true;
        return;
      }
      if (!self->app_.emit(kTickEvent, Json(now_ms()))) {
        self->finished_ = true;
        return;
      }
      self->arm();
    });
  }

  platform::App& app_;
  const std::chrono::milliseconds period_;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  std::atomic<bool> aborted_ = false;
  std::atomic<bool> finished_ = false;
};

std::expected<void, std::string> start_clock(platform::App& app, OaClock& clock) {
  auto held = clock.task.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  // A task that ended after a failed emit is still recorded, so finished() decides whether it is
  // replaced.
  if (**held && !(**held)->finished()) return {};
  auto task = std::make_shared<ClockTask>(app, clock.period);
  task->start();
  **held = std::move(task);
  return {};
}

std::expected<void, std::string> stop_clock(OaClock& clock) {
  auto held = clock.task.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  std::shared_ptr<ClockTask> task = std::move(**held);
  **held = nullptr;
  if (task) task->abort();
  return {};
}

bool clock_running(OaClock& clock) {
  auto held = clock.task.lock();
  return held && **held && !(**held)->finished();
}

}  // namespace quarn::integrity
