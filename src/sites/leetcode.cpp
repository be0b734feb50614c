/*
 * Answers two questions about LeetCode: whether a session cookie exists, and which submissions
 * were recently accepted. For the second, leetcode_recent_ac registers an entry in
 * LeetCodePending, starts a timer and runs a script in the panel; the page replies later through
 * leetcode_ac_callback with the same request id. Page, timer and failed evaluation compete for
 * that entry, and whichever removes it from the map gives the answer. The entry must be registered
 * before the script runs, or a quick reply would find nothing waiting.
 */
#include "sites/leetcode.h"

#include <openssl/rand.h>

#include <asio/steady_timer.hpp>
#include <format>

#include "quarn/build_settings.h"
#include "sites/panels.h"
#include "sites/scripts.h"

namespace quarn::sites {

namespace {

constexpr const char* kNoLabel =
    "The LeetCode problem panel isn't open \u2014 open the question, then try Verify again.";
constexpr const char* kClosed = "The LeetCode problem panel has closed \u2014 reopen the question and try again.";
constexpr const char* kNoAddress = "Couldn't read the LeetCode panel's address: ";
constexpr const char* kTimedOut = "Timed out waiting for LeetCode \u2014 try again in a moment.";
constexpr const char* kNoResponse = "The LeetCode panel didn't respond \u2014 try reloading it, then check again.";
constexpr const char* kUnreadable = "LeetCode returned an unreadable response.";

std::string site_root() { return std::string("https://") + settings::kLeetCodeHost + "/"; }

// Host and port as written, to compare with the setting, which may carry a port.
std::string host_and_port(const ParsedUrl& url) { return url.port.empty() ? url.host : url.host + ":" + url.port; }

Result leetcode_login_status(Invocation& inv) {
  const std::optional<std::string> label = inv.args.opt_text("label");
  platform::App& app = inv.app;
  std::string from;
  // A missing label, or one whose view is gone, falls back to the main window.
  if (label && app.has_view(*label))
    from = *label;
  else if (app.window("main") != nullptr)
    from = "main";
  else
    return std::unexpected(std::string("no webview available to read cookies from"));
  auto names = app.cookie_names(from, site_root());
  if (!names) return std::unexpected(names.error());
  bool signed_in = false;
  // The cookie's presence alone decides; its value is not looked at.
  for (const auto& n : *names) signed_in = signed_in || n == "LEETCODE_SESSION";
  return Json{{"signedIn", signed_in}, {"cookies", *names}};
}

void leetcode_recent_ac(Invocation& inv, Responder responder) {
  const std::string username = inv.args.text("username");
  const std::uint32_t limit = inv.args.u32("limit");
  const std::optional<std::string> label = inv.args.opt_text("label");
  platform::App& app = inv.app;
  if (!label) return responder.answer(std::unexpected(std::string(kNoLabel)));
  if (!app.has_view(*label)) return responder.answer(std::unexpected(std::string(kClosed)));
  auto address = app.view_uri(*label);
  if (!address) return responder.answer(std::unexpected(kNoAddress + address.error()));
  auto parsed = parse_url(*address);
  // The script runs inside whatever page the panel shows now, so the host must equal the setting
  // exactly, port included; a subdomain does not match.
  if (!parsed || parsed->scheme != "https" || host_and_port(*parsed) != settings::kLeetCodeHost) {
    const std::string host = parsed && !parsed->host.empty() ? parsed->host : "another site";
    return responder.answer(std::unexpected(std::format(
        "The LeetCode panel is on {} right now \u2014 go back to the problem page, then try Verify again.", host)));
  }

  auto& pending = inv.state<LeetCodePending>();
  const std::string id = new_request_id();
  // The entry answers from whichever comes first: the page's callback, the timer, or the entry
  // being dropped without a value.
  struct Wait {
    Responder responder;
    explicit Wait(Responder r) : responder(std::move(r)) {}
    // Runs when the last holder lets go, also after an earlier answer, so this relies on the first
    // answer being the one that counts.
    ~Wait() { responder.answer(std::unexpected(std::string(kNoResponse))); }
  };
  auto wait = std::make_shared<Wait>(responder);
  auto timer = std::make_shared<asio::steady_timer>(app.runtime().tasks_executor(), pending.timeout);
  // The entry keeps the timer alive, and the timer's handler keeps wait alive but not the timer,
  // so the two form no cycle.
  pending.insert(id, {*label, [wait, timer](std::string payload) {
                        timer->cancel();
                        try {
                          wait->responder.answer(Json::parse(payload));
                        } catch (const std::exception&) {
                          wait->responder.answer(std::unexpected(std::string(kUnreadable)));
                        }
                      }});
  // An error here means the timer was cancelled or destroyed, so another path is ending the check.
  // The pending object is held by reference and must outlive the handler.
  timer->async_wait([&pending, id, wait](const std::error_code& error) {
    if (error) return;
    if (pending.remove(id)) wait->responder.answer(std::unexpected(std::string(kTimedOut)));
  });
  // The evaluation answers from the engine's callback; the page's answer comes through the callback
  // command, so no thread waits on either.
  app.evaluate(*label, leetcode_query_script(id, username, limit),
               [&pending, id, timer, responder](std::expected<void, std::string> r) {
                 // A successful evaluation leaves the entry waiting for the page. After a failure
                 // the error is reported only if this call still finds the entry to remove.
                 if (r || !pending.remove(id)) return;
                 timer->cancel();
                 responder.answer(std::unexpected(r.error()));
               });
}

Result leetcode_ac_callback(Invocation& inv) {
  const std::string id = inv.args.text("requestId");
  std::string payload = inv.args.text("payload");
  // The label comes from the caller's view, not from the arguments, so a page cannot answer for
  // another panel. The result is null whether or not anything was waiting.
  inv.state<LeetCodePending>().deliver(id, inv.caller.webview_label, std::move(payload));
  return Json(nullptr);
}

}  // namespace

void LeetCodePending::insert(const std::string& id, Entry entry) {
  // A repeated id replaces the earlier entry. If the map cannot be locked, nothing is stored and
  // the check ends with the no-response text once the timer lets go of wait.
  if (auto held = entries_.lock()) (**held)[id] = std::move(entry);
}

bool LeetCodePending::remove(const std::string& id) {
  // Declared outside the locked block so that the entry is destroyed after unlocking: its
  // destruction may run Wait's destructor, which answers the request.
  std::optional<Entry> gone;
  {
    auto held = entries_.lock();
    if (!held) return false;
    auto it = (*held)->find(id);
    if (it == (*held)->end()) return false;
    gone = std::move(it->second);
    (*held)->erase(it);
  }
  return true;
}

bool LeetCodePending::deliver(const std::string& id, const std::string& caller_label, std::string payload) {
  std::function<void(std::string)> deliver;
  {
    auto held = entries_.lock();
    if (!held) return false;
    auto it = (*held)->find(id);
    if (it == (*held)->end() || it->second.label != caller_label) return false;
    // Taken out and erased under the lock, then called without it, so the callback may use this
    // object again and an id is delivered at most once.
    deliver = std::move(it->second.deliver);
    (*held)->erase(it);
  }
  if (deliver) deliver(std::move(payload));
  return true;
}

std::size_t LeetCodePending::size() {
  auto held = entries_.lock();
  return held ? (*held)->size() : 0;
}

std::string new_request_id() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a request id");
  std::string out = "lcac-";
  // Two digits per byte keep the length fixed: 5 becomes "05", and the whole id has 37 characters.
  for (unsigned char b : bytes) out += std::format("{:02x}", b);
  return out;
}

std::vector<Command> leetcode_commands() {
  std::vector<Command> rows{
      {"leetcode_login_status", Mode::task, leetcode_login_status},
      {"leetcode_recent_ac", Mode::deferred, nullptr},
      {"leetcode_ac_callback", Mode::sync, leetcode_ac_callback},
  };
  // The deferred handler goes in start rather than in the row's third field. It is set by
  // position, so reordering the rows means changing this index.
  rows[1].start = leetcode_recent_ac;
  return rows;
}

}  // namespace quarn::sites
