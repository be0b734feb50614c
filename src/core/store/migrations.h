// The store's schema: one ordered list of named migrations, applied once each per store.
//
// Every table of every subsystem comes from MIGRATIONS. A store records each applied migration in
//
//   schema_migrations(name TEXT PRIMARY KEY, applied_at INT)     applied_at: Unix seconds, set by SQLite
//
// which the run creates when absent. A migration runs when its record is missing (a failing look-up
// counts as missing); its script and its record are written in one transaction, so a migration that
// fails or is interrupted part-way leaves nothing behind and runs again from its first statement at the
// next opening. A recorded migration never runs again, whatever the tables look like: a schema change
// is a new migration appended with the next number, never an edit of an earlier entry.
//
//   #  name                       creates
//   1  0001_init                  meta, questions, test_cases, assets, progress (slug-keyed), bookmarks,
//                                 annotations, oa_attempts, submissions, outbox; FTS5 questions_fts
//   2  0002_files                 files
//   3  0003_oa                    oa_templates
//   4  0004_notes                 notes, note_assets; FTS5 notes_fts
//   5  0005_annotations_index     idx_annotations_doc_key
//   6  0006_cp_sheet              cp_sheet, idx_cp_sheet_topic
//   7  0007_progress_uid          progress rebuilt keyed by (uid, slug); older rows kept under "__legacy__"
//   8  0008_integrity             integrity_sessions, idx_integrity_sessions_attempt, integrity_events
//   9  0009_integrity_evidence    integrity_evidence
//
// test_cases, bookmarks, submissions, outbox and cp_sheet are created and never read or written.
//
// Thread safety: the run uses the connection without any lock; it happens only while the store is
// being opened, before any command can reach it.
#pragma once

#include <sqlite3.h>

#include <array>
#include <expected>
#include <span>
#include <string_view>

#include "core/store/db.h"

namespace quarn::db {

struct Migration {
  std::string_view name;
  std::string_view script;  // statements separated by semicolons; no transaction statements
};

extern const std::array<Migration, 9> MIGRATIONS;

// Brings the store up to date with MIGRATIONS; stops at the first error, which it returns.
std::expected<void, Error> run_migrations(sqlite3* db);

// The same with another list (tests inject failing migrations through it).
std::expected<void, Error> run_migrations(sqlite3* db, std::span<const Migration> migrations);

}  // namespace quarn::db
