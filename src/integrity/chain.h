// The integrity event log: one hash chain per integrity session, kept in the store and checked from
// its first link.
//
// Tables (created by the store's migrations; nothing ever deletes a row of either):
//
//   integrity_sessions   id TEXT PK, attempt_id TEXT, policy TEXT (as the page sent it), started_at and
//                        ended_at INTEGER (Unix ms; ended_at set by the first stop only), head_seq INTEGER
//                        (seq of the newest event, 0 before the first), head_hash TEXT (its hash, or
//                        the genesis hash)
//   integrity_events     (session_id, seq) PK, ts INTEGER (the page's Unix ms), type, severity TEXT,
//                        confidence REAL, detail TEXT, prev_hash TEXT (the head before the append;
//                        informational, never read back), hash TEXT
//
// Chain format. field(x) is a netstring: the byte length of x in decimal, ":", x, ",". Every hash is
// the lowercase hexadecimal SHA-256 of the concatenation below; the fields are length-prefixed so no
// value can borrow bytes from its neighbour.
//
//   genesis    kChainPrefix ‖ field(session id) ‖ field(attempt id) ‖ field(policy)
//   event      field(previous hash) ‖ field(seq) ‖ field(ts) ‖ field(type) ‖ field(severity)
//              ‖ field(confidence) ‖ field(detail)
//
//   previous hash   the genesis hash for seq 1, else the hash of event seq - 1
//   seq, ts         decimal, "-" before a negative value
//   confidence      the shortest decimal text that reads back as the same double (std::to_chars), so
//                   every distinct stored value hashes apart ("1", "0.85", "1e-07"); -0 is stored and
//                   hashed as 0, the value the store reads back
//
// Numbers are formatted without the C or C++ locale, so a process locale that writes "," for the
// decimal point hashes the same. Example: previous hash H, seq 3, ts 1000, paste, low, 0.5, {} hash
// "1:H,1:3,4:1000,5:paste,3:low,3:0.5,2:{}," (with a 64-character H, "64:H,...").
//
// Session ids: decimal Unix ms at creation, "-", a random 64-bit number as 16 lowercase hex digits.
//
// Errors: the store's message text; an append to an unknown session answers "Query returned no rows".
// Every function here runs on a connection whose Db lock the caller holds.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/db.h"
#include "platform/json.h"

namespace quarn::integrity {

// Marks a chain as this application's; every build that is to verify stored chains must keep it.
inline constexpr std::string_view kChainPrefix = "quarn-integrity1";
static_assert(kChainPrefix.size() == 16);

// The netstring of one value.
std::string field(std::string_view value);
// Decimal integer text and the shortest round-trip text of a double, both independent of any locale.
std::string decimal(std::int64_t value);
std::string shortest(double value);

std::string genesis_hash(std::string_view session_id, std::string_view attempt_id, std::string_view policy);

struct EventFields {
  std::int64_t seq = 0;
  std::int64_t ts = 0;
  std::string kind;
  std::string severity;
  double confidence = 0;
  std::string detail;
};

std::string event_hash(std::string_view prev_hash, const EventFields& event);

// Unix milliseconds of the system clock, 0 before 1970.
std::int64_t now_ms();
// A fresh session id for `at_ms`.
std::string make_session_id(std::int64_t at_ms);

struct AppendResult {
  std::int64_t seq = 0;
  std::string hash;
};

struct Head {
  std::string session_id;
  std::int64_t head_seq = 0;
  std::string head_hash;
};

struct StoredEvent {
  std::string session_id;
  EventFields fields;
};

struct Verification {
  std::string session_id;
  std::int64_t events = 0;  // rows read
  bool ok = false;
  std::optional<std::int64_t> broken_at;
  std::int64_t head_seq = 0;
  std::string head_hash;
};

Json to_json(const AppendResult& result);
Json to_json(const Head& head);
Json to_json(const StoredEvent& event);  // confidence null when not finite
Json to_json(const Verification& verification);

// Writes the session row (head 0, the genesis hash) and answers its id.
std::expected<std::string, db::Error> start_session(sqlite3* db, std::string_view attempt_id, std::string_view policy);

// Stamps ended_at where it is still null; an unknown id changes nothing.
std::expected<void, db::Error> stop_session(sqlite3* db, std::string_view session_id);

// Numbers, hashes and stores one event and moves the head, in one transaction: either both the row and
// the head change, or neither does (a row without its head would make the next append collide).
std::expected<AppendResult, db::Error> append_event(sqlite3* db, std::string_view session_id, const EventFields& event);

// The attempt's sessions in start order and their events by ts, then seq. A row that cannot be read
// (a value of the wrong storage class) is left out with one "[integrity]" line on standard error, so the
// report still shows the rest.
std::expected<std::vector<Head>, db::Error> heads(sqlite3* db, std::string_view attempt_id);
std::expected<std::vector<StoredEvent>, db::Error> events(sqlite3* db, std::string_view attempt_id);

// Recomputes every session's chain of the attempt from its genesis, in start order. A session breaks at
// the first event whose seq is out of place (at its stored seq), whose hash differs, or that cannot be
// read (at its seq, or at the expected seq when the seq itself is unreadable); after whole rows, at
// head_seq when the head does not match them. A session row that cannot be read breaks at 0 with the
// head as far as it reads (headSeq 0, headHash "" where unreadable). Only store failures fail the call.
std::expected<std::vector<Verification>, db::Error> verify(sqlite3* db, std::string_view attempt_id);

}  // namespace quarn::integrity
