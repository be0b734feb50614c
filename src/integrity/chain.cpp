/*
 * Keeps a hash-chained event log for each session and checks it later. start_session stores a head
 * of number 0 and the genesis hash; append_event numbers an event one past the head, hashes it
 * together with the head's hash and moves the head to it. verify rebuilds the chain from the
 * stored rows and compares it with the stored hashes and head. Both sides share field,
 * genesis_hash and event_hash, so changing the text these build makes sessions already stored
 * fail.
 */
#include "integrity/chain.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/store/sql.h"

namespace quarn::integrity {

namespace {

std::string sha256_hex(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xf]);
  }
  return out;
}

std::uint64_t random_u64() {
  std::uint64_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) == 1) return value;
  // The id only has to be unique among this store's sessions; the clock part already nearly is.
  thread_local std::mt19937_64 fallback{std::random_device{}()};
  return fallback();
}

void report_skipped(std::string_view what, std::string_view session_id, const db::Error& error) {
  std::fprintf(stderr, "[integrity] skipped an unreadable %.*s row of session \"%.*s\": %s\n",
               static_cast<int>(what.size()), what.data(), static_cast<int>(session_id.size()), session_id.data(),
               error.message.c_str());
}

// The row's session id for a diagnostic line, whatever its storage class.
std::string loose_text(const sql::Statement& row, int index) {
  // SQLite converts a number or blob to text here, after which the column's reported type is no
  // longer dependable, so callers run the strict readers first. NULL becomes an empty string.
  const auto* text = sqlite3_column_text(row.get(), index);
  return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// Reads five neighbouring columns from `at` on: ts, type, severity, confidence, detail. out is
// written only once all five have been read, and its seq is left to the caller.
std::expected<void, db::Error> read_event_tail(const sql::Statement& row, int at, EventFields& out) {
  auto ts = row.int64(at);
  if (!ts) return std::unexpected(std::move(ts.error()));
  auto kind = row.text(at + 1);
  if (!kind) return std::unexpected(std::move(kind.error()));
  auto severity = row.text(at + 2);
  if (!severity) return std::unexpected(std::move(severity.error()));
  auto confidence = row.real(at + 3);
  if (!confidence) return std::unexpected(std::move(confidence.error()));
  auto detail = row.text(at + 4);
  if (!detail) return std::unexpected(std::move(detail.error()));
  out.ts = *ts;
  out.kind = std::move(*kind);
  out.severity = std::move(*severity);
  out.confidence = *confidence;
  out.detail = std::move(*detail);
  return {};
}

}  // namespace

// The byte length in front keeps joined fields apart: "ab" and "c" give 2:ab,1:c, while "a" and
// "bc" give 1:a,2:bc, so they hash differently. The value may itself hold colons or commas.
std::string field(std::string_view value) {
  std::string out = decimal(static_cast<std::int64_t>(value.size()));
  out.push_back(':');
  out.append(value);
  out.push_back(',');
  return out;
}

// The longest value, -9223372036854775808, takes 20 characters, so the buffer always suffices and
// ec needs no check.
std::string decimal(std::int64_t value) {
  std::array<char, 24> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

// Without a precision, to_chars writes the fewest digits that read back as the same double,
// whatever the locale, so a confidence read from the store gives the text that was hashed on
// append.
std::string shortest(double value) {
  std::array<char, 40> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), end);
}

// Serves as the previous hash of event 1. It ties the chain to the session's id, attempt and
// policy, even while the session has no events, because the stored head is then this hash.
std::string genesis_hash(std::string_view session_id, std::string_view attempt_id, std::string_view policy) {
  std::string text(kChainPrefix);
  text += field(session_id);
  text += field(attempt_id);
  text += field(policy);
  return sha256_hex(text);
}

