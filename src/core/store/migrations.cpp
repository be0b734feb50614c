#include "core/store/migrations.h"

#include <utility>

#include "core/store/sql.h"

namespace quarn::db {
namespace {

constexpr std::string_view k0001Init = R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE questions (
  slug TEXT PRIMARY KEY,
  section TEXT,
  frontmatter TEXT,
  body TEXT,
  body_hash TEXT,
  build_id TEXT
);
CREATE TABLE test_cases (
  slug TEXT,
  idx INT,
  input BLOB,
  expected BLOB,
  hidden INT,
  PRIMARY KEY (slug, idx)
);
CREATE TABLE assets (path TEXT PRIMARY KEY, hash TEXT);
CREATE TABLE progress (slug TEXT PRIMARY KEY, status TEXT, updated_at INT, deleted_at INT);
CREATE TABLE bookmarks (id TEXT PRIMARY KEY, payload TEXT, updated_at INT, deleted_at INT);
CREATE TABLE annotations (id TEXT PRIMARY KEY, doc_key TEXT, payload TEXT, updated_at INT, deleted_at INT);
CREATE TABLE oa_attempts (id TEXT PRIMARY KEY, payload TEXT, updated_at INT);
CREATE TABLE submissions (
  id TEXT PRIMARY KEY,
  slug TEXT,
  lang TEXT,
  source_hash TEXT,
  local_verdict TEXT,
  server_verdict TEXT,
  created_at INT
);
CREATE TABLE outbox (
  op_id TEXT PRIMARY KEY,
  tbl TEXT,
  row_id TEXT,
  op TEXT,
  payload TEXT,
  created_at INT
);
CREATE VIRTUAL TABLE questions_fts USING fts5(slug, title, body);
)sql";

constexpr std::string_view k0002Files = R"sql(
CREATE TABLE files (path TEXT PRIMARY KEY, data BLOB, hash TEXT, build_id TEXT);
)sql";

constexpr std::string_view k0003Oa = R"sql(
CREATE TABLE oa_templates (id TEXT PRIMARY KEY, payload TEXT, created_at INT);
)sql";

// Content tables only: the user's own data (annotations, progress) lives elsewhere, out of reach of
// the notes synchronisation.
constexpr std::string_view k0004Notes = R"sql(
CREATE TABLE notes (path TEXT PRIMARY KEY, body TEXT, hash TEXT, updated_at INT);
CREATE TABLE note_assets (path TEXT PRIMARY KEY, data BLOB, hash TEXT);
CREATE VIRTUAL TABLE notes_fts USING fts5(path, body);
)sql";

// Every opening of a note looks up its annotations by doc_key.
constexpr std::string_view k0005AnnotationsIndex = R"sql(
CREATE INDEX IF NOT EXISTS idx_annotations_doc_key ON annotations (doc_key);
)sql";

constexpr std::string_view k0006CpSheet = R"sql(
CREATE TABLE cp_sheet (
  slug TEXT PRIMARY KEY,
  payload TEXT,
  topic TEXT,
  ord INT,
  hash TEXT,
  updated_at INT
);
CREATE INDEX IF NOT EXISTS idx_cp_sheet_topic ON cp_sheet (topic, ord);
)sql";

// Progress was keyed by slug alone and so shared by every account on the machine. The store cannot
// tell whose the old rows are (sign-in lives in the pages), so they are kept under "__legacy__" for
// the first account that signs in afterwards to adopt.
constexpr std::string_view k0007ProgressUid = R"sql(
CREATE TABLE progress_v2 (
  uid TEXT NOT NULL DEFAULT '__legacy__',
  slug TEXT NOT NULL,
  status TEXT,
  updated_at INT,
  deleted_at INT,
  PRIMARY KEY (uid, slug)
);
INSERT INTO progress_v2 (uid, slug, status, updated_at, deleted_at)
  SELECT '__legacy__', slug, status, updated_at, deleted_at FROM progress;
