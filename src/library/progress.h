// Per-user progress: one status per (uid, slug) in `progress`, and the per-day count of solved
// questions.
//
//   progress  uid (default "__legacy__"), slug, status, updated_at (Unix seconds, the store's clock),
//             deleted_at (tombstone; every write clears it, every read skips rows carrying one)
//   key       (uid, slug)
//
// Rows recorded before progress was kept per account carry the uid "__legacy__"; the first account to
// adopt them takes them over. Such old rows may hold a status that is not text (NULL, a blob) or an
// update time that is not Unix seconds (NULL, milliseconds, a date text): the reads leave them out
// instead of failing, so one damaged row cannot hide a user's whole history. (Activity counts a row
// whenever SQLite's date(updated_at, 'unixepoch') gives a day, so a numeric text of seconds counts.)
//
// Every body takes the Db lock for its own statements and opens no transaction; errors answer the
// store's text. Safe to call from any thread.
#pragma once

#include <string>

#include "core/ipc/command.h"
#include "core/store/db.h"

namespace quarn::library {

inline constexpr const char* kLegacyUid = "__legacy__";

// Inserts or replaces the status; renews updated_at and clears deleted_at. Answers null.
Result set_progress(Db& db, const std::string& uid, const std::string& slug, const std::string& status);

// {slug: status} of the user's live rows whose question lies in `section`, slugs ascending.
Result list_progress(Db& db, const std::string& uid, const std::string& section);

// The status of the user's live row, or null.
Result get_progress(Db& db, const std::string& uid, const std::string& slug);

// {"YYYY-MM-DD": {"solved": n}}: the user's live solved rows by the local calendar day of their last
// write (the process's time zone at the moment of the call), days ascending. Rows of questions that
// the content no longer has still count.
Result activity(Db& db, const std::string& uid);

// Gives the legacy rows to `uid` (a slug the user already has keeps the user's row), deletes the
// legacy rows left over, answers the number moved. Holds the lock across both statements.
Result adopt_legacy_progress(Db& db, const std::string& uid);

}  // namespace quarn::library
