/*
 * Opens SQLite stores in temporary directories and checks how a new, healthy, damaged or
 * unreachable one is handled. On corruption, open prints one line, moves the file aside under a
 * name with the current time in seconds, and tries once more; other failures are returned without
 * recovery. RecoveryHooks replaces the clock and the rename step, which makes those names
 * predictable and lets a test refuse a move. Most checks compare directory entries, file contents
 * and captured standard error, so a stray file or an extra message also fails.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/store/db.h"
#include "core/store/migrations.h"
#include "core/store/sql.h"
#include "support/files.h"

namespace fs = std::filesystem;
using quarn::db::RecoveryHooks;

namespace {

using TempDir = ::quarn::test_support::TempDir;

// Replaces any existing content, and binary mode keeps the bytes as given. The stream closes on
// return, so the data is in the file before the store is opened on it.
void write_file(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary);
  out << content;
}

// Lists bare names in one directory without descending; as a set, the result does not depend on
// the order in which the file system returns them.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Ordering by rowid gives the order in which the migrations were recorded, so a comparison with
// the built-in list checks sequence as well as presence. An error during stepping ends the loop
// like the last row does and shows up as a shorter list.
std::vector<std::string> recorded_migrations(sqlite3* db) {
  std::vector<std::string> names;
  auto statement = quarn::sql::Statement::prepare(db, "SELECT name FROM schema_migrations ORDER BY rowid");
  EXPECT_TRUE(statement.has_value());
  while (statement && statement->step() == quarn::sql::Step::row) names.push_back(statement->text(0).value());
  return names;
}

std::vector<std::string> all_migration_names() {
  std::vector<std::string> names;
  for (const auto& m : quarn::db::MIGRATIONS) names.emplace_back(m.name);
  return names;
}

std::string pragma(sqlite3* db, const std::string& name) {
  auto statement = quarn::sql::Statement::prepare(db, "PRAGMA " + name);
  if (!statement || statement->step() != quarn::sql::Step::row) return "<none>";
  const auto as_text = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
  // SQLite converts integer settings to text here, which is why callers compare with "1" or
  // "5000". The text belongs to the statement and is copied into the returned string before the
  // statement is destroyed.
  return as_text != nullptr ? as_text : "<null>";
}

// The instant is captured by value because the hook outlives this call. Only the clock is
// replaced; the rename hook keeps its default.
RecoveryHooks fixed_clock(std::chrono::system_clock::time_point at) {
  RecoveryHooks hooks;
  hooks.now = [at] { return at; };
  return hooks;
}

// Gives the suffix 1700000000 that the expected names of moved files spell out, so the two must
// change together.
constexpr auto kSomeInstant = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

TEST(DbOpen, FreshDirectoryIsCreatedMigratedAndConfigured) {
  TempDir temp;
  // None of these three levels exists yet, so open has to create the parents too.
  const fs::path dir = temp.path() / "missing" / "parents" / "quarn-data";
  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(dir);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_TRUE(fs::is_regular_file(dir / "quarn.db"));
  EXPECT_EQ(recorded_migrations(connection->get()), all_migration_names());

  // The journal mode is stored in the database file, but foreign_keys and busy_timeout belong to a
  // connection. They must therefore be read through the connection that open returned, not through
  // a second one.
  const struct {
    const char* pragma;
    const char* value;
  } settings[] = {{"journal_mode", "wal"}, {"foreign_keys", "1"}, {"busy_timeout", "5000"}};
  for (const auto& setting : settings)
    EXPECT_EQ(pragma(connection->get(), setting.pragma), setting.value) << setting.pragma;
}

TEST(DbOpen, HealthyStoreAtCurrentSchemaIsLeftAlone) {
  TempDir temp;
  {
    auto first = quarn::db::open(temp.path());
    ASSERT_TRUE(first.has_value()) << first.error().message;
    // The value 7 marks the rows written by the first open: a migration recorded again would carry
    // a different time. The block then closes this connection before the store is opened again.
    ASSERT_TRUE(quarn::sql::exec(first->get(),
                                 "INSERT INTO meta VALUES ('kept', 'yes'); "
                                 "UPDATE schema_migrations SET applied_at = 7")
                    .has_value());
  }
  ::testing::internal::CaptureStderr();
  auto second = quarn::db::open(temp.path(), fixed_clock(kSomeInstant));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(second.has_value()) << second.error().message;
  for (const auto& name : entries(temp.path()))
    EXPECT_THAT(name, ::testing::Not(::testing::HasSubstr("corrupt"))) << name;

  auto statement = quarn::sql::Statement::prepare(
      second->get(),
      "SELECT (SELECT value FROM meta WHERE key = 'kept'), "
      "(SELECT count(*) FROM schema_migrations WHERE applied_at = 7), (SELECT count(*) FROM schema_migrations)");
  ASSERT_TRUE(statement && statement->step_row());
  EXPECT_EQ(statement->text(0).value(), "yes");
  // Both counts must equal the number of migrations. If one were recorded anew, the first would
  // drop to 8 while the second stayed at 9. A new migration means raising both numbers.
  EXPECT_EQ(statement->int64(1).value(), 9);
  EXPECT_EQ(statement->int64(2).value(), 9);
}

// Writes a file that SQLite accepts as a database header and then fails on: a real store whose
// schema page was overwritten.
void write_damaged_store(const fs::path& file) {
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_TRUE(quarn::sql::exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)").has_value());
    // Closed before the bytes are read back, so that no open connection holds the file while it is
    // being damaged.
    sqlite3_close(db);
  }
  std::string bytes = quarn::test_support::read_file(file);
  ASSERT_GT(bytes.size(), 200u);
  // The first 100 bytes of an SQLite file are its header and stay intact, so the file still passes
  // as a database. Bytes 100 to 4095, the rest of the first page at the default page size, held
  // the schema and are overwritten.
  for (std::size_t i = 100; i < bytes.size() && i < 4096; ++i) bytes[i] = static_cast<char>(0xA5);
  write_file(file, bytes);
}

// make writes the damaged file at the path it is given, and sqlite_message is the reason open must
// print for that kind of damage.
struct DamagedCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  const char* sqlite_message;
};

class DbRecovery : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DbRecovery, MovesTheStoreAsideAndStartsFresh) {
  TempDir temp;
  const fs::path file = temp.path() / "quarn.db";
  GetParam().make(file);
  // Read before open is called, as the reference for proving that the moved file was not altered.
  const std::string damaged = quarn::test_support::read_file(file);
  write_file(temp.path() / "quarn.db-wal", "old log");
  write_file(temp.path() / "quarn.db-shm", "old index");

  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(temp.path(), fixed_clock(kSomeInstant));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string("[db] database corrupt (") + GetParam().sqlite_message + "); moving it aside and recreating\n");
  ASSERT_TRUE(connection.has_value()) << connection.error().message;

  EXPECT_EQ(quarn::test_support::read_file(temp.path() / "quarn.db.corrupt-1700000000"), damaged);
  EXPECT_EQ(recorded_migrations(connection->get()), all_migration_names());
  // Whatever became of the old side files, none of them serves the fresh store.
  for (const char* side : {"quarn.db-wal", "quarn.db-shm"}) {
    // Missing side files are fine, and the fresh store may have made its own under the same names;
    // only the old contents must not be there.
    if (!fs::exists(temp.path() / side)) continue;
    const std::string content = quarn::test_support::read_file(temp.path() / side);
    EXPECT_NE(content, "old log") << side;
    EXPECT_NE(content, "old index") << side;
  }
}

// The two kinds of damage are noticed at different points: plain text fails the header check,
// while the overwritten page gets past it and fails when the schema is read. Both must lead to the
// same recovery.
INSTANTIATE_TEST_SUITE_P(
    Damaged, DbRecovery,
    ::testing::Values(DamagedCase{"PlainText",
                                  [](const fs::path& f) { write_file(f, std::string(5000, 'x') + "\nnot a store\n"); },
                                  "file is not a database"},
                      DamagedCase{"OverwrittenSchemaPage", write_damaged_store, "database disk image is malformed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbOpen, OtherOpenFailureIsReturnedWithoutRecovery) {
  TempDir temp;
  // A directory in the place of the file makes SQLite fail with SQLITE_CANTOPEN. That says nothing
  // about damaged data, so nothing may be moved and no message printed.
  fs::create_directory(temp.path() / "quarn.db");
  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(temp.path(), fixed_clock(kSomeInstant));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().primary(), SQLITE_CANTOPEN);
  EXPECT_EQ(entries(temp.path()), std::set<std::string>{"quarn.db"});
  EXPECT_TRUE(fs::is_directory(temp.path() / "quarn.db"));
}

TEST(DbOpen, FailedRenameDeletesNothingAndEndsWithTheSecondAttemptsError) {
  TempDir temp;
  write_file(temp.path() / "quarn.db", std::string(5000, 'x'));
  RecoveryHooks hooks = fixed_clock(kSomeInstant);
  int renames = 0;
  // Refuses every move and counts the calls. The counter is captured by reference, so it must
  // outlive the use of hooks.
  hooks.rename = [&renames](const fs::path&, const fs::path&) {
    ++renames;
    return std::make_error_code(std::errc::permission_denied);
  };

  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(temp.path(), hooks);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics, "[db] database corrupt (file is not a database); moving it aside and recreating\n");
  ASSERT_FALSE(connection.has_value());
  // The damaged file is still in place when open tries again, so the second attempt meets the same
  // content and its error is the one returned.
  EXPECT_EQ(connection.error().primary(), SQLITE_NOTADB);
  // One call in all: neither a side file nor a second round of recovery reached the hook.
  EXPECT_EQ(renames, 1);
  EXPECT_EQ(quarn::test_support::read_file(temp.path() / "quarn.db"), std::string(5000, 'x'));
  for (const auto& name : entries(temp.path()))
    EXPECT_THAT(name, ::testing::Not(::testing::HasSubstr("corrupt"))) << name;
}

// SQLite itself usually removes the side files of a file it rejects, so the moving step is driven
// directly here with side files present.
struct MoveCase {
  // Becomes part of the test name, so it may hold only letters, digits and underscores.
  const char* name;
  std::set<std::string> present;             // files written before the move, content = their own name
  std::set<std::string> refused;             // sources whose rename fails
  std::map<std::string, std::string> after;  // every file afterwards -> the content it must hold
};

class MoveAside : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveAside, MovesSideFilesAlongOrDeletesThem) {
  TempDir temp;
  // With its own name as content, each file shows afterwards where it came from, even under a new
  // name.
  for (const auto& name : GetParam().present) write_file(temp.path() / name, name);
  RecoveryHooks hooks = fixed_clock(kSomeInstant);
  hooks.rename = [&](const fs::path& from, const fs::path& to) {
    // Matches the source by bare name, so one case can refuse the log while the main file and the
    // index still move.
    if (GetParam().refused.contains(from.filename().string()))
      return std::make_error_code(std::errc::permission_denied);
    // The overload with an error code reports a failed rename, such as one for an absent side
    // file, as a value instead of throwing.
    std::error_code error;
    fs::rename(from, to, error);
    return error;
  };
  quarn::db::move_aside(temp.path() / "quarn.db", hooks);

  std::map<std::string, std::string> after;
  for (const auto& name : entries(temp.path())) after[name] = quarn::test_support::read_file(temp.path() / name);
  // The maps must match completely, so a file left behind or wrongly deleted fails as well as one
  // with the wrong content.
  EXPECT_EQ(after, GetParam().after);
}

// Side files get their ending after the time, as in quarn.db.corrupt-1700000000-wal. SQLite looks
// for a log under the database name plus -wal, so the moved file and its log still belong
// together.
const std::string kAside = "quarn.db.corrupt-1700000000";

// The outcome depends on which move fails. If the main file cannot move, all three stay where they
// are. Once it has moved, a side file that cannot follow is deleted, because an old log or index
// left beside the new quarn.db could be taken for its own.
INSTANTIATE_TEST_SUITE_P(
    Recovery, MoveAside,
    ::testing::Values(
        MoveCase{"AllMoved",
                 {"quarn.db", "quarn.db-wal", "quarn.db-shm"},
                 {},
                 {{kAside, "quarn.db"}, {kAside + "-wal", "quarn.db-wal"}, {kAside + "-shm", "quarn.db-shm"}}},
        MoveCase{"NoSideFiles", {"quarn.db"}, {}, {{kAside, "quarn.db"}}},
        MoveCase{"MainRenameFailsNothingDeleted",
                 {"quarn.db", "quarn.db-wal", "quarn.db-shm"},
                 {"quarn.db"},
                 {{"quarn.db", "quarn.db"}, {"quarn.db-wal", "quarn.db-wal"}, {"quarn.db-shm", "quarn.db-shm"}}},
        MoveCase{"UnmovableLogIsDeleted",
                 {"quarn.db", "quarn.db-wal", "quarn.db-shm"},
                 {"quarn.db-wal"},
                 {{kAside, "quarn.db"}, {kAside + "-shm", "quarn.db-shm"}}},
        MoveCase{"UnmovableIndexIsDeleted",
                 {"quarn.db", "quarn.db-wal", "quarn.db-shm"},
                 {"quarn.db-shm"},
                 {{kAside, "quarn.db"}, {kAside + "-wal", "quarn.db-wal"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DbOpen, ClockBeforeTheEpochNamesTheFileZero) {
  TempDir temp;
  write_file(temp.path() / "quarn.db", std::string(5000, 'x'));
  ::testing::internal::CaptureStderr();
  auto connection =
      quarn::db::open(temp.path(), fixed_clock(std::chrono::system_clock::time_point(std::chrono::hours(-24 * 365))));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(connection.has_value()) << connection.error().message;
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "quarn.db.corrupt-0"));
}

TEST(DbOpen, SecondAttemptFailureIsFinal) {
  TempDir temp;
  write_file(temp.path() / "quarn.db", std::string(5000, 'x'));
  RecoveryHooks hooks = fixed_clock(kSomeInstant);
  int renames = 0;
  // The rename "succeeds" but puts a damaged file back in place: the second attempt fails as well and
  // nothing more is tried.
  hooks.rename = [&renames](const fs::path& from, const fs::path&) {
    // Side files are reported as moved without being touched or counted, so the counter measures
    // recovery rounds, not files.
    if (from.filename() != "quarn.db") return std::error_code();
    ++renames;
    // The letter changes from x to y, but the file remains no database, so the second attempt ends
    // in SQLITE_NOTADB.
    write_file(from, std::string(5000, 'y'));
    return std::error_code();
  };
  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(temp.path(), hooks);
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(connection.has_value());
  EXPECT_EQ(connection.error().primary(), SQLITE_NOTADB);
  EXPECT_EQ(renames, 1);
  // One line break means one printed message, so the second failure is returned without being
  // announced as another corruption.
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1);
}

// The store answers the failure; stopping is start-up's decision, so nothing here may exit.
TEST(DbOpen, DirectoryThatCannotBeCreatedIsAnError) {
  TempDir temp;
  write_file(temp.path() / "a-file", "x");
  // The two rows meet the obstacle at different depths: a regular file as the parent of the wanted
  // directory, and one in the place of the directory itself. Both must give the same text.
  const struct {
    const char* name;
    fs::path dir;
  } cases[] = {
      {"under a file", temp.path() / "a-file" / "data"},
      {"a file in its place", temp.path() / "a-file"},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    auto connection = quarn::db::open(c.dir);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
    ASSERT_FALSE(connection.has_value()) << c.name;
    // No SQLite call lies behind a directory that cannot be made, yet the error carries an SQLite
    // code, so callers can treat it like other open failures.
    EXPECT_EQ(connection.error().primary(), SQLITE_CANTOPEN) << c.name;
    EXPECT_EQ(connection.error().message, "create app data dir: Not a directory") << c.name;
  }
  EXPECT_EQ(entries(temp.path()), std::set<std::string>{"a-file"});
  EXPECT_EQ(quarn::test_support::read_file(temp.path() / "a-file"), "x");
}

// A real store in WAL mode whose log holds committed transactions, damaged in its main file: recovery
// must keep the log, byte for byte, beside the moved file, and the fresh store must replay none of it.
TEST(DbRecoveryEndToEnd, TheLogWithCommittedFramesMovesAsideWithTheDamagedFile) {
  // The live store stays in one directory and its copied files go to another, so the damage and
  // the recovery never touch files that a connection has open.
  TempDir source;
  TempDir temp;
  std::string log;
  {
    auto live = quarn::db::try_open(source.path() / "quarn.db");
    ASSERT_TRUE(live.has_value()) << live.error().message;
    // Everything so far goes into the main file; the rows after it stay in the log.
    ASSERT_TRUE(quarn::sql::exec(live->get(), "PRAGMA wal_checkpoint(TRUNCATE)").has_value());
    ASSERT_TRUE(quarn::sql::exec(live->get(),
                                 "INSERT INTO meta VALUES ('old-1', 'in the log'); "
                                 "INSERT INTO meta VALUES ('old-2', 'in the log')")
                    .has_value());
    // A copy taken while the connection is open is what a crash would leave behind.
    fs::copy_file(source.path() / "quarn.db", temp.path() / "quarn.db");
    // Copied while live is still open: closing the last connection normally writes the log back
    // into the main file and removes it. The index is not copied, since SQLite can rebuild it from
    // the log.
    fs::copy_file(source.path() / "quarn.db-wal", temp.path() / "quarn.db-wal");
    log = quarn::test_support::read_file(temp.path() / "quarn.db-wal");
  }
  // A write-ahead log starts with a 32-byte header, so a larger file holds at least part of a
  // frame.
  ASSERT_GT(log.size(), 32u) << "the log holds no frames";
  // Page 1 (the schema) was checkpointed and is not in the log: overwriting it in the main file is
  // damage SQLite reports while opening.
  std::string main = quarn::test_support::read_file(temp.path() / "quarn.db");
  ASSERT_GE(main.size(), 4096u);
  // Keeps the 100-byte header, so SQLite still takes the file for a database and goes on to the
  // overwritten schema.
  for (std::size_t i = 100; i < 4096; ++i) main[i] = static_cast<char>(0xA5);
  write_file(temp.path() / "quarn.db", main);

  ::testing::internal::CaptureStderr();
  auto connection = quarn::db::open(temp.path(), fixed_clock(kSomeInstant));
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics, "[db] database corrupt (database disk image is malformed); moving it aside and recreating\n");
  ASSERT_TRUE(connection.has_value()) << connection.error().message;

  EXPECT_EQ(quarn::test_support::read_file(temp.path() / "quarn.db.corrupt-1700000000"), main);
  ASSERT_TRUE(fs::exists(temp.path() / "quarn.db.corrupt-1700000000-wal"));
  // Equality with the bytes read before open proves that the failed attempt neither replayed nor
  // shortened the log.
  EXPECT_EQ(quarn::test_support::read_file(temp.path() / "quarn.db.corrupt-1700000000-wal"), log);

  // Matches both old-1 and old-2. A count of 0 shows that the new store did not pick up the
  // earlier log, although it uses the same file name.
  auto old_rows = quarn::sql::Statement::prepare(connection->get(), "SELECT count(*) FROM meta WHERE key LIKE 'old-%'");
  ASSERT_TRUE(old_rows && old_rows->step_row());
  EXPECT_EQ(old_rows->int64(0).value(), 0);
  EXPECT_EQ(recorded_migrations(connection->get()), all_migration_names());
}

TEST(DbTryOpen, PathWithNulByteFailsBeforeOpening) {
  TempDir temp;
  // The explicit length of 12 keeps the whole literal: 4 characters, the zero byte and 7 more.
  // Without it the string would end at /bad.
  const fs::path file = temp.path().string() + std::string("/bad\0name.db", 12);
  auto connection = quarn::db::try_open(file);
  ASSERT_FALSE(connection.has_value());
  // A path cut at the zero byte would have created a file named bad, so an empty directory shows
  // that the path was refused first.
  EXPECT_TRUE(entries(temp.path()).empty());
}

}  // namespace
