/*
 * Shows outside pages as labelled child views over the app's window, or in separate windows.
 * embed_webview checks its arguments, then either reuses the view with that label through adopt or
 * makes one from panel_spec. The PanelLoads set is shared: the load handler adds a label,
 * embedding reads it, and forced navigation or closing removes it. Commands that change an
 * existing panel answer null when its view is gone. Handlers and timers hold the app and
 * PanelLoads by reference, so both must outlive them.
 */
#include "sites/panels.h"

#include <curl/curl.h>

#include <asio/steady_timer.hpp>
#include <cctype>
#include <chrono>
#include <cmath>
#include <memory>

#include "platform/outside_views.h"
#include "sites/scripts.h"

namespace quarn::sites {

namespace {

constexpr const char* kLoadedEvent = "cf-panel-loaded";
constexpr auto kClosePause = std::chrono::milliseconds(150);

// Turns a shell result without a value into a command result: success becomes JSON null, and an
// error keeps its text.
Result unwrap(std::expected<void, std::string> r) {
  if (!r) return std::unexpected(r.error());
  return Json(nullptr);
}

// The view of the app's own pages is no panel: every command for outside pages refuses it, with
// the shell's words for a view that is not a panel.
std::optional<std::string> refused_label(platform::App& app, const std::string& label) {
  if (app.app_view(label)) return "the web view labelled " + label + " is not a panel";
  return std::nullopt;
}

// Bounds are the page's measurements of its placeholder: finite, and a size is never negative (a
// position is, for a placeholder scrolled partly out of view).
std::optional<std::string> refused_bounds(const platform::Rect& r) {
  // This has to come before the sign test: NaN compares false with everything, so a NaN width
  // would pass "width < 0".
  for (double v : {r.x, r.y, r.width, r.height})
    if (!std::isfinite(v)) return std::string("panel bounds must be finite numbers");
  if (r.width < 0 || r.height < 0) return std::string("a panel's width and height cannot be negative");
  return std::nullopt;
}

std::string part(CURLU* handle, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(handle, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string out(text);
  // The text was allocated by libcurl and must be released with its own function, after the copy
  // is made.
  curl_free(text);
  return out;
}

}  // namespace

bool PanelLoads::contains(const std::string& label) {
  auto held = labels_.lock();
  return held && (*held)->contains(label);
}

void PanelLoads::add(const std::string& label) {
  // When the set cannot be locked the change is dropped silently. As contains then answers false,
  // a panel counts as not loaded rather than the command failing.
  if (auto held = labels_.lock()) (*held)->insert(label);
}

void PanelLoads::remove(const std::string& label) {
  if (auto held = labels_.lock()) (*held)->erase(label);
}

void PanelLoads::poison() {
  try {
    auto held = labels_.lock();
    // Thrown while held is still in scope, so the lock is released by unwinding, as it would be
    // for a holder that failed.
    throw std::runtime_error("poison");
  } catch (const std::runtime_error&) {
  }
}

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return std::unexpected(std::string(curl_url_strerror(CURLUE_OUT_OF_MEMORY)));
  const std::string input(text);
  // Any scheme parses, so an ftp: or file: address is refused by the scheme rule, with its own text.
  const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    // Some addresses of other schemes (file:///…) do not parse; the scheme rule still names them.
    const auto colon = input.find(':');
    std::string scheme;
    // Without a colon the scheme stays empty, and the parser's own error is returned.
    for (char c : input.substr(0, colon == std::string::npos ? 0 : colon))
      scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A malformed http or https address keeps the parser's message, and so does a prefix with
    // characters no scheme may have, such as the space in "a b:c".
    const bool other = !scheme.empty() && scheme != "http" && scheme != "https" &&
                       scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") == std::string::npos;
    if (other) return ParsedUrl{scheme, {}, {}, input};
    return std::unexpected(std::string(curl_url_strerror(rc)));
  }
  ParsedUrl out;
  out.scheme = part(handle.get(), CURLUPART_SCHEME);
  out.host = part(handle.get(), CURLUPART_HOST);
  out.port = part(handle.get(), CURLUPART_PORT);
  out.text = part(handle.get(), CURLUPART_URL);
  return out;
}

