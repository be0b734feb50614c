#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include "support/temp_dir.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/store/db.h"
#include "core/store/migrations.h"
#include "core/store/sql.h"

namespace fs = std::filesystem;
using quarn::sql::Statement;
using quarn::sql::Step;

namespace {

using TempDir = ::quarn::test_support::TempDir;

// Equality covers every field, and the type is compared as declared text, so a column declared
// INTEGER does not match one expected as INT.
struct Column {
  std::string name;
  std::string type;
  bool notnull = false;
  std::optional<std::string> dflt = std::nullopt;  // as SQLite keeps the default's text
  int pk = 0;                                      // position in the primary key, 0 when not part of it
  bool operator==(const Column&) const = default;
};

// GoogleTest finds this overload through argument-dependent lookup and uses it in failure
// messages, which would otherwise show the column as raw bytes.
void PrintTo(const Column& c, std::ostream* os) {
  *os << "{" << c.name << " " << c.type << (c.notnull ? " NOT NULL" : "") << " dflt=" << c.dflt.value_or("<null>")
      << " pk=" << c.pk << "}";
}

Column text(const char* name, int pk = 0) { return {name, "TEXT", false, std::nullopt, pk}; }
Column integer(const char* name) { return {name, "INT", false, std::nullopt, 0}; }
Column blob(const char* name) { return {name, "BLOB", false, std::nullopt, 0}; }
// This and the next two helpers take a column by value and return the changed copy, so they nest:
// key(required(integer("seq")), 2) is an INT NOT NULL column in second key position.
Column required(Column c) {
  c.notnull = true;
  return c;
}
// The default is SQL text, so a string keeps its quotes: "'{}'" matches DEFAULT '{}', while "0"
// matches DEFAULT 0.
Column with_default(Column c, const char* dflt) {
  c.dflt = dflt;
  return c;
}
Column key(Column c, int pk) {
  c.pk = pk;
  return c;
}

// The store's ordinary tables as every fresh store must have them.
const std::map<std::string, std::vector<Column>>& expected_tables() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  // Columns stand in table order because the comparison is ordered. A migration that changes a
  // table needs the same change here.
  static const std::map<std::string, std::vector<Column>> tables = {
      {"schema_migrations", {text("name", 1), integer("applied_at")}},
      {"meta", {text("key", 1), text("value")}},
      {"questions",
       {text("slug", 1), text("section"), text("frontmatter"), text("body"), text("body_hash"), text("build_id")}},
      {"test_cases", {text("slug", 1), key(integer("idx"), 2), blob("input"), blob("expected"), integer("hidden")}},
      {"assets", {text("path", 1), text("hash")}},
      {"progress",
       {with_default(required(text("uid", 1)), "'__legacy__'"), required(text("slug", 2)), text("status"),
        integer("updated_at"), integer("deleted_at")}},
      {"bookmarks", {text("id", 1), text("payload"), integer("updated_at"), integer("deleted_at")}},
      {"annotations", {text("id", 1), text("doc_key"), text("payload"), integer("updated_at"), integer("deleted_at")}},
      {"oa_attempts", {text("id", 1), text("payload"), integer("updated_at")}},
      {"submissions",
       {text("id", 1), text("slug"), text("lang"), text("source_hash"), text("local_verdict"), text("server_verdict"),
        integer("created_at")}},
      {"outbox", {text("op_id", 1), text("tbl"), text("row_id"), text("op"), text("payload"), integer("created_at")}},
      {"files", {text("path", 1), blob("data"), text("hash"), text("build_id")}},
      {"oa_templates", {text("id", 1), text("payload"), integer("created_at")}},
      {"notes", {text("path", 1), text("body"), text("hash"), integer("updated_at")}},
      {"note_assets", {text("path", 1), blob("data"), text("hash")}},
      {"cp_sheet",
       {text("slug", 1), text("payload"), text("topic"), integer("ord"), text("hash"), integer("updated_at")}},
      {"integrity_sessions",
       {text("id", 1), required(text("attempt_id")), with_default(required(text("policy")), "'{}'"),
        required(integer("started_at")), integer("ended_at"), with_default(required(integer("head_seq")), "0"),
        required(text("head_hash"))}},
      {"integrity_events",
       {required(text("session_id", 1)), key(required(integer("seq")), 2), required(integer("ts")),
        required(text("type")), required(text("severity")), required(Column{"confidence", "REAL"}),
        with_default(required(text("detail")), "'{}'"), required(text("prev_hash")), required(text("hash"))}},
      {"integrity_evidence",
       {required(text("session_id", 1)), key(required(integer("seq")), 2), required(blob("image")),
        required(integer("created_at"))}},
  };
  return tables;
}

