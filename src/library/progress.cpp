/*
 * Keeps each user's status per question slug in the `progress` table and answers look-ups, a
 * per-day history and the take-over of legacy rows as JSON. Each function does its work inside one
 * store::with_store call, with values bound as parameters. A row with `deleted_at` set is hidden
 * from the reads, and writing a status again brings it back. The write's time stamp is what the
 * history later groups by.
 */
#include "library/progress.h"

#include <sqlite3.h>

#include <utility>

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::library {

namespace {

using Answer = std::expected<Json, db::Error>;

}  // namespace

// Inserts or updates the single row of this user and slug; the conflict clause relies on a unique
// key over (uid, slug). The status text is stored as given, and activity counts only the exact
// text 'solved'. Repeating the same status still renews updated_at, which can move the question to
// a later day in the history.
Result set_progress(Db& db, const std::string& uid, const std::string& slug, const std::string& status) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn,
                                      "INSERT INTO progress(uid, slug, status, updated_at, deleted_at) "
                                      "VALUES(?1, ?2, ?3, CAST(strftime('%s','now') AS INTEGER), NULL) "
                                      "ON CONFLICT(uid, slug) DO UPDATE SET status=excluded.status, "
                                      "updated_at=excluded.updated_at, deleted_at=NULL",
                                      uid, slug, status);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    if (auto ran = stmt->run(); !ran) return std::unexpected(std::move(ran.error()));
    return Json(nullptr);
  });
}

// The join supplies the section, which progress rows do not hold. It also hides progress for a
// slug that has no question row at present; the progress row itself stays and shows again if the
// question returns.
Result list_progress(Db& db, const std::string& uid, const std::string& section) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT p.slug, p.status FROM progress p JOIN questions q ON q.slug = p.slug "
                                      "WHERE p.uid=?1 AND q.section=?2 AND p.deleted_at IS NULL "
                                      "AND typeof(p.status)='text' ORDER BY p.slug",
                                      uid, section);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    // Starting from an object makes a section without progress answer {} and not null.
    Json out = Json::object();
    auto read = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
      auto slug = row.text(0);
      if (!slug) return std::unexpected(std::move(slug.error()));
      auto status = row.text(1);
      if (!status) return std::unexpected(std::move(status.error()));
      out[*slug] = std::move(*status);
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  });
}

Result get_progress(Db& db, const std::string& uid, const std::string& slug) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT status FROM progress "
                                      "WHERE uid=?1 AND slug=?2 AND deleted_at IS NULL AND typeof(status)='text'",
                                      uid, slug);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    auto status = sql::first_row(*stmt, [](const sql::Statement& row) { return row.text(0); });
    if (!status) return std::unexpected(std::move(status.error()));
    // No row, a deleted row and a status that is not text all answer the same null.
    if (!status->has_value()) return Json(nullptr);
    return Json(std::move(**status));
  });
}

// Counts solved questions by the local calendar day of their last write. As there is one row per
// slug, a question counts once, on its latest day: two slugs last written as solved on one day
// give that day {"solved": 2}. The questions table is not consulted, so progress on a removed
// question still counts.
Result activity(Db& db, const std::string& uid) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    // A legacy time the day computation cannot take (milliseconds, a date text, NULL) gives no day: such
    // a row is left out rather than failing the whole history.
    auto stmt = sql::Statement::bound(conn,
                                      "SELECT date(updated_at, 'unixepoch', 'localtime') AS day, COUNT(*) "
                                      "FROM progress WHERE uid=?1 AND status='solved' AND deleted_at IS NULL "
                                      "AND date(updated_at, 'unixepoch', 'localtime') IS NOT NULL "
                                      "GROUP BY day ORDER BY day",
                                      uid);
    if (!stmt) return std::unexpected(std::move(stmt.error()));
    Json out = Json::object();
    auto read = sql::for_each_row(*stmt, [&](const sql::Statement& row) -> std::expected<void, db::Error> {
      auto day = row.text(0);
      if (!day) return std::unexpected(std::move(day.error()));
      auto count = row.int64(1);
      if (!count) return std::unexpected(std::move(count.error()));
      out[*day] = Json{{"solved", *count}};
      return {};
    });
    if (!read) return std::unexpected(std::move(read.error()));
    return out;
  });
}

// Moves the legacy rows to this user, then deletes those that could not move; the reverse order
// would leave nothing to adopt. With legacy slugs a, b and c and a user who already has b, rows a
// and c move, legacy b is deleted and the answer is 2. The user's own row wins even when it is
// marked deleted. Once no legacy rows are left, a further call answers 0.
Result adopt_legacy_progress(Db& db, const std::string& uid) {
  return store::with_store(db, [&](sqlite3* conn) -> Answer {
    // OR IGNORE skips each legacy row whose slug the user already has: the user's own row wins.
    auto adopt = sql::Statement::bound(conn, "UPDATE OR IGNORE progress SET uid=?1 WHERE uid=?2", uid, kLegacyUid);
    if (!adopt) return std::unexpected(std::move(adopt.error()));
    if (auto ran = adopt->run(); !ran) return std::unexpected(std::move(ran.error()));
    // Read before the DELETE runs, because sqlite3_changes64 reports the latest finished write and
    // would then give the number of leftovers.
    const auto adopted = static_cast<std::uint64_t>(sqlite3_changes64(conn));
    auto leftovers = sql::Statement::bound(conn, "DELETE FROM progress WHERE uid=?1", kLegacyUid);
    if (!leftovers) return std::unexpected(std::move(leftovers.error()));
    if (auto ran = leftovers->run(); !ran) return std::unexpected(std::move(ran.error()));
    return Json(adopted);
  });
}

}  // namespace quarn::library