// Hashing the previous hash links the events: altering one changes its own hash and so the input
// of the next. The order of the fields must stay as it is for stored hashes to match.
std::string event_hash(std::string_view prev_hash, const EventFields& event) {
  std::string text = field(prev_hash);
  text += field(decimal(event.seq));
  text += field(decimal(event.ts));
  text += field(event.kind);
  text += field(event.severity);
  // The store keeps -0 as 0, so -0 is hashed as the 0 it reads back; every other value already reads
  // back as it was written and keeps its text.
  text += field(shortest(event.confidence == 0 ? 0.0 : event.confidence));
  text += field(event.detail);
  return sha256_hex(text);
}

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : ms;
}

std::string make_session_id(std::int64_t at_ms) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t random = random_u64();
  std::string hex(16, '0');
  // Fills from the right, four bits a turn, so leading zeros stay: at_ms 1000 with random 255
  // gives 1000-00000000000000ff.
  for (int i = 15; i >= 0; --i, random >>= 4) hex[static_cast<std::size_t>(i)] = kHex[random & 0xf];
  return decimal(at_ms) + "-" + hex;
}

Json to_json(const AppendResult& result) { return Json{{"seq", result.seq}, {"hash", result.hash}}; }

Json to_json(const Head& head) {
  return Json{{"sessionId", head.session_id}, {"headSeq", head.head_seq}, {"headHash", head.head_hash}};
}

Json to_json(const StoredEvent& event) {
  const EventFields& f = event.fields;
  return Json{{"sessionId", event.session_id},
              {"seq", f.seq},
              {"ts", f.ts},
              {"type", f.kind},
              {"severity", f.severity},
              {"confidence", std::isfinite(f.confidence) ? Json(f.confidence) : Json(nullptr)},
              {"detail", f.detail}};
}

Json to_json(const Verification& v) {
  return Json{{"sessionId", v.session_id},
              {"events", v.events},
              {"ok", v.ok},
              {"brokenAt", v.broken_at ? Json(*v.broken_at) : Json(nullptr)},
              {"headSeq", v.head_seq},
              {"headHash", v.head_hash}};
}

// The genesis hash must come from the very id, attempt and policy inserted, because verify_events
// rebuilds it from those columns. Head number 0 makes the first appended event number 1.
std::expected<std::string, db::Error> start_session(sqlite3* db, std::string_view attempt_id, std::string_view policy) {
  const std::string id = make_session_id(now_ms());
  const std::int64_t started_at = now_ms();
  auto stmt = sql::Statement::bound(db,
                                    "INSERT INTO integrity_sessions (id, attempt_id, policy, started_at, head_seq, "
                                    "head_hash) VALUES (?1, ?2, ?3, ?4, 0, ?5)",
                                    id, attempt_id, policy, started_at, genesis_hash(id, attempt_id, policy));
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  if (auto ran = stmt->run(); !ran) return std::unexpected(std::move(ran.error()));
  return id;
}

