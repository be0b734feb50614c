// FakeApp: the shell as command bodies see it, headless. Records emitted events; windows are fakes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ipc/command.h"
#include "core/ipc/dispatcher.h"
#include "platform/app.h"

namespace quarn::testing {

class FakeWindow : public platform::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  std::expected<void, std::string> print() override {
    ++prints;
    return {};
  }
  std::expected<bool, std::string> is_fullscreen() override { return fullscreen; }
  std::expected<void, std::string> set_fullscreen(bool on) override {
    fullscreen = on;
    return {};
  }
  std::expected<int, std::string> monitor_count() override {
    std::lock_guard lock(mutex_);
    if (!monitors) return std::unexpected(monitors.error());
    return *monitors;
  }
  // What monitor_count() answers next; tests change it while a watcher runs.
  void set_monitors(std::expected<int, std::string> value) {
    std::lock_guard lock(mutex_);
    monitors = std::move(value);
  }
  int prints = 0;
  bool fullscreen = false;

 private:
  std::string label_;
  std::mutex mutex_;
  std::expected<int, std::string> monitors = 1;
};

// A panel or a separate window's view, as FakeApp keeps it.
struct FakeView {
  bool window = false;  // a separate window's view, not a panel
  std::string parent;   // panels: the window they lie over
  platform::PanelSpec panel;
  platform::WindowSpec window_spec;
  platform::Rect logical;  // position and size as last set
  bool visible = true;
  std::string uri;
  std::vector<std::string> cookies;  // names cookie_names() answers
};

class FakeApp : public platform::App {
 public:
  explicit FakeApp(std::filesystem::path data_dir = {}) : data_dir_(std::move(data_dir)), runtime_(4, 8) {
    windows_.emplace("main", std::make_unique<FakeWindow>("main"));
  }

  std::expected<std::filesystem::path, std::string> app_data_dir() const override { return data_dir_; }

  std::expected<void, std::string> emit(std::string_view event, const Json& payload) override {
    if (!platform::valid_event_name(event)) return std::unexpected(std::string("invalid event name"));
    std::lock_guard lock(mutex_);
    events.push_back({std::string(event), payload});
    changed_.notify_all();
    return {};
  }

  std::expected<std::uint64_t, std::string> listen(std::string_view, std::string_view) override { return ++next_id_; }
  void unlisten(std::string_view, std::uint64_t) override {}

  platform::Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }

  std::expected<void, std::string> open_url(std::string_view url) override {
    std::lock_guard lock(mutex_);
    opened.emplace_back(url);
    return {};
  }

  bool owns_foreground() override { return foreground.load(); }

  // Views: every operation is recorded in `view_calls` as "<operation> <label>[ <arguments>]";
  // `fail` maps an operation name to the error it answers instead (the operation then does nothing).
  bool has_view(std::string_view label) override;
  std::expected<void, std::string> add_panel(std::string_view window_label, platform::PanelSpec spec) override;
  std::expected<void, std::string> move_view(std::string_view label, double x, double y) override;
  std::expected<void, std::string> resize_view(std::string_view label, double width, double height) override;
  std::expected<platform::Rect, std::string> view_bounds(std::string_view label) override;
  std::expected<double, std::string> view_scale(std::string_view label) override;
  std::expected<void, std::string> set_view_visible(std::string_view label, bool visible) override;
  std::expected<void, std::string> load_view(std::string_view label, std::string_view url) override;
  // Answers at once, unless `hold_evaluations` is set: then the answer waits for release_evaluations()
  // (as a page held in a dialog keeps it).
  void evaluate(std::string_view label, std::string_view script, Evaluated done) override;
  void clear_site_data(std::string_view label, Evaluated done) override;
  bool app_view(std::string_view label) override { return label == "main"; }
  std::expected<std::string, std::string> view_uri(std::string_view label) override;
  std::expected<void, std::string> close_view(std::string_view label) override;
  std::expected<std::vector<std::string>, std::string> cookie_names(std::string_view label,
                                                                    std::string_view url) override;
  bool has_window(std::string_view label) override;
  std::expected<void, std::string> open_window(platform::WindowSpec spec) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;

  // Test side: a copy of a view (nullopt when none), a view added as if another caller had made it,
  // and the recorded calls and scripts.
  std::optional<FakeView> view(const std::string& label);
  void put_view(const std::string& label, FakeView view);
  std::vector<std::string> calls();
  void clear_calls();
  std::vector<std::string> scripts(const std::string& label);
  // Fires the panel's handlers as the engine would, on the calling thread.
  void fire_load(const std::string& label, platform::LoadEvent event, const std::string& uri);
  void fire_new_window(const std::string& label, const std::string& uri);
  void fail(const std::string& operation, std::string error);
  std::atomic<bool> hold_evaluations = false;
  // Answers every held evaluation with `outcome`; answers how many there were.
  std::size_t release_evaluations(std::expected<void, std::string> outcome = {});
  // Runs once, instead of the add, on the first add_panel (to make a view appear meanwhile).
  std::function<void()> on_add;
  double scale = 1.0;

  platform::StateRegistry& state() override { return state_; }
  platform::Runtime& runtime() override { return runtime_; }

  struct Event {
    std::string name;
    Json payload;
  };
  // Waits until done(events) holds or `limit` passes; answers whether it held.
  template <class Done>
  bool wait_events(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return done(events); });
  }
  std::vector<Event> events_snapshot() {
    std::lock_guard lock(mutex_);
    return events;
  }

  std::vector<Event> events;
  std::vector<std::string> opened;
  std::atomic<bool> foreground = true;

 private:
  std::filesystem::path data_dir_;
  std::map<std::string, std::unique_ptr<FakeWindow>> windows_;
  platform::StateRegistry state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t next_id_ = 0;
  std::mutex views_mutex_;
  std::map<std::string, FakeView> views_;
  std::map<std::string, std::string> failures_;
  std::map<std::string, std::vector<std::string>> scripts_;
  std::vector<std::string> view_calls_;
  std::vector<Evaluated> held_;
  std::expected<void, std::string> record(const std::string& operation, std::string_view label,
                                          const std::string& detail = {});
  platform::Runtime runtime_;  // last: its threads stop before the rest goes away
};

// Runs one command of `table` through a Dispatcher as the main window's page would, and waits for
// the answer.
Result call(platform::App& app, const std::vector<Command>& table, const std::string& name, Json args = Json::object());
// The same as a page of another web view would (a panel's page, say).
Result call_as(platform::App& app, const std::vector<Command>& table, const std::string& name, Json args,
               Caller caller);

}  // namespace quarn::testing