// Lists the visible columns in order; the hidden columns that FTS5 adds to its tables are filtered
// out before the comparison.
const std::map<std::string, std::vector<std::string>>& expected_fts_tables() {
  static const std::map<std::string, std::vector<std::string>> tables = {
      {"questions_fts", {"slug", "title", "body"}},
      {"notes_fts", {"path", "body"}},
  };
  return tables;
}

// Column order is part of equality: an index on (topic, ord) differs from one on (ord, topic).
struct Index {
  std::string name;
  bool unique = false;
  std::string origin;  // "pk" for a primary key's own index, "c" for a created one
  std::vector<std::string> columns;
  bool operator==(const Index&) const = default;
};

void PrintTo(const Index& i, std::ostream* os) {
  *os << "{" << i.name << " unique=" << i.unique << " origin=" << i.origin << " (";
  for (const auto& c : i.columns) *os << c << " ";
  *os << ")}";
}

// A table with no entry here is expected to have its primary key's index and no other.
const std::map<std::string, std::vector<Index>>& expected_created_indexes() {
  static const std::map<std::string, std::vector<Index>> indexes = {
      {"annotations", {{"idx_annotations_doc_key", false, "c", {"doc_key"}}}},
      {"cp_sheet", {{"idx_cp_sheet_topic", false, "c", {"topic", "ord"}}}},
      {"integrity_sessions", {{"idx_integrity_sessions_attempt", false, "c", {"attempt_id"}}}},
  };
  return indexes;
}

// Collects the first column of each row. A query that fails to prepare records a test failure and
// yields an empty list, so the calling test carries on.
std::vector<std::string> strings(sqlite3* db, const std::string& query) {
  std::vector<std::string> out;
  auto statement = Statement::prepare(db, query);
  EXPECT_TRUE(statement.has_value()) << query << ": " << statement.error().message;
  while (statement && statement->step() == Step::row) out.push_back(statement->text(0).value());
  return out;
}

// Returns -1 when the query cannot be prepared or gives no row. No test expects a negative count,
// so a broken query cannot pass for an empty result.
std::int64_t count(sqlite3* db, const std::string& query) {
  auto statement = Statement::prepare(db, query);
  if (!statement || !statement->step_row()) return -1;
  return statement->int64(0).value();
}

// Uses table_xinfo rather than table_info because the former also reports hidden and generated
// columns. With visible_only false, such a column in an ordinary table shows up as an unexpected
// extra.
std::vector<Column> columns_of(sqlite3* db, const std::string& table, bool visible_only) {
  std::vector<Column> out;
  auto statement =
      Statement::prepare(db, "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1)");
  EXPECT_TRUE(statement.has_value());
  EXPECT_TRUE(statement->bind_text(1, table).has_value());
  while (statement->step() == Step::row) {
    // A nonzero hidden value marks the columns FTS5 adds itself, such as rank.
    if (visible_only && statement->int64(5).value() != 0) continue;
    out.push_back({statement->text(0).value(), statement->text(1).value(), statement->int64(2).value() != 0,
                   statement->opt_text(3).value(), static_cast<int>(statement->int64(4).value())});
  }
  return out;
}

