/*
 * Turns command calls into work on the integrity log, evidence, assessments, watcher and clock,
 * and the results back into JSON. Most handlers follow one path: read the arguments into locals,
 * run one function inside with_store on the registered Db, then move a store error out as the
 * call's error or convert the value. The session handlers also start and stop the watcher, outside
 * the store callback. commands() ties each handler to its name and mode.
 */
#include "integrity/commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/store/access.h"
#include "integrity/assessments.h"
#include "integrity/chain.h"
#include "integrity/clock.h"
#include "integrity/evidence.h"
#include "integrity/rules.h"
#include "integrity/watcher.h"

namespace quarn::integrity {

namespace {

// The element type picks the to_json overload, so heads, events and verifications share one loop.
// Starting from Json::array() makes an empty list answer [] rather than null.
template <class T>
Json list_json(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

Result start_session_cmd(Invocation& call) {
  const std::string attempt_id = call.args.text("attemptId");
  const std::string policy = call.args.text("policy");
  const bool watch_processes = call.args.boolean("watchProcesses");
  const bool watch_displays = call.args.boolean("watchDisplays");
  Rules rules;
  // The rules are read in the same store callback, after the session row is written; a failed
  // start skips them and returns at the check below.
  auto id = store::with_store(call.state<Db>(), [&](sqlite3* db) -> std::expected<std::string, db::Error> {
    auto started = start_session(db, attempt_id, policy);
    if (started) rules = load_rules(db);
    return started;
  });
  if (!id) return std::unexpected(std::move(id.error()));
  // The watcher is given the new session id, so this must follow the store step. With both flags
  // false no watcher is spawned.
  if (watch_processes || watch_displays) {
    if (auto spawned = spawn_watcher(call.app, *id, std::move(rules), watch_processes, watch_displays); !spawned)
      return std::unexpected(std::move(spawned.error()));
  }
  return Json(*id);
}

Result stop_session_cmd(Invocation& call) {
  const std::string session_id = call.args.text("sessionId");
  // Goes before the store step, so the watcher is told to stop even when stamping ended_at then
  // fails. For an id that no row has, stop_session changes nothing and the answer is still null.
  stop_watcher(call.state<Watchers>(), session_id);
  auto stopped = store::with_store(call.state<Db>(), [&](sqlite3* db) { return stop_session(db, session_id); });
  if (!stopped) return std::unexpected(std::move(stopped.error()));
  return Json(nullptr);
}

Result log_event_cmd(Invocation& call) {
  const std::string session_id = call.args.text("sessionId");
  // seq stays 0 here: append_event assigns the number from the session's head, and the caller
  // learns it from the answer. With head_seq at 4, the event is stored and answered as seq 5.
  EventFields event;
  event.ts = call.args.i64("ts");
  event.kind = call.args.text("kind");
  event.severity = call.args.text("severity");
  event.confidence = call.args.number("confidence");
  event.detail = call.args.text("detail");
  auto appended = store::with_store(call.state<Db>(), [&](sqlite3* db) { return append_event(db, session_id, event); });
  if (!appended) return std::unexpected(std::move(appended.error()));
  return to_json(*appended);
}

Result heads_cmd(Invocation& call) {
  const std::string attempt_id = call.args.text("attemptId");
  auto listed = store::with_store(call.state<Db>(), [&](sqlite3* db) { return heads(db, attempt_id); });
  if (!listed) return std::unexpected(std::move(listed.error()));
  return list_json(*listed);
}

Result events_cmd(Invocation& call) {
  const std::string attempt_id = call.args.text("attemptId");
  auto listed = store::with_store(call.state<Db>(), [&](sqlite3* db) { return events(db, attempt_id); });
  if (!listed) return std::unexpected(std::move(listed.error()));
  return list_json(*listed);
}

Result verify_cmd(Invocation& call) {
  const std::string attempt_id = call.args.text("attemptId");
  // A broken chain is still a successful call: it comes back as an entry with ok false and
  // brokenAt set. The error path is for store failures.
  auto checked = store::with_store(call.state<Db>(), [&](sqlite3* db) { return verify(db, attempt_id); });
  if (!checked) return std::unexpected(std::move(checked.error()));
  return list_json(*checked);
}

Result store_evidence_cmd(Invocation& call) {
  const std::string session_id = call.args.text("sessionId");
  const std::int64_t seq = call.args.i64("seq");
  const std::vector<std::uint8_t> image = call.args.bytes("image");
  // Checked before with_store, so an oversized image never reaches the database. An image of
  // exactly kMaxEvidenceBytes passes.
  if (image.size() > kMaxEvidenceBytes) return std::unexpected(too_large_text(image.size()));
  auto stored =
      store::with_store(call.state<Db>(), [&](sqlite3* db) { return store_evidence(db, session_id, seq, image); });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return Json(nullptr);
}

Result get_evidence_cmd(Invocation& call) {
  const std::string session_id = call.args.text("sessionId");
  const std::int64_t seq = call.args.i64("seq");
  auto image = store::with_store(call.state<Db>(), [&](sqlite3* db) { return get_evidence(db, session_id, seq); });
  if (!image) return std::unexpected(std::move(image.error()));
  // Two layers are unwrapped: the outer one carries a store error, the inner one says whether a
  // row exists. No row gives null, while the bytes FF 00 give [255, 0].
  if (!*image) return Json(nullptr);
  Json bytes = Json::array();
  for (const std::uint8_t byte : **image) bytes.push_back(byte);
  return bytes;
}

Result list_evidence_cmd(Invocation& call) {
  const std::string attempt_id = call.args.text("attemptId");
  auto keys = store::with_store(call.state<Db>(), [&](sqlite3* db) { return list_evidence(db, attempt_id); });
  if (!keys) return std::unexpected(std::move(keys.error()));
  Json out = Json::array();
  for (const EvidenceKey& key : *keys) out.push_back(Json{{"sessionId", key.session_id}, {"seq", key.seq}});
  return out;
}

Result poke_cmd(Invocation& call) {
  poke_watcher(call.state<Watchers>(), call.args.text("sessionId"));
  return Json(nullptr);
}

Result snapshot_cmd(Invocation& call) {
  // Only the rules are read under the Db lock; the monitor count and the process scan run after
  // the callback, so a slow scan does not hold up other store calls.
  auto rules = store::with_store(call.state<Db>(),
                                 [](sqlite3* db) -> std::expected<Rules, db::Error> { return load_rules(db); });
  if (!rules) return std::unexpected(std::move(rules.error()));
  auto monitors = monitor_count(call.app);
  // scanMs covers scan_flagged alone, since the rules and monitors are already read. The steady
  // clock ignores changes of the system time, and the cast drops the fraction: 12.9 ms is reported
  // as 12.
  const auto began = std::chrono::steady_clock::now();
  auto scanned = scan_flagged(call.app.runtime(), *rules, proc_source());
  const auto scan_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
  if (!scanned) {
    std::string text = scan_failed_text(scanned.error());
    std::fprintf(stderr, "%s\n", text.c_str());
    return std::unexpected(std::move(text));
  }
  Json flagged = Json::array();
  for (const auto& [category, name] : *scanned) flagged.push_back(Json{{"category", category}, {"name", name}});
  // The set is already ordered by category; the stable sort keeps that promise if the set ever changes.
  std::stable_sort(flagged.begin(), flagged.end(), [](const Json& a, const Json& b) {
    return a["category"].get_ref<const std::string&>() < b["category"].get_ref<const std::string&>();
  });
  // A monitor count that could not be had becomes null and the snapshot still succeeds, unlike a
  // failed scan, which ends the call above.
  return Json{
      {"monitors", monitors ? Json(*monitors) : Json(nullptr)}, {"flagged", std::move(flagged)}, {"scanMs", scan_ms}};
}

Result owns_foreground_cmd(Invocation& call) { return Json(call.app.owns_foreground()); }

Result get_attempt_cmd(Invocation& call) {
  const std::string id = call.args.text("id");
  auto payload = store::with_store(call.state<Db>(), [&](sqlite3* db) { return get_attempt(db, id); });
  if (!payload) return std::unexpected(std::move(payload.error()));
  // The payload goes back as one JSON string, not parsed; an id without a row gives null.
  return *payload ? Json(**payload) : Json(nullptr);
}

Result save_attempt_cmd(Invocation& call) {
  const std::string id = call.args.text("id");
  const std::string payload = call.args.text("payload");
  auto saved = store::with_store(call.state<Db>(), [&](sqlite3* db) { return save_attempt(db, id, payload); });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return Json(nullptr);
}

Result list_attempts_cmd(Invocation& call) {
  auto rows = store::with_store(call.state<Db>(), [](sqlite3* db) { return list_attempts(db); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json out = Json::array();
  // The second argument names the timestamp key: attempts answer updatedAt, templates createdAt.
  for (const auto& row : *rows) out.push_back(to_json(row, "updatedAt"));
  return out;
}

Result save_template_cmd(Invocation& call) {
  const std::string id = call.args.text("id");
  const std::string payload = call.args.text("payload");
  auto saved = store::with_store(call.state<Db>(), [&](sqlite3* db) { return save_template(db, id, payload); });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return Json(nullptr);
}

Result list_templates_cmd(Invocation& call) {
  auto rows = store::with_store(call.state<Db>(), [](sqlite3* db) { return list_templates(db); });
  if (!rows) return std::unexpected(std::move(rows.error()));
  Json out = Json::array();
  for (const auto& row : *rows) out.push_back(to_json(row, "createdAt"));
  return out;
}

Result clock_start_cmd(Invocation& call) {
  if (auto started = start_clock(call.app, call.state<OaClock>()); !started)
    return std::unexpected(std::move(started.error()));
  return Json(nullptr);
}

Result clock_stop_cmd(Invocation& call) {
  if (auto stopped = stop_clock(call.state<OaClock>()); !stopped) return std::unexpected(std::move(stopped.error()));
  return Json(nullptr);
}

}  // namespace

// Callers invoke these names, so renaming one breaks them. The clock rows are sync because
// start_clock and stop_clock are to run on the main thread; the handlers that use the store are
// task rows.
std::vector<Command> commands() {
  return {
      {"integrity_start_session", Mode::task, start_session_cmd},
      {"integrity_stop_session", Mode::task, stop_session_cmd},
      {"integrity_log_event", Mode::task, log_event_cmd},
      {"integrity_heads", Mode::task, heads_cmd},
      {"integrity_events", Mode::task, events_cmd},
      {"integrity_verify", Mode::task, verify_cmd},
      {"integrity_store_evidence", Mode::task, store_evidence_cmd},
      {"integrity_get_evidence", Mode::task, get_evidence_cmd},
      {"integrity_list_evidence", Mode::task, list_evidence_cmd},
      {"integrity_poke", Mode::task, poke_cmd},
      {"integrity_snapshot", Mode::task, snapshot_cmd},
      {"app_owns_foreground", Mode::sync, owns_foreground_cmd},
      {"db_get_oa_attempt", Mode::task, get_attempt_cmd},
      {"db_save_oa_attempt", Mode::task, save_attempt_cmd},
      {"db_list_oa_attempts", Mode::task, list_attempts_cmd},
      {"db_save_oa_template", Mode::task, save_template_cmd},
      {"db_list_oa_templates", Mode::task, list_templates_cmd},
      {"oa_clock_start", Mode::sync, clock_start_cmd},
      {"oa_clock_stop", Mode::sync, clock_stop_cmd},
  };
}

}  // namespace quarn::integrity