// The condition on ended_at keeps the first end time when a session is stopped twice. Stopping an
// ended or unknown session changes no row and still succeeds.
std::expected<void, db::Error> stop_session(sqlite3* db, std::string_view session_id) {
  auto stmt = sql::Statement::bound(db, "UPDATE integrity_sessions SET ended_at=?2 WHERE id=?1 AND ended_at IS NULL",
                                    session_id, now_ms());
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

// BEGIN IMMEDIATE takes the write lock before the head is read, so no other connection can append
// from the same head. With head 4 the event becomes number 5, hashed over the hash of 4, and the
// head moves to 5 with the new hash. An early return rolls back, so event and head never part.
std::expected<AppendResult, db::Error> append_event(sqlite3* db, std::string_view session_id,
                                                    const EventFields& event) {
  // Declared before the statements so that it is destroyed after them: they are finalized before a
  // rollback runs.
  auto transaction = sql::Transaction::begin(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  auto head_stmt =
      sql::Statement::bound(db, "SELECT head_seq, head_hash FROM integrity_sessions WHERE id=?1", session_id);
  if (!head_stmt) return std::unexpected(std::move(head_stmt.error()));
  // An unknown session ends here with kNoRows, before anything is written.
  if (auto stepped = head_stmt->step_row(); !stepped) return std::unexpected(std::move(stepped.error()));
  auto head_seq = head_stmt->int64(0);
  if (!head_seq) return std::unexpected(std::move(head_seq.error()));
  auto head_hash = head_stmt->text(1);
  if (!head_hash) return std::unexpected(std::move(head_hash.error()));

  // The caller's seq is ignored; the number comes from the stored head.
  EventFields numbered = event;
  numbered.seq = *head_seq + 1;
  if (numbered.confidence == 0) numbered.confidence = 0.0;
  AppendResult result{numbered.seq, event_hash(*head_hash, numbered)};
  auto insert = sql::Statement::bound(db,
                                      "INSERT INTO integrity_events (session_id, seq, ts, type, severity, confidence, "
                                      "detail, prev_hash, hash) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                                      session_id, numbered.seq, numbered.ts, numbered.kind, numbered.severity,
                                      numbered.confidence, numbered.detail, *head_hash, result.hash);
  if (!insert) return std::unexpected(std::move(insert.error()));
  if (auto ran = insert->run(); !ran) return std::unexpected(std::move(ran.error()));
  auto update = sql::Statement::bound(db, "UPDATE integrity_sessions SET head_seq=?2, head_hash=?3 WHERE id=?1",
                                      session_id, result.seq, result.hash);
  if (!update) return std::unexpected(std::move(update.error()));
  if (auto ran = update->run(); !ran) return std::unexpected(std::move(ran.error()));
  if (auto committed = transaction->commit(); !committed) return std::unexpected(std::move(committed.error()));
  return result;
}

// For an unreadable row the visitor reports it and answers success, so the walk goes on. Only a
// failed prepare, bind or step fails the whole list.
std::expected<std::vector<Head>, db::Error> heads(sqlite3* db, std::string_view attempt_id) {
  auto stmt = sql::Statement::bound(
      db, "SELECT id, head_seq, head_hash FROM integrity_sessions WHERE attempt_id=?1 ORDER BY started_at", attempt_id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::vector<Head> out;
  auto done = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
    auto id = row.text(0);
    auto seq = row.int64(1);
    auto hash = row.text(2);
    const db::Error* error = !id ? &id.error() : !seq ? &seq.error() : !hash ? &hash.error() : nullptr;
    if (error != nullptr) {
      report_skipped("session", loose_text(row, 0), *error);
      return {};
    }
    out.push_back(Head{std::move(*id), *seq, std::move(*hash)});
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<std::vector<StoredEvent>, db::Error> events(sqlite3* db, std::string_view attempt_id) {
  auto stmt = sql::Statement::bound(db,
                                    "SELECT e.session_id, e.seq, e.ts, e.type, e.severity, e.confidence, e.detail "
                                    "FROM integrity_events e JOIN integrity_sessions s ON s.id = e.session_id "
                                    "WHERE s.attempt_id=?1 ORDER BY e.ts, e.seq",
                                    attempt_id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::vector<StoredEvent> out;
  auto done = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
    StoredEvent event;
    auto id = row.text(0);
    auto seq = row.int64(1);
    // Starts as success and is assigned only when id and seq were readable, so the error reported
    // is that of the first unreadable column.
    std::expected<void, db::Error> tail;
    if (id && seq) tail = read_event_tail(row, 2, event.fields);
    const db::Error* error = !id ? &id.error() : !seq ? &seq.error() : !tail ? &tail.error() : nullptr;
    if (error != nullptr) {
      report_skipped("event", loose_text(row, 0), *error);
      return {};
    }
    event.session_id = std::move(*id);
    event.fields.seq = *seq;
    out.push_back(std::move(event));
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

namespace {

struct SessionRow {
  std::string id;
  std::string attempt_id;
  std::string policy;
  std::int64_t head_seq = 0;
  std::string head_hash;
  bool readable = false;
};

// Carries the hash the next event builds on and the number it must have. The first break stays in
// broken_at and later rows are only counted: for stored numbers 1, 2, 4, 5, 6 the third row has 4
// where 3 is due, so broken_at is 4 and events ends at 5.
std::expected<void, db::Error> verify_events(sqlite3* db, const SessionRow& session, Verification& out) {
  auto stmt = sql::Statement::bound(db,
                                    "SELECT seq, ts, type, severity, confidence, detail, hash FROM integrity_events "
                                    "WHERE session_id=?1 ORDER BY seq",
                                    session.id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::string running = genesis_hash(session.id, session.attempt_id, session.policy);
  std::int64_t expected = 1;
  auto done = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
    ++out.events;
    if (out.broken_at) return {};  // keep counting the rows read
    auto seq = row.int64(0);
    if (!seq) {
      // The row has no readable number of its own, so the one that was due is reported.
      out.broken_at = expected;
      return {};
    }
    if (*seq != expected) {
      out.broken_at = *seq;
      return {};
    }
    EventFields fields;
    fields.seq = expected;
    auto hash = row.text(6);
    // An unreadable column breaks the chain just as a differing hash does, and the order of the
    // tests keeps *hash from being used when hash holds an error.
    if (!read_event_tail(row, 1, fields) || !hash || event_hash(running, fields) != *hash) {
      out.broken_at = *seq;
      return {};
    }
    running = std::move(*hash);
    ++expected;
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // Events missing from the end leave the remaining rows correctly linked, and only the head shows
  // the loss: rows 1 to 3 with head_seq 5 leave expected at 4, and 3 against 5 sets broken_at to
  // 5.
  if (!out.broken_at && (session.head_seq != expected - 1 || session.head_hash != running))
    out.broken_at = session.head_seq;
  return {};
}

}  // namespace

// Gives one result per session row. Unlike heads, it keeps a row it cannot read, so that a damaged
// session shows as broken instead of going missing. An SQLite error in listing or checking fails
// the whole call.
std::expected<std::vector<Verification>, db::Error> verify(sqlite3* db, std::string_view attempt_id) {
  auto stmt = sql::Statement::bound(db,
                                    "SELECT id, attempt_id, policy, head_seq, head_hash FROM integrity_sessions "
                                    "WHERE attempt_id=?1 ORDER BY started_at",
                                    attempt_id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  std::vector<SessionRow> sessions;
  auto listed = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
    SessionRow session;
    auto id = row.text(0);
    auto attempt = row.text(1);
    auto policy = row.text(2);
    auto seq = row.int64(3);
    auto hash = row.text(4);
    session.id = id ? *id : loose_text(row, 0);
    if (seq) session.head_seq = *seq;
    if (hash) session.head_hash = *hash;
    session.readable = id && attempt && policy && seq && hash;
    if (session.readable) {
      session.attempt_id = std::move(*attempt);
      session.policy = std::move(*policy);
    } else {
      const db::Error& error = !id        ? id.error()
                               : !attempt ? attempt.error()
                               : !policy  ? policy.error()
                               : !seq     ? seq.error()
                                          : hash.error();
      report_skipped("session", session.id, error);
    }
    sessions.push_back(std::move(session));
    return {};
  });
  if (!listed) return std::unexpected(std::move(listed.error()));

  std::vector<Verification> out;
  for (const SessionRow& session : sessions) {
    Verification v;
    v.session_id = session.id;
    v.head_seq = session.head_seq;
    v.head_hash = session.head_hash;
    if (!session.readable) {
      // Event numbers start at 1, so 0 puts the break before the first event. The events are not
      // walked, since the check needs all the session's columns.
      v.broken_at = 0;
    } else if (auto checked = verify_events(db, session, v); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
    v.ok = !v.broken_at;
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace quarn::integrity
