// The integrity watcher: one per session that watches running programs or displays. Every cycle it
// scans for flagged programs and reads the monitor count, and tells the pages what changed with the event
// "integrity://event" {sessionId, type, detail}:
//
//   app_flagged          {category, name[, baseline: true]}   a pair present in the first good scan
//                                                             (baseline), or new since the last one
//   app_flagged_closed   {category, name}                     a pair of the last good scan now gone
//   display_change       {monitors, baseline: true}           the first good reading, above one monitor
//                        {monitors, previous}                 a good reading that differs from the last
//
// A scan or a reading that fails changes nothing: the last good state stays, nothing is emitted, and a
// failed scan writes "[integrity] process scan failed: <reason>" to standard error (an empty list from
// a failed scan would otherwise read as every program closing, then reopening).
//
// Waits: 4 s after the first cycle, after a cycle that changed something and after a wake; after the
// fifth quiet cycle in a row, 10 s. A wake during a wait ends it at once; a wake while a cycle runs ends
// the next wait at once; further wakes before that are not counted.
//
// The watcher is a state machine on a strand of its executor: no thread waits for it. Its scanner,
// monitor source, emitter and timer are given to it, so tests step it without real time.
//
// Thread safety: wake() and abort() may be called from any thread. Lifetime: the parts (and what they
// refer to, e.g. the App) must outlive the watcher's last handler; the Watcher keeps itself alive while
// a handler or a scan is pending.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "integrity/rules.h"
#include "platform/app.h"
#include "platform/guarded.h"
#include "platform/json.h"

namespace quarn::integrity {

inline constexpr const char* kWatcherEvent = "integrity://event";
inline constexpr std::chrono::milliseconds kActiveInterval{4000};
inline constexpr std::chrono::milliseconds kIdleInterval{10000};
inline constexpr int kQuietCyclesBeforeIdle = 4;

// A one-shot timer. arm() and cancel() are called from the watcher's strand only; after cancel() the
// armed callback may still run (the watcher ignores a stale one). The callback may run on any thread.
class WatchTimer {
 public:
  virtual ~WatchTimer() = default;
  virtual void arm(std::chrono::milliseconds after, std::function<void()> expired) = 0;
  virtual void cancel() = 0;
};

// A steady_timer of `executor`.
std::unique_ptr<WatchTimer> asio_timer(asio::any_io_executor executor);

using ScanResult = std::expected<FlaggedSet, std::string>;

struct WatcherParts {
  std::string session_id;
  bool watch_processes = false;
  bool watch_displays = false;
  // Starts one scan and calls `done` once with its result, from any thread.
  std::function<void(std::function<void(ScanResult)> done)> scan;
  // One monitor reading; an error when it failed.
  std::function<std::expected<int, std::string>()> monitors;
  // Sends one event payload to the pages; failures are the emitter's to ignore.
  std::function<void(const Json&)> emit;
  std::unique_ptr<WatchTimer> timer;
  asio::any_io_executor executor;
};

class Watcher : public std::enable_shared_from_this<Watcher> {
 public:
  // Starts the first cycle on the executor.
  static std::shared_ptr<Watcher> start(WatcherParts parts);

  void wake();
  // Ends the watcher: nothing is emitted and no wait is armed after it.
  void abort();
  bool aborted() const { return aborted_.load(); }

  explicit Watcher(WatcherParts parts);

 private:
  enum class Phase { running, waiting, done };
  void begin_cycle();
  void scanned(ScanResult result);
  void finish_cycle();
  void wait(std::chrono::milliseconds after);
  void expired(std::uint64_t generation);
  void woken();
  void send(const char* type, Json detail);

  WatcherParts parts_;
  asio::strand<asio::any_io_executor> strand_;
  std::atomic<bool> aborted_ = false;

  // Strand only.
  Phase phase_ = Phase::running;
  bool first_cycle_ = true;
  bool changed_ = false;
  bool wake_pending_ = false;
  std::uint64_t generation_ = 0;
  std::optional<FlaggedSet> previous_;  // none until a scan succeeds
  std::optional<int> monitors_;         // none until a reading succeeds
  std::chrono::milliseconds interval_ = kActiveInterval;
  int quiet_cycles_ = 0;
};

struct WatcherHandle {
  std::shared_ptr<Watcher> watcher;
  void abort() const {
    if (watcher) watcher->abort();
  }
  void wake() const {
    if (watcher) watcher->wake();
  }
};

// The state object: session id -> its watcher. The lock is held for one map operation only.
struct Watchers {
  Guarded<std::map<std::string, WatcherHandle>> entries;
};

// How many monitors the main window's display has; an error when there is no main window or it cannot
// say.
std::expected<int, std::string> monitor_count(platform::App& app);

// Starts the session's watcher on the app's task executor with the real scan and monitor source and
// registers it, replacing (and aborting) one registered under the same id. With the Watchers lock
// poisoned, no watcher starts and the poisoned-lock text is answered.
std::expected<void, std::string> spawn_watcher(platform::App& app, const std::string& session_id, Rules rules,
                                               bool watch_processes, bool watch_displays);

// Unregisters and aborts the session's watcher; nothing when there is none or the lock is poisoned.
void stop_watcher(Watchers& watchers, const std::string& session_id);
// Wakes the session's watcher; nothing when there is none or the lock is poisoned.
void poke_watcher(Watchers& watchers, const std::string& session_id);

}  // namespace quarn::integrity
