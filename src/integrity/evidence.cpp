/*
 * Keeps one image per session and event number in integrity_evidence, and reads it back singly or
 * as a list of keys for an attempt. Each function binds its values into one statement, returns a
 * failed bind as the error, and otherwise runs or reads it on the caller's connection. The size
 * limit is applied by the command handler before store_evidence is called.
 */
#include "integrity/evidence.h"

#include "core/store/sql.h"
#include "integrity/chain.h"

namespace quarn::integrity {

std::string too_large_text(std::size_t bytes) {
  return "evidence image too large (" + decimal(static_cast<std::int64_t>(bytes)) + " bytes)";
}

std::expected<void, db::Error> store_evidence(sqlite3* db, std::string_view session_id, std::int64_t seq,
                                              const std::vector<std::uint8_t>& image) {
  // A second image for the same session and seq replaces the first, and created_at moves with it,
  // so it holds the time of the last write.
  auto stmt = sql::Statement::bound(db,
                                    "INSERT INTO integrity_evidence (session_id, seq, image, created_at) "
                                    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(session_id, seq) "
                                    "DO UPDATE SET image=?3, created_at=?4",
                                    session_id, seq, image, now_ms());
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return stmt->run();
}

std::expected<std::optional<std::vector<std::uint8_t>>, db::Error> get_evidence(sqlite3* db,
                                                                                std::string_view session_id,
                                                                                std::int64_t seq) {
  auto stmt =
      sql::Statement::bound(db, "SELECT image FROM integrity_evidence WHERE session_id=?1 AND seq=?2", session_id, seq);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return sql::first_row(*stmt, [](const sql::Statement& row) { return row.blob(0); });
}

std::expected<std::vector<EvidenceKey>, db::Error> list_evidence(sqlite3* db, std::string_view attempt_id) {
  // Evidence is keyed by session, so the join supplies the attempt; a row whose session is absent
  // is left out. There is no ORDER BY, so callers must not rely on the order.
  auto stmt = sql::Statement::bound(db,
                                    "SELECT e.session_id, e.seq FROM integrity_evidence e "
                                    "JOIN integrity_sessions s ON s.id = e.session_id WHERE s.attempt_id=?1",
                                    attempt_id);
  if (!stmt) return std::unexpected(std::move(stmt.error()));
  return sql::rows(*stmt, [](const sql::Statement& row) -> std::expected<EvidenceKey, db::Error> {
    auto id = row.text(0);
    if (!id) return std::unexpected(std::move(id.error()));
    auto seq = row.int64(1);
    if (!seq) return std::unexpected(std::move(seq.error()));
    return EvidenceKey{std::move(*id), *seq};
  });
}

}  // namespace quarn::integrity
