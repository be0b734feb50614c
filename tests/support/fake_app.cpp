/*
 * Keeps panels and separate windows as plain records in a map by label, so that commands can be
 * tested with no real web view. An operation on a view takes views_mutex_, passes through
 * record(), which logs it and decides whether it fails, and then reads or changes the stored view.
 * The test side reads the log back, plants views and failures, and fires a panel's handlers.
 * Callbacks run with the mutex released, because it is not recursive and a callback may call into
 * the app again. call() and call_as() drive a command table against such an app.
 */
#include "support/fake_app.h"

#include <format>
#include <future>
#include <utility>

namespace quarn::testing {

namespace {
std::string num(double v) { return std::format("{}", v); }
}  // namespace

// The caller must hold views_mutex_. The call is logged before the checks, so failed calls show up
// in calls() too, and a planted failure wins over a missing view.
std::expected<void, std::string> FakeApp::record(const std::string& operation, std::string_view label,
                                                 const std::string& detail) {
  // Moving view "left" to 10, 20.5 is logged as "move_view left 10 20.5"; an empty detail leaves
  // no trailing space.
  view_calls_.push_back(operation + " " + std::string(label) + (detail.empty() ? "" : " " + detail));
  auto failure = failures_.find(operation);
  if (failure != failures_.end()) return std::unexpected(failure->second);
  // These two create the view, so its absence is no error for them. The other operations rely on
  // this check for their views_.at() not to throw.
  if (operation != "add_panel" && operation != "open_window" && !views_.contains(std::string(label)))
    return std::unexpected("no web view labelled " + std::string(label));
  return {};
}

bool FakeApp::has_view(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  return views_.contains(std::string(label));
}

std::expected<void, std::string> FakeApp::add_panel(std::string_view window_label, platform::PanelSpec spec) {
  std::function<void()> hook;
  {
    std::lock_guard lock(views_mutex_);
    // Emptying on_add while taking it makes the hook fire once; an add_panel made from inside the
    // hook takes the ordinary path.
    hook = std::exchange(on_add, nullptr);
  }
  if (hook) {
    // Runs unlocked so that the hook can use put_view(). This path skips record(), so the attempt
    // is not in calls().
    hook();
    std::lock_guard lock(views_mutex_);
    return std::unexpected(std::string("a web view labelled ") + spec.label + " exists already");
  }
  std::lock_guard lock(views_mutex_);
  if (auto r = record("add_panel", spec.label, std::string(window_label)); !r) return r;
  if (views_.contains(spec.label))
    return std::unexpected(std::string("a web view labelled ") + spec.label + " exists already");
  FakeView view;
  view.parent = std::string(window_label);
  view.logical = spec.bounds;
  view.uri = spec.url;
  view.panel = std::move(spec);
  // The key is copied before the view is moved from, because a pair builds its first member ahead
  // of its second.
  views_.emplace(view.panel.label, std::move(view));
  return {};
}

std::expected<void, std::string> FakeApp::move_view(std::string_view label, double x, double y) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("move_view", label, num(x) + " " + num(y)); !r) return r;
  auto& v = views_.at(std::string(label));
  v.logical.x = x;
  v.logical.y = y;
  return {};
}

std::expected<void, std::string> FakeApp::resize_view(std::string_view label, double width, double height) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("resize_view", label, num(width) + " " + num(height)); !r) return r;
  auto& v = views_.at(std::string(label));
  v.logical.width = width;
  v.logical.height = height;
  return {};
}

std::expected<platform::Rect, std::string> FakeApp::view_bounds(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("view_bounds", label); !r) return std::unexpected(r.error());
  const auto& l = views_.at(std::string(label)).logical;
  // With scale 2, a view set to x 10 and width 300 is reported at 20 and 600; the stored rectangle
  // stays logical.
  return platform::Rect{l.x * scale, l.y * scale, l.width * scale, l.height * scale};
}

std::expected<double, std::string> FakeApp::view_scale(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("view_scale", label); !r) return std::unexpected(r.error());
  return scale;
}

std::expected<void, std::string> FakeApp::set_view_visible(std::string_view label, bool visible) {
  std::lock_guard lock(views_mutex_);
  // The log and fail() know this operation as "show" or "hide", not by the method's name.
  if (auto r = record(visible ? "show" : "hide", label); !r) return r;
  views_.at(std::string(label)).visible = visible;
  return {};
}

std::expected<void, std::string> FakeApp::load_view(std::string_view label, std::string_view url) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("load_view", label, std::string(url)); !r) return r;
  views_.at(std::string(label)).uri = std::string(url);
  return {};
}

void FakeApp::evaluate(std::string_view label, std::string_view script, Evaluated done) {
  std::expected<void, std::string> outcome;
  {
    std::lock_guard lock(views_mutex_);
    outcome = record("evaluate", label);
    if (outcome) scripts_[std::string(label)].emplace_back(script);
    // Only a successful evaluation is held; a failure is answered at once even while
    // hold_evaluations is set.
    if (outcome && hold_evaluations) {
      held_.push_back(std::move(done));
      return;
    }
  }
  done(std::move(outcome));
}