std::vector<Index> indexes_of(sqlite3* db, const std::string& table) {
  std::vector<Index> out;
  auto list = Statement::prepare(db, "SELECT name, \"unique\", origin FROM pragma_index_list(?1) ORDER BY name");
  EXPECT_TRUE(list.has_value());
  EXPECT_TRUE(list->bind_text(1, table).has_value());
  while (list->step() == Step::row) {
    Index index{list->text(0).value(), list->int64(1).value() != 0, list->text(2).value(), {}};
    // The index name goes into the query text because strings() takes no bound values. Ordering by
    // seqno gives the columns in index order, not table order.
    index.columns = strings(db, "SELECT name FROM pragma_index_info('" + index.name + "') ORDER BY seqno");
    out.push_back(std::move(index));
  }
  return out;
}

// What every table's index list must hold: the primary key's own index (its columns in key order)
// and the created indexes.
std::vector<Index> expected_indexes(const std::string& table, const std::vector<Column>& columns) {
  std::vector<Index> out;
  if (auto it = expected_created_indexes().find(table); it != expected_created_indexes().end()) out = it->second;
  // Keyed by position, so the columns come out in key order wherever they stand in the table. For
  // test_cases, slug at 1 and idx at 2 give (slug, idx).
  std::map<int, std::string> key;
  for (const auto& c : columns)
    if (c.pk > 0) key[c.pk] = c.name;
  // SQLite names automatic indexes by table and number, for example sqlite_autoindex_test_cases_1.
  // This relies on each listed table having a primary key that is not a plain INTEGER one, since
  // that kind gets no index.
  Index primary{"sqlite_autoindex_" + table + "_1", true, "pk", {}};
  for (const auto& [position, name] : key) primary.columns.push_back(name);
  out.push_back(primary);
  // Matches the ORDER BY name in indexes_of, because the two lists are compared element by
  // element.
  std::sort(out.begin(), out.end(), [](const Index& a, const Index& b) { return a.name < b.name; });
  return out;
}

class FreshStore : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so GoogleTest skips the test body and db() is not used
  // without a connection.
  void SetUp() override {
    auto opened = quarn::db::open(dir_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    connection_ = std::move(*opened);
  }
  sqlite3* db() const { return connection_.get(); }

  // Members are destroyed in reverse order, so the connection goes before the directory that holds
  // its file.
  TempDir dir_;
  quarn::db::Connection connection_;
};

TEST_F(FreshStore, OrdinaryTablesHaveExactlyTheExpectedColumnsAndKeys) {
  for (const auto& [table, columns] : expected_tables()) {
    EXPECT_THAT(columns_of(db(), table, false), ::testing::ElementsAreArray(columns)) << table;
    EXPECT_THAT(indexes_of(db(), table), ::testing::ElementsAreArray(expected_indexes(table, columns))) << table;
  }
}

