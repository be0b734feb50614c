#include "integrity/watcher.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <cstdio>

namespace quarn::integrity {

namespace {

class AsioTimer : public WatchTimer {
 public:
  explicit AsioTimer(asio::any_io_executor executor) : timer_(std::move(executor)) {}
  void arm(std::chrono::milliseconds after, std::function<void()> expired) override {
    timer_.expires_after(after);
    timer_.async_wait([expired = std::move(expired)](const asio::error_code& ec) {
      if (!ec) expired();
    });
  }
  void cancel() override { timer_.cancel(); }

 private:
  asio::steady_timer timer_;
};

Json pair_detail(const std::pair<std::string, std::string>& pair) {
  return Json{{"category", pair.first}, {"name", pair.second}};
}

}  // namespace

std::unique_ptr<WatchTimer> asio_timer(asio::any_io_executor executor) {
  return std::make_unique<AsioTimer>(std::move(executor));
}

Watcher::Watcher(WatcherParts parts) : parts_(std::move(parts)), strand_(asio::make_strand(parts_.executor)) {}

std::shared_ptr<Watcher> Watcher::start(WatcherParts parts) {
  auto watcher = std::make_shared<Watcher>(std::move(parts));
  asio::post(watcher->strand_, [watcher] { watcher->begin_cycle(); });
  return watcher;
}

void Watcher::wake() {
  asio::post(strand_, [self = shared_from_this()] {
    if (self->aborted() || self->phase_ == Phase::done) return;
    if (self->phase_ == Phase::waiting) {
      self->parts_.timer->cancel();
      ++self->generation_;
      self->woken();
    } else {
      self->wake_pending_ = true;
    }
  });
}

void Watcher::abort() {
  aborted_ = true;
  asio::post(strand_, [self = shared_from_this()] {
    if (self->phase_ == Phase::waiting) self->parts_.timer->cancel();
    ++self->generation_;
    self->phase_ = Phase::done;
  });
}

void Watcher::begin_cycle() {
  if (aborted()) return;
  phase_ = Phase::running;
  changed_ = false;
  if (!parts_.watch_processes) return scanned(ScanResult(FlaggedSet{}));
  parts_.scan([self = shared_from_this()](ScanResult result) {
    asio::post(self->strand_, [self, result = std::move(result)]() mutable { self->scanned(std::move(result)); });
  });
}

void Watcher::scanned(ScanResult result) {
  if (aborted()) return;
  if (parts_.watch_processes) {
    if (!result) {
      std::fprintf(stderr, "%s\n", scan_failed_text(result.error()).c_str());
    } else if (!previous_) {
      for (const auto& pair : *result) {
        Json detail = pair_detail(pair);
        detail["baseline"] = true;
        send("app_flagged", std::move(detail));
      }
      previous_ = std::move(*result);
    } else {
      for (const auto& pair : *result)
        if (!previous_->contains(pair)) {
          send("app_flagged", pair_detail(pair));
          changed_ = true;
        }
      for (const auto& pair : *previous_)
        if (!result->contains(pair)) {
          send("app_flagged_closed", pair_detail(pair));
          changed_ = true;
        }
      previous_ = std::move(*result);
    }
  }
  if (parts_.watch_displays) {
    auto reading = parts_.monitors();
    if (reading && !monitors_) {
      if (*reading > 1) send("display_change", Json{{"monitors", *reading}, {"baseline", true}});
      monitors_ = *reading;
    } else if (reading && *reading != *monitors_) {
      send("display_change", Json{{"monitors", *reading}, {"previous", *monitors_}});
      monitors_ = *reading;
      changed_ = true;
    }
  }
  finish_cycle();
}

void Watcher::finish_cycle() {
  if (first_cycle_ || changed_) {
    first_cycle_ = false;
    interval_ = kActiveInterval;
    quiet_cycles_ = 0;
  } else if (++quiet_cycles_ > kQuietCyclesBeforeIdle) {
    interval_ = kIdleInterval;
  }
  wait(interval_);
}

void Watcher::wait(std::chrono::milliseconds after) {
  if (aborted()) {
    phase_ = Phase::done;
    return;
  }
  if (wake_pending_) {
    wake_pending_ = false;
    return woken();
  }
  phase_ = Phase::waiting;
  const std::uint64_t generation = ++generation_;
  parts_.timer->arm(after, [self = shared_from_this(), generation] {
    asio::post(self->strand_, [self, generation] { self->expired(generation); });
  });
}

void Watcher::expired(std::uint64_t generation) {
  if (aborted() || phase_ != Phase::waiting || generation != generation_) return;
  begin_cycle();
}

void Watcher::woken() {
  interval_ = kActiveInterval;
  quiet_cycles_ = 0;
  begin_cycle();
}

void Watcher::send(const char* type, Json detail) {
  parts_.emit(Json{{"sessionId", parts_.session_id}, {"type", type}, {"detail", std::move(detail)}});
}

std::expected<int, std::string> monitor_count(platform::App& app) {
  platform::Window* window = app.window("main");
  if (window == nullptr) return std::unexpected(std::string("no window to ask for monitors"));
  return window->monitor_count();
}

std::expected<void, std::string> spawn_watcher(platform::App& app, const std::string& session_id, Rules rules,
                                               bool watch_processes, bool watch_displays) {
  WatcherParts parts;
  parts.session_id = session_id;
  parts.watch_processes = watch_processes;
  parts.watch_displays = watch_displays;
  parts.executor = app.runtime().tasks_executor();
  parts.timer = asio_timer(parts.executor);
  parts.scan = [&app, rules = std::move(rules), source = proc_source()](std::function<void(ScanResult)> done) {
    app.runtime().spawn_blocking([rules, source, done = std::move(done)] {
      ScanResult result;
      try {
        auto listed = source();
        result = listed ? ScanResult(flagged_processes(*listed, *rules)) : ScanResult(std::unexpected(listed.error()));
      } catch (const std::exception& ex) {
        result = std::unexpected(std::string("scan task failed: ") + ex.what());
      }
      done(std::move(result));
    });
  };
  parts.monitors = [&app] { return monitor_count(app); };
  parts.emit = [&app](const Json& payload) { (void)app.emit(kWatcherEvent, payload); };
  // Registered before its first cycle can run: a watcher nobody could stop must never start.
  auto held = app.state().get<Watchers>().entries.lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto watcher = Watcher::start(std::move(parts));
  auto& map = **held;
  if (auto it = map.find(session_id); it != map.end()) it->second.abort();
  map[session_id] = WatcherHandle{std::move(watcher)};
  return {};
}

void stop_watcher(Watchers& watchers, const std::string& session_id) {
  auto held = watchers.entries.lock();
  if (!held) return;
  auto it = (*held)->find(session_id);
  if (it == (*held)->end()) return;
  it->second.abort();
  (*held)->erase(it);
}

void poke_watcher(Watchers& watchers, const std::string& session_id) {
  auto held = watchers.entries.lock();
  if (!held) return;
  if (auto it = (*held)->find(session_id); it != (*held)->end()) it->second.wake();
}

}  // namespace quarn::integrity