void FakeApp::clear_site_data(std::string_view label, Evaluated done) {
  std::expected<void, std::string> outcome;
  {
    std::lock_guard lock(views_mutex_);
    outcome = record("clear_site_data", label);
  }
  done(std::move(outcome));
}

std::size_t FakeApp::release_evaluations(std::expected<void, std::string> outcome) {
  std::vector<Evaluated> held;
  {
    std::lock_guard lock(views_mutex_);
    // Taking the whole list first means that an evaluation started by one of these callbacks, and
    // held again, waits for the next release.
    held.swap(held_);
  }
  for (auto& done : held) done(outcome);
  return held.size();
}

std::expected<std::string, std::string> FakeApp::view_uri(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("view_uri", label); !r) return std::unexpected(r.error());
  return views_.at(std::string(label)).uri;
}

std::expected<void, std::string> FakeApp::close_view(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("close_view", label); !r) return r;
  views_.erase(std::string(label));
  return {};
}

std::expected<std::vector<std::string>, std::string> FakeApp::cookie_names(std::string_view label,
                                                                           std::string_view url) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("cookie_names", label, std::string(url)); !r) return std::unexpected(r.error());
  return views_.at(std::string(label)).cookies;
}

bool FakeApp::has_window(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  auto it = views_.find(std::string(label));
  // The "main" window is kept in windows_, not in views_, so this is false for it unless a test
  // puts such a view.
  return it != views_.end() && it->second.window;
}

std::expected<void, std::string> FakeApp::open_window(platform::WindowSpec spec) {
  std::lock_guard lock(views_mutex_);
  if (auto r = record("open_window", spec.label, spec.url); !r) return r;
  if (views_.contains(spec.label))
    return std::unexpected(std::string("a web view labelled ") + spec.label + " exists already");
  FakeView view;
  view.window = true;
  view.uri = spec.url;
  view.logical = {0, 0, double(spec.width), double(spec.height)};
  view.window_spec = std::move(spec);
  views_.emplace(view.window_spec.label, std::move(view));
  return {};
}

std::expected<void, std::string> FakeApp::focus_window(std::string_view label) {
  std::lock_guard lock(views_mutex_);
  return record("focus_window", label);
}

std::optional<FakeView> FakeApp::view(const std::string& label) {
  std::lock_guard lock(views_mutex_);
  auto it = views_.find(label);
  if (it == views_.end()) return std::nullopt;
  return it->second;
}

void FakeApp::put_view(const std::string& label, FakeView view) {
  std::lock_guard lock(views_mutex_);
  if (!view.window && view.panel.label.empty()) view.panel.label = label;
  views_[label] = std::move(view);
}

std::vector<std::string> FakeApp::calls() {
  std::lock_guard lock(views_mutex_);
  return view_calls_;
}

void FakeApp::clear_calls() {
  std::lock_guard lock(views_mutex_);
  view_calls_.clear();
}

std::vector<std::string> FakeApp::scripts(const std::string& label) {
  std::lock_guard lock(views_mutex_);
  // A label without scripts yields an empty list. Scripts stay readable after close_view(), which
  // does not touch them.
  return scripts_[label];
}

void FakeApp::fire_load(const std::string& label, platform::LoadEvent event, const std::string& uri) {
  std::function<void(platform::LoadEvent, const std::string&)> handler;
  {
    std::lock_guard lock(views_mutex_);
    // at() throws std::out_of_range for an unknown label. The handler is copied so that it
    // outlives its view if it closes it.
    handler = views_.at(label).panel.on_load;
  }
  if (handler) handler(event, uri);
}

void FakeApp::fire_new_window(const std::string& label, const std::string& uri) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(views_mutex_);
    handler = views_.at(label).panel.on_new_window;
  }
  if (handler) handler(uri);
}

// A planted failure is not used up by the first call: it lasts until an empty error clears it.
void FakeApp::fail(const std::string& operation, std::string error) {
  std::lock_guard lock(views_mutex_);
  if (error.empty())
    failures_.erase(operation);
  else
    failures_[operation] = std::move(error);
}

Result call(platform::App& app, const std::vector<Command>& table, const std::string& name, Json args) {
  return call_as(app, table, name, std::move(args), Caller{"main", "main", "quarn://localhost", true});
}

Result call_as(platform::App& app, const std::vector<Command>& table, const std::string& name, Json args,
               Caller caller) {
  Dispatcher dispatcher(table, app);
  // get() below waits without a time limit, so a command that never answers hangs the test; a
  // second answer would make set_value() throw.
  std::promise<Result> answer;
  auto future = answer.get_future();
  Call c{name, Payload{false, std::move(args), {}}, std::move(caller),
         [&answer](Result r) { answer.set_value(std::move(r)); }};
  if (!dispatcher.handle(c)) return std::unexpected(Dispatcher::not_found_text(name));
  return future.get();
}

}  // namespace quarn::testing
