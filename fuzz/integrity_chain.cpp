// Fuzz target: the integrity event chain in an in-memory store — a session started with any attempt
// id and policy, events appended with any field values a page can send (texts as UTF-8, which may hold
// NUL; any finite confidence; any 64-bit time), then verified; then one field of one stored row
// changed as a tamperer with the file would, and verified again.
//
// Properties:
//   - an honest chain verifies: ok, every appended event read, the head at the last seq and hash;
//   - the change of any one field of a stored event (seq, ts, type, severity, confidence, detail,
//     hash) or of the session (policy, head seq, head hash) to another value the store keeps is
//     caught: the session no longer verifies.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/store/db.h"
#include "core/text/utf8.h"
#include "integrity/chain.h"
#include "support.h"

namespace {

using quarn::fuzz::check;

// A text as it arrives from a page: UTF-8 (a JSON string cannot carry anything else).
std::string text(FuzzedDataProvider& in) { return quarn::text::decode_utf8_lossy(in.ConsumeRandomLengthString(64)); }

double confidence(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeFloatingPointInRange(0.0, 1.0);
    case 1:
      return -0.0;
    case 2:
      return in.ConsumeIntegral<std::int64_t>();
    default: {
      const double any = in.ConsumeFloatingPoint<double>();
      return std::isfinite(any) ? any : 0.5;  // JSON has no NaN or infinity
    }
  }
}

// Another value the store keeps for a REAL: the next double up (or down at the top).
double other_double(double value) {
  const double up = std::nextafter(value, std::numeric_limits<double>::infinity());
  return std::isfinite(up) ? up : std::nextafter(value, 0.0);
}

sqlite3* handle_of(quarn::Db& db) {
  auto held = db.conn.lock();
  check(held.has_value(), "the store's lock");
  return (*held)->get();
}

std::unique_ptr<quarn::Db> fresh_store() {
  auto conn = quarn::db::try_open(":memory:");
  check(conn.has_value(), "an in-memory store opens");
  return std::make_unique<quarn::Db>(std::move(*conn));
}

void run(sqlite3* db, const std::string& sql, const std::vector<std::string>& texts, const double* real,
         const std::int64_t* integer) {
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK, "the tamper statement prepares");
  int at = 1;
  if (real) sqlite3_bind_double(stmt, at++, *real);
  if (integer) sqlite3_bind_int64(stmt, at++, *integer);
  for (const std::string& t : texts)
    sqlite3_bind_text(stmt, at++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  check(sqlite3_step(stmt) == SQLITE_DONE, "the tamper statement runs");
  check(sqlite3_changes(db) == 1, "the tamper statement changes one row");
  sqlite3_finalize(stmt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace integrity = quarn::integrity;
  static std::unique_ptr<quarn::Db> store = fresh_store();
  static std::uint64_t runs = 0;
  // A store of its own now and then, so a long run does not grow one without end.
  if (++runs % 2048 == 0) store = fresh_store();
  sqlite3* db = handle_of(*store);
  FuzzedDataProvider in(data, size);

  // The attempt id is made unique, so the attempt holds this session alone.
  const std::string attempt = text(in) + "#" + std::to_string(runs);
  const std::string policy = text(in);
  const auto session = integrity::start_session(db, attempt, policy);
  check(session.has_value(), "a session starts");

  const int count = in.ConsumeIntegralInRange(0, 6);
  std::vector<integrity::EventFields> sent;
  integrity::AppendResult last;
  for (int i = 0; i < count; ++i) {
    integrity::EventFields event;
    event.ts = in.ConsumeIntegral<std::int64_t>();
    event.kind = text(in);
    event.severity = text(in);
    event.confidence = confidence(in);
    event.detail = text(in);
    const auto appended = integrity::append_event(db, *session, event);
    check(appended.has_value(), "an event appends");
    check(appended->seq == i + 1, "events are numbered from 1");
    last = *appended;
    event.seq = appended->seq;
    sent.push_back(event);
  }

  const auto verified = integrity::verify(db, attempt);
  check(verified.has_value() && verified->size() == 1, "the attempt's one session is verified");
  const integrity::Verification& honest = verified->front();
  check(honest.ok && !honest.broken_at, "an honest chain verifies");
  check(honest.events == count && honest.head_seq == count, "every event is read and the head is the last");
  if (count > 0) check(honest.head_hash == last.hash, "the head hash is the last event's");

  // One change of one field.
  const unsigned what = in.ConsumeIntegralInRange(0, count > 0 ? 9 : 2);
  const std::string& id = *session;
  switch (what) {
    case 0:
      run(db, "UPDATE integrity_sessions SET policy = ?1 WHERE id = ?2", {policy + "!", id}, nullptr, nullptr);
      break;
    case 1: {
      const std::int64_t seq = count + 1;
      run(db, "UPDATE integrity_sessions SET head_seq = ?1 WHERE id = ?2", {id}, nullptr, &seq);
      break;
    }
    case 2:
      run(db, "UPDATE integrity_sessions SET head_hash = head_hash || 'x' WHERE id = ?1", {id}, nullptr, nullptr);
      break;
    default: {
      const integrity::EventFields& row = sent[in.ConsumeIntegralInRange<std::size_t>(0, sent.size() - 1)];
      const std::string seq = std::to_string(row.seq);
      switch (what) {
        case 3: {
          const std::int64_t moved = count + 1;
          run(db, "UPDATE integrity_events SET seq = ?1 WHERE session_id = ?2 AND seq = " + seq, {id}, nullptr, &moved);
          break;
        }
        case 4: {
          const std::int64_t ts = row.ts ^ 1;
          run(db, "UPDATE integrity_events SET ts = ?1 WHERE session_id = ?2 AND seq = " + seq, {id}, nullptr, &ts);
          break;
        }
        case 5:
          run(db, "UPDATE integrity_events SET type = ?1 WHERE session_id = ?2 AND seq = " + seq, {row.kind + "!", id},
              nullptr, nullptr);
          break;
        case 6:
          run(db, "UPDATE integrity_events SET severity = ?1 WHERE session_id = ?2 AND seq = " + seq,
              {row.severity + "!", id}, nullptr, nullptr);
          break;
        case 7: {
          const double changed = other_double(row.confidence == 0 ? 0.0 : row.confidence);
          run(db, "UPDATE integrity_events SET confidence = ?1 WHERE session_id = ?2 AND seq = " + seq, {id}, &changed,
              nullptr);
          break;
        }
        case 8:
          run(db, "UPDATE integrity_events SET detail = ?1 WHERE session_id = ?2 AND seq = " + seq,
              {row.detail + "!", id}, nullptr, nullptr);
          break;
        default:
          // One hex digit of the stored hash.
          run(db,
              "UPDATE integrity_events SET hash = (CASE substr(hash, 1, 1) WHEN '0' THEN '1' ELSE '0' END) || "
              "substr(hash, 2) WHERE session_id = ?1 AND seq = " +
                  seq,
              {id}, nullptr, nullptr);
          break;
      }
      break;
    }
  }
  const auto again = integrity::verify(db, attempt);
  check(again.has_value() && again->size() == 1, "the tampered session is verified");
  check(!again->front().ok, "a changed field is caught");
  return 0;
}