TEST_F(FreshStore, HoldsNineteenTablesTwoFullTextTablesAndThreeNamedIndexes) {
  std::set<std::string> wanted;
  for (const auto& [table, columns] : expected_tables()) wanted.insert(table);
  ASSERT_EQ(wanted.size(), 19u);
  const auto ordinary = strings(db(),
                                "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'table' "
                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  EXPECT_EQ(std::set<std::string>(ordinary.begin(), ordinary.end()), wanted);

  const auto virtual_tables =
      strings(db(), "SELECT name FROM pragma_table_list WHERE schema = 'main' AND type = 'virtual'");
  EXPECT_THAT(virtual_tables, ::testing::UnorderedElementsAre("questions_fts", "notes_fts"));
  for (const auto& [table, columns] : expected_fts_tables()) {
    std::vector<std::string> names;
    for (const auto& c : columns_of(db(), table, true)) names.push_back(c.name);
    EXPECT_EQ(names, columns) << table;
    // fts5 with its columns only: default tokenizer, own copy of the text.
    const auto sql = strings(db(), "SELECT sql FROM sqlite_schema WHERE name = '" + table + "'");
    ASSERT_EQ(sql.size(), 1u);
    EXPECT_THAT(sql[0], ::testing::HasSubstr("fts5("));
    // FTS5 options are written as name=value, so a declaration without an equals sign sets none.
    EXPECT_THAT(sql[0], ::testing::Not(::testing::HasSubstr("=")));
    EXPECT_GT(
        count(db(), "SELECT count(*) FROM pragma_table_list WHERE type = 'shadow' AND name LIKE '" + table + "_%'"), 0);
  }

  // Automatic indexes have NULL in the sql column, so this leaves the ones made by CREATE INDEX.
  EXPECT_THAT(strings(db(), "SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"),
              ::testing::UnorderedElementsAre("idx_annotations_doc_key", "idx_cp_sheet_topic",
                                              "idx_integrity_sessions_attempt"));
  EXPECT_EQ(count(db(), "SELECT count(*) FROM sqlite_schema WHERE name = 'progress_v2'"), 0);
  EXPECT_EQ(count(db(), "SELECT count(*) FROM sqlite_schema WHERE type IN ('trigger', 'view')"), 0);
  // LIKE ignores ASCII case, so lower-case constraints are found too. It searches the whole
  // statement, so a column name containing "check" would also fail this.
  EXPECT_EQ(count(db(), "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%CHECK%' OR sql LIKE '%REFERENCES%'"), 0);
}

TEST_F(FreshStore, RecordsEveryMigrationInOrderWithIntegerSeconds) {
  std::vector<std::string> names;
  for (const auto& m : quarn::db::MIGRATIONS) names.emplace_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"0001_init", "0002_files", "0003_oa", "0004_notes",
                                             "0005_annotations_index", "0006_cp_sheet", "0007_progress_uid",
                                             "0008_integrity", "0009_integrity_evidence"}));
  EXPECT_EQ(strings(db(), "SELECT name FROM schema_migrations ORDER BY rowid"), names);
  // The window is one day either way, wide enough for clock differences, yet a time in
  // milliseconds would be about a thousand times too large and fall outside.
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(
      count(db(),
            "SELECT count(*) FROM schema_migrations WHERE typeof(applied_at) = 'integer' AND applied_at BETWEEN " +
                std::to_string(now - 86400) + " AND " + std::to_string(now + 86400)),
      9);
}

