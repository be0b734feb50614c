/*
 * Drives the panel and window commands against a fake app that holds views, logs the native calls
 * and lets a test fire page events. A test puts views in place, runs a command by name, then reads
 * the view, the call log or the emitted events. The state they share is PanelLoads, the labels
 * whose page has finished loading: a finished load on the web adds a label, while a forced
 * navigation, a new panel or a successful close takes it out. That set decides what embedding
 * answers as alreadyLoaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>

#include "sites/commands.h"
#include "support/fake_app.h"

namespace quarn::sites {
namespace {

using platform::LoadEvent;
using testing::FakeApp;
using testing::FakeView;

class Panels : public ::testing::Test {
 protected:
  // The commands look these two up in the app's state, so they must be in place before the first
  // run. Tests that make an app of their own add PanelLoads themselves.
  Panels() {
    app.state().manage(std::make_unique<LeetCodePending>());
    app.state().manage(std::make_unique<PanelLoads>());
  }
  Result run(const std::string& name, Json args) { return testing::call(app, table, name, std::move(args)); }
  Result embed(const std::string& label, Json extra = Json::object()) {
    Json args{{"label", label}, {"url", "https://judge.test/problem/1"}, {"x", 10}, {"y", 20}, {"width", 300},
              {"height", 200}};
    // Keys in extra are added to the default arguments or replace them, so a test names only what
    // differs.
    for (auto& [k, v] : extra.items()) args[k] = v;
    return run("embed_webview", args);
  }
  PanelLoads& loads() { return app.state().get<PanelLoads>(); }
  FakeView panel(const std::string& label, const std::string& uri = "https://judge.test/old") {
    FakeView v;
    v.parent = "main";
    v.panel.label = label;
    v.uri = uri;
    v.logical = {0, 0, 50, 50};
    return v;
  }
  FakeApp app;
  std::vector<Command> table = commands();
};

TEST_F(Panels, EmbedAdoptsOrCreatesAndAnswersWhetherThePageHadLoaded) {
  struct Case {
    const char* name;
    bool existing;
    bool listed;
    bool force;
    std::optional<bool> visible;
    bool adopted, already_loaded, shown, navigated, listed_after;
  };
  // The first four values set the scene and the last five are what must follow. A new panel obeys
  // visible and is shown when it is left out, while an adopted one is shown even with visible
  // false. In the forced row the label was listed, but navigating starts a new load, so it is
  // unlisted and alreadyLoaded is false. A stale entry without a view is dropped in the same way.
  const Case cases[] = {
      {"new, hidden until it loads", false, false, false, false, false, false, false, false, false},
      {"new, visible left out", false, false, false, std::nullopt, false, false, true, false, false},
      {"new over a stale entry", false, true, false, false, false, false, false, false, false},
      {"adopted before its load", true, false, false, false, true, false, true, false, false},
      {"adopted after its load, shown though visible false", true, true, false, false, true, true, true, false, true},
      {"adopted and forced", true, true, true, false, true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one label, so each needs an app without the view and the entry of the row
    // before.
    FakeApp fresh;
    fresh.state().manage(std::make_unique<PanelLoads>());
    if (c.existing) {
      FakeView v;
      v.panel.label = "cf-embed-a";
      v.uri = "https://judge.test/old";
      v.visible = false;
      fresh.put_view("cf-embed-a", v);
    }
    if (c.listed) fresh.state().get<PanelLoads>().add("cf-embed-a");
    // The scheme is in capitals on purpose: it must pass the http(s) check and reach the view in
    // lower case.
    Json args{{"label", "cf-embed-a"}, {"url", "HTTPS://judge.test/p?q=1"}, {"x", 10}, {"y", 20}, {"width", 300},
              {"height", 200},         {"forceNavigate", c.force}};
    // Left out and false are different cases, so the key is set only when the row has a value.
    if (c.visible) args["visible"] = *c.visible;
    auto answer = testing::call(fresh, table, "embed_webview", args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->dump(), Json({{"adopted", c.adopted}, {"alreadyLoaded", c.already_loaded}}).dump());
    auto view = fresh.view("cf-embed-a");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->visible, c.shown);
    EXPECT_EQ(view->logical.x, 10);
    EXPECT_EQ(view->logical.height, 200);
    // Both sides are truth values: the view is at the asked address exactly when it is new or was
    // forced. An adopted view that was not forced must still be at /old.
    EXPECT_EQ(view->uri == "https://judge.test/p?q=1", c.navigated || !c.existing);
    EXPECT_EQ(fresh.state().get<PanelLoads>().contains("cf-embed-a"), c.listed_after);
  }
}

TEST_F(Panels, ANewPanelGetsItsScriptsHandlersAndUserAgent) {
  ASSERT_TRUE(embed("cf-embed-a", {{"dark", true}}));
  auto view = app.view("cf-embed-a");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->parent, "main");
  EXPECT_EQ(view->panel.user_agent.size(), 101u);
  // Three is the count while QUARN_EMBED_NET_DEBUG is off; the probe would make it four. The theme
  // script comes first, and dark reaches it as INITIAL.
  ASSERT_EQ(view->panel.init_scripts.size(), 3u);
  EXPECT_NE(view->panel.init_scripts[0].find("var INITIAL = true"), std::string::npos);
  EXPECT_NE(view->panel.init_scripts[0].find("html[data-quarn-dark]"), std::string::npos);
}

TEST_F(Panels, AFailedAddAdoptsTheViewAnotherCallMadeOrAnswersTheShellsError) {
  // Puts a view under the same label in the middle of the add, after the command has already found
  // none. This stands for two calls racing to make one panel, and the loser must adopt what the
  // winner made.
  app.on_add = [this] { app.put_view("cf-embed-a", panel("cf-embed-a")); };
  auto adopted = embed("cf-embed-a");
  ASSERT_TRUE(adopted) << adopted.error();
  EXPECT_TRUE((*adopted)["adopted"]);

  // The hook can only make cf-embed-a, so no view exists under cf-embed-b to fall back on and the
  // add's own error is answered.
  app.fail("add_panel", "the window is gone");
  auto failed = embed("cf-embed-b");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the window is gone");
}

TEST_F(Panels, APoisonedSetReadsAsNotLoaded) {
  app.put_view("cf-embed-a", panel("cf-embed-a"));
  loads().add("cf-embed-a");
  // The label was listed just before, so a false answer below can come only from the poisoning.
  // The command still succeeds, as a page wrongly taken for not loaded is no reason to refuse the
  // panel.
  loads().poison();
  auto answer = embed("cf-embed-a");
  ASSERT_TRUE(answer);
  EXPECT_FALSE((*answer)["alreadyLoaded"]);
}

TEST_F(Panels, OnlyHttpAddressesAreEmbeddedAndARefusedOneTouchesNothing) {
  for (const char* url : {"ftp://judge.test/x", "file:///etc/passwd", "javascript:alert(1)"}) {
    SCOPED_TRACE(url);
    app.clear_calls();
    auto r = run("embed_webview", {{"label", "x"}, {"url", url}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "only http(s) URLs can be embedded");
    auto n = run("navigate_webview", {{"label", "x"}, {"url", url}});
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), "only http(s) URLs can be embedded");
    // The address is checked before the label is looked up. Otherwise navigating the missing label
    // x would answer null instead of an error.
    EXPECT_TRUE(app.calls().empty());
  }
  // The scheme is fine here, but the space in the host makes the address unparsable. The wording
  // is the parser's, so only its presence is checked.
  auto bad = run("embed_webview",
                 {{"label", "x"}, {"url", "https://exa mple.test/"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
}

TEST_F(Panels, BoundsInsideTheDeadBandCauseNoNativeCall) {
  struct Case {
    double scale;
    platform::Rect current;  // logical
    platform::Rect asked;
    std::vector<std::string> calls;
  };
  // Position and size are judged apart, so a row may move without resizing. At scale 1, 100 to
  // 100.4 is ignored and 100 to 101 moves. At scale 2, 100.5 is physical 201 and 100 is physical
  // 200: one physical pixel but only half a logical one, so nothing is called. The logged numbers
  // are logical ones.
  const Case cases[] = {
      {1, {100, 50, 300, 200}, {100.4, 50.4, 300.4, 199.6}, {}},
      {1, {100, 50, 300, 200}, {101, 50, 300, 200}, {"move_view p 101 50"}},
      {1, {100, 50, 300, 200}, {100, 50, 300, 201}, {"resize_view p 300 201"}},
      {2, {100.5, 50, 300, 200}, {100, 50, 300, 200}, {}},  // physical (201, 100)
      {2, {100, 50, 300, 200}, {101, 51, 302, 200}, {"move_view p 101 51", "resize_view p 302 200"}},
  };
  for (const Case& c : cases) {
    FakeApp fresh;
    fresh.state().manage(std::make_unique<PanelLoads>());
    fresh.scale = c.scale;
    FakeView v = panel("p");
    v.logical = c.current;
    fresh.put_view("p", v);
    auto r = testing::call(
        fresh, table, "update_webview_bounds",
        {{"label", "p"}, {"x", c.asked.x}, {"y", c.asked.y}, {"width", c.asked.width}, {"height", c.asked.height}});
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> moves;
    // Looking up the view and its scale may be logged too, so only moves and resizes are compared.
    for (const auto& call : fresh.calls())
      if (call.starts_with("move_view") || call.starts_with("resize_view")) moves.push_back(call);
    EXPECT_EQ(moves, c.calls);
  }
}

TEST_F(Panels, CommandsOnAMissingLabelAnswerNullAndCloseStillDropsTheEntry) {
  // An entry with no view behind it, as when a panel has gone without being closed by the command.
  loads().add("gone");
  // A missing panel is no error for these commands: a page may still send a call for a panel that
  // has just closed. Closing must go on to drop the entry even though there is nothing to close.
  const std::vector<std::pair<std::string, Json>> asks{
      {"update_webview_bounds", {{"label", "gone"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
      {"set_webview_visible", {{"label", "gone"}, {"visible", true}}},
      {"set_webview_theme", {{"label", "gone"}, {"dark", true}}},
      {"navigate_webview", {{"label", "gone"}, {"url", "https://a.test/"}}},
      {"reset_embed_site_data", {{"label", "gone"}}},
      {"close_webview", {{"label", "gone"}}},
  };
  for (const auto& [name, args] : asks) {
    auto r = run(name, args);
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_TRUE(r->is_null()) << name;
  }
  EXPECT_FALSE(loads().contains("gone"));
}

TEST_F(Panels, CloseHidesThenClosesAndAFailedCloseKeepsTheEntry) {
  app.put_view("p", panel("p"));
  loads().add("p");
  app.fail("close_view", "the view would not go");
  auto failed = run("close_webview", {{"label", "p"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the view would not go");
  // The view is still there after the failure, so its entry must stay or a later embed would take
  // the page for not loaded.
  EXPECT_TRUE(loads().contains("p"));

  app.fail("close_view", "");
  app.clear_calls();
  ASSERT_TRUE(run("close_webview", {{"label", "p"}}));
  EXPECT_FALSE(app.view("p"));
  EXPECT_FALSE(loads().contains("p"));
  // One copy of the log serves both searches, since iterators can be compared only within the same
  // vector.
  const auto calls = app.calls();
  const auto hide = std::find(calls.begin(), calls.end(), "hide p");
  const auto close = std::find(calls.begin(), calls.end(), "close_view p");
  EXPECT_TRUE(hide != calls.end() && close != calls.end() && hide < close);
}

TEST_F(Panels, OnlyAFinishedLoadListsThePanelAndTellsThePages) {
  ASSERT_TRUE(embed("cf-embed-a"));
  app.fire_load("cf-embed-a", LoadEvent::started, "https://judge.test/problem/1");
  app.fire_load("cf-embed-a", LoadEvent::committed, "https://judge.test/problem/1");
  EXPECT_FALSE(loads().contains("cf-embed-a"));
  EXPECT_TRUE(app.events_snapshot().empty());
  // The address differs from the one that started, so the payload below shows that the finished
  // event's own address is reported.
  app.fire_load("cf-embed-a", LoadEvent::finished, "https://judge.test/problem/2");
  EXPECT_TRUE(loads().contains("cf-embed-a"));
  const auto events = app.events_snapshot();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "cf-panel-loaded");
  EXPECT_EQ(events[0].payload.dump(), R"({"label":"cf-embed-a","url":"https://judge.test/problem/2"})");
}

TEST_F(Panels, EachPopUpBecomesAWindowOfItsOwnNumber) {
  ASSERT_TRUE(embed("a"));
  ASSERT_TRUE(embed("b"));
  // The call takes a number itself, and the count is not tied to this test's app. If it gives 7,
  // the pop-ups must become embed-popup-8 and embed-popup-9.
  const auto first = next_popup() + 1;
  app.fire_new_window("a", "https://judge.test/x");
  app.fire_new_window("b", "https://judge.test/y");
  const std::string one = "embed-popup-" + std::to_string(first), two = "embed-popup-" + std::to_string(first + 1);
  // The windows may be made after fire_new_window has returned, so this waits for both, for up to
  // two seconds.
  for (int i = 0; i < 200 && !(app.view(one) && app.view(two)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto x = app.view(one), y = app.view(two);
  ASSERT_TRUE(x && y);
  EXPECT_EQ(x->window_spec.url, "https://judge.test/x");
  EXPECT_EQ(x->window_spec.title, "https://judge.test/x");
  EXPECT_EQ(y->window_spec.url, "https://judge.test/y");
}

TEST_F(Panels, ASeparateWindowOpensOnceAndIsOnlyFocusedAfter) {
  ::unsetenv("QUARN_EMBED_NET_DEBUG");
  ASSERT_TRUE(run("open_external_window", {{"label", "cf-x"}, {"url", "https://judge.test/1"}, {"title", "One"}}));
  // The label is taken by now, so the new address and title are ignored and the first window keeps
  // its own.
  ASSERT_TRUE(run("open_external_window", {{"label", "cf-x"}, {"url", "https://judge.test/2"}, {"title", "Two"}}));
  auto view = app.view("cf-x");
  ASSERT_TRUE(view);
  EXPECT_EQ(view->window_spec.title, "One");
  EXPECT_EQ(view->uri, "https://judge.test/1");
  EXPECT_EQ(view->window_spec.width, 1100);
  EXPECT_EQ(view->window_spec.height, 800);
  EXPECT_TRUE(view->window_spec.init_scripts.empty());
  const auto calls = app.calls();
  // Exactly one: the second call focuses the window, the first only opens it.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "focus_window cf-x"), 1);

  for (const char* url : {"ftp://a.test/x", "file:///etc/passwd"}) {
    auto r = run("open_external_window", {{"label", "w2"}, {"url", url}, {"title", "t"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "only http(s) URLs can be opened");
  }
  EXPECT_FALSE(app.view("w2"));
}

TEST_F(Panels, TheProbeJoinsOnlyWhenTheSwitchIsExactlyOne) {
  // The value is compared as text, so "true" does not switch the probe on.
  for (const auto& [value, probed] : std::vector<std::pair<const char*, bool>>{{"true", false}, {"1", true}}) {
    ::setenv("QUARN_EMBED_NET_DEBUG", value, 1);
    // The value is part of the label so that the second pass opens a new window. With the same
    // label it would only focus the first, which has no probe.
    const std::string label = std::string("probe-") + value;
    ASSERT_TRUE(run("open_external_window", {{"label", label}, {"url", "https://judge.test/"}, {"title", "t"}}));
    ASSERT_TRUE(embed(label + "-panel"));
    EXPECT_EQ(app.view(label)->window_spec.init_scripts.size(), probed ? 1u : 0u) << value;
    EXPECT_EQ(app.view(label + "-panel")->panel.init_scripts.size(), probed ? 4u : 3u) << value;
  }
  ::unsetenv("QUARN_EMBED_NET_DEBUG");
}

TEST_F(Panels, TheAppsOwnViewIsNoPanelForAnyCommand) {
  // Unlike a missing label, which answers null or makes a new panel, this one is an error for each
  // command, given before the app is called at all.
  const std::vector<std::pair<std::string, Json>> asks{
      {"embed_webview",
       {{"label", "main"}, {"url", "https://a.test/"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
      {"update_webview_bounds", {{"label", "main"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}},
      {"set_webview_visible", {{"label", "main"}, {"visible", false}}},
      {"set_webview_theme", {{"label", "main"}, {"dark", true}}},
      {"navigate_webview", {{"label", "main"}, {"url", "https://a.test/"}}},
      {"reset_embed_site_data", {{"label", "main"}}},
      {"close_webview", {{"label", "main"}}},
  };
  for (const auto& [name, args] : asks) {
    SCOPED_TRACE(name);
    app.clear_calls();
    auto r = run(name, args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the web view labelled main is not a panel");
    EXPECT_TRUE(app.calls().empty());
  }
}

TEST_F(Panels, BoundsThatNoPlaceholderHasAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  app.put_view("p", panel("p"));
  struct Case {
    const char* name;
    double x, y, width, height;
    const char* error;
  } cases[] = {
      {"negative width", 0, 0, -1, 10, "a panel's width and height cannot be negative"},
      {"negative height", 0, 0, 10, -5, "a panel's width and height cannot be negative"},
      {"infinite width", 0, 0, inf, 10, "panel bounds must be finite numbers"},
      {"infinite y", 0, -inf, 10, 10, "panel bounds must be finite numbers"},
      {"not a number", std::nan(""), 0, 10, 10, "panel bounds must be finite numbers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app.clear_calls();
    const Json box{{"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}};
    // With p the view exists and with new it does not, and both must give the same error. This
    // pins the bounds check before the lookup, as an update of a missing label would otherwise
    // answer null and an embed would make a panel.
    for (const std::string label : {"p", "new"}) {
      Json embed_args = box;
      embed_args["label"] = label;
      embed_args["url"] = "https://a.test/";
      auto e = run("embed_webview", embed_args);
      ASSERT_FALSE(e) << label;
      EXPECT_EQ(e.error(), c.error);
      Json update_args = box;
      update_args["label"] = label;
      auto u = run("update_webview_bounds", update_args);
      ASSERT_FALSE(u) << label;
      EXPECT_EQ(u.error(), c.error);
    }
    EXPECT_TRUE(app.calls().empty());
    EXPECT_FALSE(app.view("new"));
  }
}

// Eight pages held in a dialog answer nothing; their theme calls wait for them without holding the
// task threads (four here), so another command still answers at once.
TEST_F(Panels, ThemeCallsWaitForTheirPageWithoutHoldingATaskThread) {
  // Must be set before the theme calls start, or their scripts would be answered at once and
  // nothing would wait.
  app.hold_evaluations = true;
  std::vector<std::future<Result>> themes;
  for (int i = 0; i < 8; ++i) {
    const std::string label = "stuck-" + std::to_string(i);
    app.put_view(label, panel(label));
    // The async policy gives each call a thread of its own at once. The label is captured by value
    // because it ends with this turn of the loop.
    themes.push_back(std::async(std::launch::async, [this, label] {
      return run("set_webview_theme", {{"label", label}, {"dark", true}});
    }));
  }
  // Waits up to two seconds until all eight scripts have been handed to their pages. Measuring
  // earlier could time the other command before the task threads had anything to be held by.
  for (int i = 0; i < 400; ++i) {
    const auto calls = app.calls();
    if (std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("evaluate"); }) == 8)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto before = std::chrono::steady_clock::now();
  auto other = std::async(std::launch::async, [this] {
    // No view has this label, so the command needs no page and its time shows only whether a task
    // thread was free.
    return run("update_webview_bounds", {{"label", "none"}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  // A wait of zero only asks for the state: all eight must still be pending, or the quick answer
  // above would prove nothing.
  for (auto& t : themes) EXPECT_EQ(t.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  // The count shows that each call had its own script held. The one error given here ends all
  // eight.
  EXPECT_EQ(app.release_evaluations(std::unexpected(std::string("the script did not finish"))), 8u);
  for (auto& t : themes) {
    auto r = t.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the script did not finish");
  }
}

TEST_F(Panels, ResetClearsTheSitesStoredDataBeforeThePageScript) {
  app.put_view("p", panel("p"));
  ASSERT_TRUE(run("reset_embed_site_data", {{"label", "p"}}));
  const auto calls = app.calls();
  // Both places are looked up in the same log, so comparing them gives the order of the two calls.
  const auto cleared = std::find(calls.begin(), calls.end(), "clear_site_data p");
  const auto script = std::find(calls.begin(), calls.end(), "evaluate p");
  EXPECT_TRUE(cleared != calls.end() && script != calls.end() && cleared < script);

  app.fail("clear_site_data", "the data store is gone");
  // Empties the call log but not the scripts kept for the view. The count of one below therefore
  // shows that a failed clearing stops the reset before its page script.
  app.clear_calls();
  auto failed = run("reset_embed_site_data", {{"label", "p"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the data store is gone");
  EXPECT_TRUE(app.scripts("p").size() == 1u);  // the first reset's script only
}

TEST_F(Panels, ALoadThatEndsOffTheWebIsNotReported) {
  ASSERT_TRUE(embed("cf-embed-a"));
  // These are finished loads, which would be listed and reported for an http(s) page. The app's
  // own schemes, the blank page and an empty address must do neither.
  for (const char* uri : {"quarn://localhost/index.html", "notes://localhost/a.png", "about:blank", ""})
    app.fire_load("cf-embed-a", LoadEvent::finished, uri);
  EXPECT_FALSE(loads().contains("cf-embed-a"));
  EXPECT_TRUE(app.events_snapshot().empty());
}

}  // namespace
}  // namespace quarn::sites