std::expected<std::string, std::string> parse_http_url(std::string_view text) {
  auto parsed = parse_url(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return std::unexpected(std::string("only http(s) URLs can be embedded"));
  return parsed->text;
}

std::uint64_t next_popup() {
  static std::atomic<std::uint64_t> counter{0};
  // fetch_add returns the value before the addition, so the first popup is number 0 and concurrent
  // callers get different numbers.
  return counter.fetch_add(1);
}

std::expected<void, std::string> open_external_window(platform::App& app, const std::string& label,
                                                      const std::string& url, const std::string& title) {
  // An open window is only focused: its address stays as it is, and the new url is not even
  // parsed.
  if (app.has_window(label)) return app.focus_window(label);
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  if (parsed->scheme != "http" && parsed->scheme != "https")
    return std::unexpected(std::string("only http(s) URLs can be opened"));
  platform::WindowSpec spec;
  spec.label = label;
  spec.url = parsed->text;
  spec.title = title;
  if (net_debug_enabled()) spec.init_scripts.push_back(login_probe_script());
  return app.open_window(std::move(spec));
}

namespace {

Json outcome(bool adopted, bool already_loaded) {
  return Json{{"adopted", adopted}, {"alreadyLoaded", already_loaded}};
}

// The checked request of one embed call, passed to both adopt and panel_spec; url is already in
// serialised form.
struct Placement {
  std::string label;
  std::string url;
  platform::Rect bounds;
  bool dark = false;
  bool force = false;
};

// Reuses an existing view for a new embed. It is moved and resized before being shown, so it does
// not appear at its old place. The first failing step ends the call, and the steps already done
// are not undone.
Result adopt(platform::App& app, PanelLoads& loads, const Placement& p, bool already_loaded) {
  if (auto r = app.move_view(p.label, p.bounds.x, p.bounds.y); !r) return std::unexpected(r.error());
  if (auto r = app.resize_view(p.label, p.bounds.width, p.bounds.height); !r) return std::unexpected(r.error());
  if (auto r = app.set_view_visible(p.label, true); !r) return std::unexpected(r.error());
  if (p.force) {
    // Removed before the load starts; removing it afterwards could erase the mark set by the new
    // page's finished event.
    loads.remove(p.label);
    if (auto r = app.load_view(p.label, p.url); !r) return std::unexpected(r.error());
  }
  // Not waited for: a page held in a dialog must not hold the embed.
  app.evaluate(p.label, cf_theme_apply_eval(p.dark), [](std::expected<void, std::string>) {});
  // A forced load makes the earlier page irrelevant: with already_loaded true and force true the
  // page is told false, and the new load announces itself by the loaded event.
  return outcome(true, already_loaded && !p.force);
}

platform::PanelSpec panel_spec(platform::App& app, PanelLoads& loads, const Placement& p) {
  platform::PanelSpec spec;
  spec.label = p.label;
  spec.url = p.url;
  spec.bounds = p.bounds;
  // The label is copied because p belongs to the embed call, which returns long before later loads
  // finish.
  spec.on_load = [&app, &loads, label = p.label](platform::LoadEvent event, const std::string& uri) {
    // The shell keeps panels on the web; a load that still ends elsewhere is not this panel's page.
    if (event != platform::LoadEvent::finished || !platform::web_address(uri)) return;
    loads.add(label);
    (void)app.emit(kLoadedEvent, Json{{"label", label}, {"url", uri}});
  };
  // A page asking for a new window gets a separate one, titled with its address. Each needs a
  // fresh label, because open_external_window would merely focus a window whose label is in use.
  // The opening is spawned, so this handler returns at once, and its errors are dropped.
  spec.on_new_window = [&app](const std::string& uri) {
    const std::string label = "embed-popup-" + std::to_string(next_popup());
    app.runtime().spawn([&app, label, uri] { (void)open_external_window(app, label, uri, uri); });
  };
  spec.init_scripts = {cf_theme_init_script(p.dark), mirror_fallback_script(), std::string(title_stripper_script())};
  spec.user_agent = std::string(kPanelUserAgent);
  if (net_debug_enabled()) spec.init_scripts.push_back(login_probe_script());
  return spec;
}

Result embed_webview(Invocation& inv) {
  Placement p;
  p.label = inv.args.text("label");
  auto url = parse_http_url(inv.args.text("url"));
  p.bounds = {inv.args.number("x"), inv.args.number("y"), inv.args.number("width"), inv.args.number("height")};
  p.dark = inv.args.opt_boolean("dark").value_or(false);
  p.force = inv.args.opt_boolean("forceNavigate").value_or(false);
  const std::optional<bool> visible = inv.args.opt_boolean("visible");
  if (!url) return std::unexpected(url.error());
  if (auto refused = refused_bounds(p.bounds)) return std::unexpected(*refused);
  p.url = *url;
  platform::App& app = inv.app;
  if (auto refused = refused_label(app, p.label)) return std::unexpected(*refused);
  auto& loads = inv.state<PanelLoads>();
  // Read before the panel is made, because the new panel's own load may add the same label.
  const bool already_loaded = loads.contains(p.label);
  if (app.has_view(p.label)) return adopt(app, loads, p, already_loaded);

  auto added = app.add_panel(inv.caller.window_label, panel_spec(app, loads, p));
  if (!added) {
    // Another call may have made the view meanwhile; then this one adopts it.
    if (app.has_view(p.label)) return adopt(app, loads, p, already_loaded);
    return std::unexpected(added.error());
  }
  // An entry left by an earlier view of this label says nothing about the new page.
  if (already_loaded) loads.remove(p.label);
  // An absent value does not equal false, so only an explicit false hides the new panel. A failure
  // to hide does not fail the embed.
  if (visible == false) (void)app.set_view_visible(p.label, false);
  return outcome(false, false);
}

// Differences below one unit count as equal: 100.4 matches 100, but 101 does not. This spares the
// view moves that only come from rounding.
bool same(double a, double b) { return std::fabs(a - b) < 1.0; }

Result update_webview_bounds(Invocation& inv) {
  const std::string label = inv.args.text("label");
  const double x = inv.args.number("x"), y = inv.args.number("y");
  const double width = inv.args.number("width"), height = inv.args.number("height");
  platform::App& app = inv.app;
  if (auto refused = refused_label(app, label)) return std::unexpected(*refused);
  if (auto refused = refused_bounds({x, y, width, height})) return std::unexpected(*refused);
  if (!app.has_view(label)) return Json(nullptr);
  auto scale_read = app.view_scale(label);
  // An unreadable, zero or negative scale becomes 1, which keeps the divisions below valid.
  const double scale = scale_read && *scale_read > 0 ? *scale_read : 1.0;
  auto now = app.view_bounds(label);
  // The view's bounds are divided by the scale before comparing them with the page's numbers: at
  // scale 2 a stored x of 200 becomes 100, so a requested 100.5 causes no move. If the bounds
  // cannot be read, both the move and the resize are done.
  const bool moved = !now || !(same(now->x / scale, x) && same(now->y / scale, y));
  const bool resized = !now || !(same(now->width / scale, width) && same(now->height / scale, height));
  if (moved)
    if (auto r = app.move_view(label, x, y); !r) return std::unexpected(r.error());
  if (resized)
    if (auto r = app.resize_view(label, width, height); !r) return std::unexpected(r.error());
  return Json(nullptr);
}

Result set_webview_visible(Invocation& inv) {
  const std::string label = inv.args.text("label");
  const bool visible = inv.args.boolean("visible");
  if (auto refused = refused_label(inv.app, label)) return std::unexpected(*refused);
  if (!inv.app.has_view(label)) return Json(nullptr);
  return unwrap(inv.app.set_view_visible(label, visible));
}

// Answered from the engine's callback: a page held in a dialog delays only its own calls.
void set_webview_theme(Invocation& inv, Responder responder) {
  const std::string label = inv.args.text("label");
  const bool dark = inv.args.boolean("dark");
  if (auto refused = refused_label(inv.app, label)) return responder.answer(std::unexpected(*refused));
  if (!inv.app.has_view(label)) return responder.answer(Json(nullptr));
  // The handler holds its own copy of the responder, since the answer may come after this function
  // has returned.
  inv.app.evaluate(label, cf_theme_apply_eval(dark),
                   [responder](std::expected<void, std::string> r) { responder.answer(unwrap(std::move(r))); });
}

Result navigate_webview(Invocation& inv) {
  const std::string label = inv.args.text("label");
  auto url = parse_http_url(inv.args.text("url"));
  if (!url) return std::unexpected(url.error());
  if (auto refused = refused_label(inv.app, label)) return std::unexpected(*refused);
  if (!inv.app.has_view(label)) return Json(nullptr);
  // The label's entry in PanelLoads is left alone, so a panel that has loaded once still counts as
  // loaded while the new address loads.
  return unwrap(inv.app.load_view(label, *url));
}

// The engine's data store clears what the page cannot reach itself (HttpOnly cookies above all, which
// keep the user signed in); the page's own script then clears its session storage and reloads.
void reset_embed_site_data(Invocation& inv, Responder responder) {
  const std::string label = inv.args.text("label");
  platform::App& app = inv.app;
  if (auto refused = refused_label(app, label)) return responder.answer(std::unexpected(*refused));
  if (!app.has_view(label)) return responder.answer(Json(nullptr));
  // The script runs only after the store was cleared, so its reload does not start with the old
  // cookies. If clearing fails, the script is not run and the error is returned.
  app.clear_site_data(label, [&app, label, responder](std::expected<void, std::string> cleared) {
    if (!cleared) return responder.answer(std::unexpected(cleared.error()));
    app.evaluate(label, site_data_clearing_script(),
                 [responder](std::expected<void, std::string> r) { responder.answer(unwrap(std::move(r))); });
  });
}

// Hidden first, so the page does not watch the view go; closed after a short pause on a timer of the
// task pool, never a sleeping thread.
void close_webview(Invocation& inv, Responder responder) {
  const std::string label = inv.args.text("label");
  platform::App& app = inv.app;
  auto& loads = inv.state<PanelLoads>();
  if (auto refused = refused_label(app, label)) return responder.answer(std::unexpected(*refused));
  if (!app.has_view(label)) {
    // A label can remain in the set after its view has gone, so closing tidies it here too.
    loads.remove(label);
    responder.answer(Json(nullptr));
    return;
  }
  (void)app.set_view_visible(label, false);
  auto timer = std::make_shared<asio::steady_timer>(app.runtime().tasks_executor(), kClosePause);
  // The handler holds the timer itself, as nothing else keeps it alive once this function returns.
  // The error code is ignored, so a cancelled wait still goes on to close the view.
  timer->async_wait([timer, &app, &loads, label, responder](const std::error_code&) {
    // Checked again because the view may have gone during the pause. If closing fails, the label
    // stays in the set, as the view may still exist.
    if (app.has_view(label)) {
      if (auto r = app.close_view(label); !r) {
        responder.answer(std::unexpected(r.error()));
        return;
      }
    }
    loads.remove(label);
    responder.answer(Json(nullptr));
  });
}

Result open_external_window_command(Invocation& inv) {
  const std::string label = inv.args.text("label");
  const std::string url = inv.args.text("url");
  const std::string title = inv.args.text("title");
  return unwrap(open_external_window(inv.app, label, url, title));
}

}  // namespace

std::vector<Command> panel_commands() {
  std::vector<Command> rows{
      {"embed_webview", Mode::task, embed_webview},
      {"update_webview_bounds", Mode::task, update_webview_bounds},
      {"set_webview_visible", Mode::task, set_webview_visible},
      {"set_webview_theme", Mode::deferred, nullptr},
      {"navigate_webview", Mode::task, navigate_webview},
      {"reset_embed_site_data", Mode::deferred, nullptr},
      {"close_webview", Mode::deferred, nullptr},
      {"open_external_window", Mode::task, open_external_window_command},
  };
  // Deferred rows take their handler through start. The indexes 3, 5 and 6 follow the order of the
  // list above and must change with it.
  rows[3].start = set_webview_theme;
  rows[5].start = reset_embed_site_data;
  rows[6].start = close_webview;
  return rows;
}

}  // namespace quarn::sites