DROP TABLE progress;
ALTER TABLE progress_v2 RENAME TO progress;
)sql";

// Each session's events form an append-only SHA-256 chain (each hash covers the previous one). A
// restart starts a fresh session rather than continuing a possibly torn chain.
constexpr std::string_view k0008Integrity = R"sql(
CREATE TABLE IF NOT EXISTS integrity_sessions (
  id TEXT PRIMARY KEY,
  attempt_id TEXT NOT NULL,
  policy TEXT NOT NULL DEFAULT '{}',
  started_at INT NOT NULL,
  ended_at INT,
  head_seq INT NOT NULL DEFAULT 0,
  head_hash TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_integrity_sessions_attempt ON integrity_sessions (attempt_id);
CREATE TABLE IF NOT EXISTS integrity_events (
  session_id TEXT NOT NULL,
  seq INT NOT NULL,
  ts INT NOT NULL,
  type TEXT NOT NULL,
  severity TEXT NOT NULL,
  confidence REAL NOT NULL,
  detail TEXT NOT NULL DEFAULT '{}',
  prev_hash TEXT NOT NULL,
  hash TEXT NOT NULL,
  PRIMARY KEY (session_id, seq)
);
)sql";

// One picture per confirmed event, keyed like its integrity_events row so reports can join the two.
constexpr std::string_view k0009IntegrityEvidence = R"sql(
CREATE TABLE IF NOT EXISTS integrity_evidence (
  session_id TEXT NOT NULL,
  seq INT NOT NULL,
  image BLOB NOT NULL,
  created_at INT NOT NULL,
  PRIMARY KEY (session_id, seq)
);
)sql";

bool applied(sqlite3* db, std::string_view name) {
  auto statement = sql::Statement::prepare(db, "SELECT 1 FROM schema_migrations WHERE name=?1");
  if (!statement || !statement->bind_text(1, name)) return false;
  const auto stepped = statement->step();
  return stepped && *stepped == sql::Step::row;
}

std::expected<void, Error> apply(sqlite3* db, const Migration& migration) {
  auto transaction = sql::Transaction::begin(db);
  if (!transaction) return std::unexpected(std::move(transaction.error()));
  if (auto ran = sql::exec(db, migration.script); !ran) return ran;
  auto record = sql::Statement::prepare(
      db, "INSERT INTO schema_migrations (name, applied_at) VALUES (?1, CAST(strftime('%s','now') AS INTEGER))");
  if (!record) return std::unexpected(std::move(record.error()));
  if (auto bound = record->bind_text(1, migration.name); !bound) return bound;
  if (auto inserted = record->run(); !inserted) return inserted;
  return transaction->commit();
}

}  // namespace

const std::array<Migration, 9> MIGRATIONS = {{
    {"0001_init", k0001Init},
    {"0002_files", k0002Files},
    {"0003_oa", k0003Oa},
    {"0004_notes", k0004Notes},
    {"0005_annotations_index", k0005AnnotationsIndex},
    {"0006_cp_sheet", k0006CpSheet},
    {"0007_progress_uid", k0007ProgressUid},
    {"0008_integrity", k0008Integrity},
    {"0009_integrity_evidence", k0009IntegrityEvidence},
}};

std::expected<void, Error> run_migrations(sqlite3* db) { return run_migrations(db, MIGRATIONS); }

std::expected<void, Error> run_migrations(sqlite3* db, std::span<const Migration> migrations) {
  if (auto created =
          sql::exec(db, "CREATE TABLE IF NOT EXISTS schema_migrations (name TEXT PRIMARY KEY, applied_at INT)");
      !created)
    return created;
  for (const Migration& migration : migrations) {
    if (applied(db, migration.name)) continue;
    if (auto done = apply(db, migration); !done) return done;
  }
  return {};
}

}  // namespace quarn::db