// Opens the file without going through quarn::db::open, so no migration runs until the test asks
// for it. The destructor closes the handle.
struct RawStore {
  explicit RawStore(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
  ~RawStore() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

TEST(Migrations, OlderStoreGetsOnlyTheMissingOnesAndKeepsProgressAsLegacy) {
  TempDir dir;
  {
    // The inner block closes this connection before the store is opened again. The file name has
    // to be the one quarn::db::open uses in that directory.
    RawStore old(dir.path() / "quarn.db");
    ASSERT_TRUE(quarn::db::run_migrations(old.db, std::span(quarn::db::MIGRATIONS).first(6)).has_value());
    // These rows have the four columns progress had after six migrations, with no uid. Setting
    // applied_at to 42 marks the existing records, so a later query can tell them from new ones.
    ASSERT_TRUE(
        quarn::sql::exec(old.db,
                         "INSERT INTO progress VALUES ('two-sum', 'solved', 100, NULL), ('lru', 'attempted', 200, 300);"
                         "UPDATE schema_migrations SET applied_at = 42")
            .has_value());
  }
  auto opened = quarn::db::open(dir.path());
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  sqlite3* db = opened->get();

  EXPECT_EQ(strings(db, "SELECT name FROM schema_migrations WHERE applied_at = 42 ORDER BY rowid"),
            (std::vector<std::string>{"0001_init", "0002_files", "0003_oa", "0004_notes", "0005_annotations_index",
                                      "0006_cp_sheet"}));
  EXPECT_EQ(strings(db, "SELECT name FROM schema_migrations WHERE applied_at <> 42 ORDER BY rowid"),
            (std::vector<std::string>{"0007_progress_uid", "0008_integrity", "0009_integrity_evidence"}));
  // Joining anything with NULL gives NULL in SQL, so ifnull keeps the row readable: two-sum, which
  // has no deleted_at, ends in "-", while lru ends in 300.
  EXPECT_EQ(strings(db,
                    "SELECT uid || '|' || slug || '|' || status || '|' || updated_at || '|' || ifnull(deleted_at, '-') "
                    "FROM progress ORDER BY slug"),
            (std::vector<std::string>{"__legacy__|lru|attempted|200|300", "__legacy__|two-sum|solved|100|-"}));
  // An upgraded table must end up with the same columns, defaults and key as one in a fresh store.
  EXPECT_THAT(columns_of(db, "progress", false), ::testing::ElementsAreArray(expected_tables().at("progress")));
}

TEST(Migrations, FailureInsideAMigrationLeavesNothingAndRunsAgainNextTime) {
  TempDir dir;
  RawStore store(dir.path() / "quarn.db");
  // The second migration fails at its last statement, after a table and an index were created, so
  // there is work to roll back. The third shows whether the run stops at the failure.
  const std::vector<quarn::db::Migration> failing = {
      quarn::db::MIGRATIONS[0],
      {"0002_half",
       "CREATE TABLE half_a (x INT); CREATE INDEX idx_half ON half_a (x); INSERT INTO nowhere VALUES (1);"},
      {"0003_later", "CREATE TABLE later (x INT);"},
  };
  auto first = quarn::db::run_migrations(store.db, failing);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().message, "no such table: nowhere");
  // The first migration stays recorded, so each one is committed on its own and a later failure
  // does not undo it.
  EXPECT_EQ(strings(store.db, "SELECT name FROM schema_migrations"), std::vector<std::string>{"0001_init"});
  EXPECT_EQ(count(store.db, "SELECT count(*) FROM sqlite_schema WHERE name IN ('half_a', 'idx_half', 'later')"), 0);
  // SQLite reports nonzero when no transaction is open.
  EXPECT_NE(sqlite3_get_autocommit(store.db), 0) << "a transaction was left open";

  // The repaired migration starts from its first statement: a leftover half_a would fail its creation.
  const std::vector<quarn::db::Migration> repaired = {
      quarn::db::MIGRATIONS[0],
      {"0002_half", "CREATE TABLE half_a (x INT); CREATE INDEX idx_half ON half_a (x);"},
      {"0003_later", "CREATE TABLE later (x INT);"},
  };
  // Runs on the same connection. The failed migration left no record, so its name is still due,
  // while 0001_init is skipped.
  auto second = quarn::db::run_migrations(store.db, repaired);
  ASSERT_TRUE(second.has_value()) << second.error().message;
  EXPECT_EQ(strings(store.db, "SELECT name FROM schema_migrations ORDER BY rowid"),
            (std::vector<std::string>{"0001_init", "0002_half", "0003_later"}));
  EXPECT_EQ(count(store.db, "SELECT count(*) FROM sqlite_schema WHERE name IN ('half_a', 'idx_half', 'later')"), 3);
}

TEST(Migrations, RecordedMigrationNeverRunsAgainAndUnknownRecordsAreIgnored) {
  TempDir dir;
  {
    auto opened = quarn::db::open(dir.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    // Dropping a table while its migration stays recorded makes a repeated run visible: the table
    // would come back. The extra record stands for a migration this list does not know.
    ASSERT_TRUE(
        quarn::sql::exec(opened->get(), "DROP TABLE files; INSERT INTO schema_migrations VALUES ('9999_future', 1)")
            .has_value());
  }
  auto reopened = quarn::db::open(dir.path());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message;
  EXPECT_EQ(count(reopened->get(), "SELECT count(*) FROM sqlite_schema WHERE name = 'files'"), 0);
  // Nine known migrations plus the unknown record, which reopening neither rejects nor deletes.
  EXPECT_EQ(count(reopened->get(), "SELECT count(*) FROM schema_migrations"), 10);
}

}  // namespace
