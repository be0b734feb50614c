#include "library/progress.h"

#include <sqlite3.h>

#include "core/store/access.h"
#include "core/store/sql.h"

namespace quarn::library {

namespace {

std::expected<sql::Statement, std::string> prepare_bound(sqlite3* db, const char* sql,
                                                         std::initializer_list<std::string_view> texts) {
  auto stmt = sql::Statement::prepare(db, sql);
  if (!stmt) return std::unexpected(stmt.error().message);
  int index = 1;
  for (std::string_view text : texts) {
    if (auto bound = stmt->bind_text(index++, text); !bound) return std::unexpected(bound.error().message);
  }
  return std::move(*stmt);
}

}  // namespace

Result set_progress(Db& db, const std::string& uid, const std::string& slug, const std::string& status) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = prepare_bound(handle(*held),
                            "INSERT INTO progress(uid, slug, status, updated_at, deleted_at) "
                            "VALUES(?1, ?2, ?3, CAST(strftime('%s','now') AS INTEGER), NULL) "
                            "ON CONFLICT(uid, slug) DO UPDATE SET status=excluded.status, "
                            "updated_at=excluded.updated_at, deleted_at=NULL",
                            {uid, slug, status});
  if (!stmt) return std::unexpected(stmt.error());
  if (auto ran = stmt->run(); !ran) return store_error(ran.error());
  return Json(nullptr);
}

Result list_progress(Db& db, const std::string& uid, const std::string& section) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = prepare_bound(handle(*held),
                            "SELECT p.slug, p.status FROM progress p JOIN questions q ON q.slug = p.slug "
                            "WHERE p.uid=?1 AND q.section=?2 AND p.deleted_at IS NULL AND p.status IS NOT NULL "
                            "ORDER BY p.slug",
                            {uid, section});
  if (!stmt) return std::unexpected(stmt.error());
  Json out = Json::object();
  for (;;) {
    auto step = stmt->step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) return out;
    auto slug = stmt->text(0);
    if (!slug) return std::unexpected(slug.error());
    auto status = stmt->text(1);
    if (!status) return std::unexpected(status.error());
    out[*slug] = std::move(*status);
  }
}

Result get_progress(Db& db, const std::string& uid, const std::string& slug) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = prepare_bound(handle(*held),
                            "SELECT status FROM progress "
                            "WHERE uid=?1 AND slug=?2 AND deleted_at IS NULL AND status IS NOT NULL",
                            {uid, slug});
  if (!stmt) return std::unexpected(stmt.error());
  auto step = stmt->step();
  if (!step) return store_error(step.error());
  if (*step == sql::Step::done) return Json(nullptr);
  auto status = stmt->text(0);
  if (!status) return std::unexpected(status.error());
  return Json(std::move(*status));
}

Result activity(Db& db, const std::string& uid) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  auto stmt = prepare_bound(handle(*held),
                            "SELECT date(updated_at, 'unixepoch', 'localtime') AS day, COUNT(*) FROM progress "
                            "WHERE uid=?1 AND status='solved' AND deleted_at IS NULL AND updated_at IS NOT NULL "
                            "GROUP BY day ORDER BY day",
                            {uid});
  if (!stmt) return std::unexpected(stmt.error());
  Json out = Json::object();
  for (;;) {
    auto step = stmt->step();
    if (!step) return store_error(step.error());
    if (*step == sql::Step::done) return out;
    auto day = stmt->text(0);
    if (!day) return std::unexpected(day.error());
    auto count = stmt->int64(1);
    if (!count) return std::unexpected(count.error());
    out[*day] = Json{{"solved", *count}};
  }
}

Result adopt_legacy_progress(Db& db, const std::string& uid) {
  auto held = lock(db);
  if (!held) return std::unexpected(held.error());
  sqlite3* conn = handle(*held);
  // OR IGNORE skips each legacy row whose slug the user already has: the user's own row wins.
  auto adopt = prepare_bound(conn, "UPDATE OR IGNORE progress SET uid=?1 WHERE uid=?2", {uid, kLegacyUid});
  if (!adopt) return std::unexpected(adopt.error());
  if (auto ran = adopt->run(); !ran) return store_error(ran.error());
  const auto adopted = static_cast<std::uint64_t>(sqlite3_changes64(conn));
  auto leftovers = prepare_bound(conn, "DELETE FROM progress WHERE uid=?1", {kLegacyUid});
  if (!leftovers) return std::unexpected(leftovers.error());
  if (auto ran = leftovers->run(); !ran) return store_error(ran.error());
  return Json(adopted);
}

}  // namespace quarn::library
