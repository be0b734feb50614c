// SQL practice sessions: the statement loop, the sessions map, the deadline and the refusals that
// keep downloaded setup scripts inside their in-memory database.
#include <gtest/gtest.h>

#include "runner/commands.h"
#include "runner/runner_fixture.h"
#include "runner/sql_sessions.h"
#include "support/fake_app.h"

namespace quarn {
namespace {

using json = Json;
using namespace std::chrono_literals;

// Runs SQL text against practice databases at two levels: directly, through open_practice_database
// and run_query_with_deadline, and by command name, through a fake app that holds an SqlSessions.
// A direct query gives either a result or an error text. At the command level a failing query is
// an error too, but a failing setup is a successful answer that carries the text, and the session
// stays open. kSeed gives both levels the same two rows with ids 1 and 2, so the next inserted row
// gets id 3 and a count of 3 proves that one insert took effect.
constexpr const char* kSeed =
    "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t(name) VALUES ('ann'), ('bob');";
// The recursion has no end condition and count(*) must read its whole input before it gives a row.
// No row ever comes out, so the row cap cannot end this query and only the deadline does.
constexpr const char* kEndless =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;";

struct QueryRow {
  const char* name;
  std::string query;
  // A plain string fills the success side. A row that expects a failure has to wrap its text in
  // error(), or the text would be taken for the JSON of an answer.
  std::expected<std::string, std::string> answer;  // the JSON text of the answer, or the error
};

// GoogleTest finds this overload by argument type and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const QueryRow& row, std::ostream* os) { *os << row.name; }

class Statements : public ::testing::TestWithParam<QueryRow> {};

TEST_P(Statements, AnswerOfOneQueryText) {
  auto db = sqlpractice::open_practice_database();
  ASSERT_TRUE(db) << db.error();
  // Seeding bypasses run_query_with_deadline, so its two statements do not show up in the
  // "statements" number of the answers. Every row of the table gets its own freshly seeded
  // database.
  ASSERT_EQ(sqlite3_exec(db->get(), kSeed, nullptr, nullptr, nullptr), SQLITE_OK);
  auto result = sqlpractice::run_query_with_deadline(db->get(), GetParam().query, 10s);
  // Both sides must agree on success or failure before the branches below read the value or the
  // error, since reading the absent one is not allowed.
  ASSERT_EQ(result.has_value(), GetParam().answer.has_value()) << (result ? "" : result.error());
  // Comparing the dumped text pins the key order and the way numbers are written, not just the
  // values.
  if (result)
    EXPECT_EQ(sqlpractice::to_json(*result).dump(), *GetParam().answer);
  else
    EXPECT_EQ(result.error(), GetParam().answer.error());
}

std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

// The first statement that has columns supplies the answer: with two SELECTs the second only
// raises "statements" to 2, while an INSERT before a SELECT leaves the columns to the SELECT.
// Blank statements and comments count as none. In the cell row 9e999 overflows to infinity, which
// JSON cannot hold, so it becomes null; a blob is shown by its size only; and the byte ff, not
// valid UTF-8, turns into the replacement character before the A. Row names become part of the
// test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, Statements,
    ::testing::Values(
        QueryRow{"two_selects_first_decides", "SELECT name FROM t ORDER BY id; SELECT 1 AS one, 2 AS two;",
                 R"({"columns":["name"],"rows":[["ann"],["bob"]],"row_count":2,"truncated":false,"statements":2})"},
        QueryRow{"insert_then_select", "INSERT INTO t(name) VALUES ('cy'); SELECT count(*) AS n FROM t",
                 R"({"columns":["n"],"rows":[[3]],"row_count":1,"truncated":false,"statements":2})"},
        QueryRow{"create_only", "CREATE TABLE u(x)",
                 R"({"columns":[],"rows":[],"row_count":0,"truncated":false,"statements":1})"},
        QueryRow{"empty_statements_not_counted", " ; ;; -- nothing\n /* at all */ ",
                 R"({"columns":[],"rows":[],"row_count":0,"truncated":false,"statements":0})"},
        QueryRow{
            "cells_by_stored_type", "SELECT NULL, -7, 1.5, 9e999, 'txt', x'010203', CAST(x'ff41' AS TEXT)",
            R"j({"columns":["NULL","-7","1.5","9e999","'txt'","x'010203'","CAST(x'ff41' AS TEXT)"],)j"
            R"j("rows":[[null,-7,1.5,null,"txt","<blob 3 bytes>","�A"]],"row_count":1,"truncated":false,"statements":1})j"},
        QueryRow{"syntax_error_in_second_statement", "INSERT INTO t(name) VALUES ('dee'); SELEC 1;",
                 error("near \"SELEC\": syntax error")},
        QueryRow{"missing_table", "SELECT * FROM nowhere", error("no such table: nowhere")},
        QueryRow{"constraint", "INSERT INTO t(id, name) VALUES (1, 'dup')", error("UNIQUE constraint failed: t.id")},
        QueryRow{"placeholder", "SELECT ?1", error("Wrong number of parameters passed to query. Got 0, needed 1")},
        QueryRow{"placeholder_in_plain_statement", "DELETE FROM t WHERE id = :id",
                 error("Wrong number of parameters passed to query. Got 0, needed 1")},
        QueryRow{"extension_loading_is_off", "SELECT load_extension('/nonexistent/ext')", error("not authorized")},
        QueryRow{"tokenizer_address_not_answered", "SELECT hex(fts3_tokenizer('simple'))",
                 error("not authorized to use function: fts3_tokenizer")},
        QueryRow{"tokenizer_not_installed", "SELECT fts3_tokenizer('evil', x'4141414141414141')",
                 error("not authorized to use function: fts3_tokenizer")},
        QueryRow{"tokenizer_refused_in_any_case", "SELECT FTS3_Tokenizer('porter')",
                 error("not authorized to use function: FTS3_Tokenizer")},
        QueryRow{"schema_table_not_writable", "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = 'x'",
                 error("table sqlite_master may not be modified")}),
    [](const auto& info) { return std::string(info.param.name); });

// Run as Statements.*, apart from the table's rows, which run under Table/Statements. It does not
// use the fixture, so GetParam is not available here.
TEST(Statements, FiveHundredRowsKeptAllCounted) {
  auto db = sqlpractice::open_practice_database();
  ASSERT_TRUE(db);
  // The recursion yields 1 to 501, one row more than the answer keeps, which is the smallest input
  // that sets the truncated flag.
  auto result = sqlpractice::run_query_with_deadline(
      db->get(), "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 501) SELECT x FROM c", 10s);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->rows.size(), 500u);
  // The last kept value is 500, so it is the first rows that are kept. The count still goes on to
  // 501 after the cap is reached.
  EXPECT_EQ(result->rows.back(), json::array({500}));
  EXPECT_EQ(result->row_count, 501u);
  EXPECT_TRUE(result->truncated);
}

TEST(Statements, EffectsBeforeAFailureRemain) {
  auto db = sqlpractice::open_practice_database();
  ASSERT_TRUE(db);
  // The text is run statement by statement with no transaction around it: the table and its row
  // are already committed when "oops" fails to parse, and nothing rolls them back.
  ASSERT_FALSE(
      sqlpractice::run_query_with_deadline(db->get(), "CREATE TABLE k(x); INSERT INTO k VALUES (1); oops", 10s));
  auto after = sqlpractice::run_query_with_deadline(db->get(), "SELECT x FROM k", 10s);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->rows, json::array({json::array({1})}));
}

// Before any connection opens, as start-up does.
const bool kPlainNames = sqlpractice::disable_uri_names();

TEST(PracticeDatabase, FileNamesAreNotUris) {
  // The flag is set during static initialisation, before any test body runs. If it is false the
  // setting came too late, and the file check below would say nothing about it.
  ASSERT_TRUE(kPlainNames) << "SQLite initialised before the test main";
  testing::TempDir dir;
  const auto cwd = std::filesystem::current_path();
  // The probe name is relative, so the working directory decides where the file lands. That
  // directory belongs to the whole process, hence the change back before the first assertion that
  // could leave the test early.
  std::filesystem::current_path(dir.path());
  // As a URI this would be an in-memory database and leave no file behind.
  const char* name = "file:probe.db?mode=memory";
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(name, &raw, sqlpractice::kPracticeOpenFlags, nullptr);
  // The handle is wrapped before rc is checked because SQLite usually hands one out even when the
  // open fails, and that one needs closing too.
  const db::Connection connection(raw);
  // SQLite can put off touching the file until it is needed, so a table is created to make it
  // appear. After a failed open, rc is passed on and the handle is not used.
  const int created = rc == SQLITE_OK ? sqlite3_exec(raw, "CREATE TABLE t(x)", nullptr, nullptr, nullptr) : rc;
  std::filesystem::current_path(cwd);
  ASSERT_EQ(rc, SQLITE_OK);
  ASSERT_EQ(created, SQLITE_OK);
  // The whole text, including "?mode=memory", must be the name of the one file in the folder.
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{name});
}

TEST(PracticeDatabase, TokenizerInstallOffEvenWithoutTheAuthorizer) {
  auto db = sqlpractice::open_practice_database();
  ASSERT_TRUE(db) << db.error();
  // A null callback removes the authorizer, so the refusal that follows can only come from the
  // connection's own setting. The error text shows which of the two answered: the authorizer's
  // begins with "not authorized".
  sqlite3_set_authorizer(db->get(), nullptr, nullptr);
  auto answer =
      sqlpractice::run_query_with_deadline(db->get(), "SELECT fts3_tokenizer('evil', x'4141414141414141')", 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "fts3tokenize disabled");
}

TEST(PracticeDatabase, FtsShadowTablesAreNotWritable) {
  auto db = sqlpractice::open_practice_database();
  ASSERT_TRUE(db) << db.error();
  ASSERT_EQ(sqlite3_exec(db->get(), "CREATE VIRTUAL TABLE d USING fts5(body)", nullptr, nullptr, nullptr), SQLITE_OK);
  // FTS5 keeps its index in ordinary tables beside the virtual one, here d_data. A row written
  // there directly would bypass the module and could leave a malformed index for later searches to
  // read.
  auto answer = sqlpractice::run_query_with_deadline(db->get(), "INSERT INTO d_data VALUES (10, x'ffffffff')", 10s);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "table d_data may not be modified");
}

// Calls the session commands by name with JSON arguments. GoogleTest builds a new fixture for each
// test, so the sessions map starts empty and the tests can reuse the same ids.
class Sessions : public ::testing::Test {
 protected:
  // The sessions object must be registered before the first command, as the commands work on the
  // one in the app's state. The limit is a parameter so that a derived fixture can shorten it.
  explicit Sessions(std::chrono::milliseconds limit = 10s) {
    app_.state().manage(std::make_unique<SqlSessions>(limit));
  }
  Result call(const std::string& name, json args) {
    return testing::call(app_, runner::commands(), name, std::move(args));
  }
  // A null answer means the setup ran to its end; a string answer is the error that stopped it.
  Result open(const std::string& id, const std::string& setup) {
    return call("sql_session_open", {{"id", id}, {"setup", setup}});
  }
  Result exec(const std::string& id, const std::string& query) {
    return call("sql_session_exec", {{"id", id}, {"query", query}});
  }
  Result close(const std::string& id) { return call("sql_session_close", {{"id", id}}); }
  // A failed query comes back as a single JSON string. Rows are arrays, so one comparison can
  // check either the rows or the error text without mixing them up.
  std::vector<json> rows(const std::string& id, const std::string& query) {
    auto answer = exec(id, query);
    if (!answer) return {json(answer.error())};
    return (*answer)["rows"].get<std::vector<json>>();
  }

  // Declared before app_ and therefore destroyed after it, so the folder outlives the app and its
  // sessions.
  testing::TempDir dir_;
  testing::FakeApp app_;
};

TEST_F(Sessions, NotOpenBeforeOpenAndAfterClose) {
  auto before = exec("q1", "SELECT 1");
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error(), "SQL session is not open — reopen the question.");
  ASSERT_EQ(open("q1", kSeed), Result(json(nullptr)));
  EXPECT_EQ(rows("q1", "SELECT count(*) FROM t"), std::vector<json>{json::array({2})});
  EXPECT_EQ(close("q1"), Result(json(nullptr)));
  EXPECT_EQ(close("q1"), Result(json(nullptr))) << "closing twice is no error";
  auto after = exec("q1", "SELECT 1");
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error(), "SQL session is not open — reopen the question.");
}

TEST_F(Sessions, FailingSetupIsAnAnswerAndKeepsWhatRan) {
  // The third statement fails and ends the setup, so the value 3 is never inserted and the table
  // holds only 1.
  auto answer =
      open("q", "CREATE TABLE a(x); INSERT INTO a VALUES (1); INSERT INTO nope VALUES (2); INSERT INTO a VALUES (3);");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json("no such table: nope"));
  EXPECT_EQ(rows("q", "SELECT x FROM a"), std::vector<json>{json::array({1})});
}

TEST_F(Sessions, BlankSetupAndReplacement) {
  ASSERT_EQ(open("q", kSeed), Result(json(nullptr)));
  // Setup text of white space alone is a success and still puts a new, empty database in place of
  // the seeded one.
  ASSERT_EQ(open("q", " \n\t "), Result(json(nullptr)));
  EXPECT_EQ(rows("q", "SELECT name FROM t"), std::vector<json>{json("no such table: t")})
      << "a second open replaces the database";
  ASSERT_EQ(open("other", kSeed), Result(json(nullptr)));
  EXPECT_EQ(rows("other", "SELECT count(*) FROM t").size(), 1u) << "sessions with other ids are untouched";
}

TEST_F(Sessions, InsertedRowsStayForLaterQueries) {
  ASSERT_EQ(open("q", kSeed), Result(json(nullptr)));
  ASSERT_TRUE(exec("q", "INSERT INTO t(name) VALUES ('cy')"));
  EXPECT_EQ(rows("q", "SELECT name FROM t WHERE id = 3"), std::vector<json>{json::array({"cy"})});
}

TEST_F(Sessions, NamedDatabasesCannotBeAttachedOrWritten) {
  const auto target = [&](const char* name) { return (dir_.path() / name).string(); };
  ASSERT_EQ(open("q", kSeed), Result(json(nullptr)));
  // Covers a literal path, a URI, a path joined with || so that the statement holds no complete
  // file name, the INTO form of VACUUM, and a database that needs no file at all.
  const std::string refused[] = {
      "ATTACH '" + target("a.db") + "' AS a",
      "ATTACH 'file:" + target("b.db") + "?mode=rwc' AS b",
      "ATTACH '" + dir_.path().string() + "/' || 'c.db' AS c",
      "VACUUM INTO '" + target("d.db") + "'",
      "ATTACH ':memory:' AS m",
  };
  for (const auto& query : refused) {
    auto answer = exec("q", query);
    EXPECT_FALSE(answer) << query;
  }
  EXPECT_TRUE(testing::entries(dir_.path()).empty()) << "no file was created";
  // The refusal must let the empty name through, or plain VACUUM would stop working along with
  // ATTACH.
  EXPECT_TRUE(exec("q", "VACUUM")) << "plain VACUUM attaches the empty name";
  EXPECT_EQ(rows("q", "SELECT count(*) FROM t"), std::vector<json>{json::array({2})});

  auto setup = open("s", "CREATE TABLE x(y); ATTACH '" + target("e.db") + "' AS e; CREATE TABLE e.z(w);");
  ASSERT_TRUE(setup);
  EXPECT_EQ(*setup, json("not authorized")) << "the refusal is in place before the setup runs";
  EXPECT_TRUE(testing::entries(dir_.path()).empty());
}

TEST_F(Sessions, SetupCannotInstallATokenizerFromAnAddress) {
  // The setup ends at its second statement, so the virtual table that names the tokenizer is never
  // created. The empty table "kept" shows that the first statement ran and that the session
  // exists.
  auto answer = open("q",
                     "CREATE TABLE kept(x); SELECT fts3_tokenizer('evil', x'4141414141414141');"
                     "CREATE VIRTUAL TABLE d USING fts3(body, tokenize=evil); INSERT INTO d VALUES ('boom');");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json("not authorized to use function: fts3_tokenizer"));
  EXPECT_EQ(rows("q", "SELECT count(*) FROM kept"), std::vector<json>{json::array({0})});
}

TEST_F(Sessions, FullTextSearchStillWorks) {
  // Refusing fts3_tokenizer must not affect tokenizers that are built in and named in CREATE
  // VIRTUAL TABLE, such as porter.
  ASSERT_EQ(open("q",
                 "CREATE VIRTUAL TABLE five USING fts5(body);"
                 "CREATE VIRTUAL TABLE four USING fts4(body, tokenize=porter);"
                 "INSERT INTO five VALUES ('joins and indexes'), ('window functions');"
                 "INSERT INTO four VALUES ('running queries'), ('window functions');"),
            Result(json(nullptr)));
  // The star makes this a prefix search, so "index" finds "indexes". In the next query porter
  // reduces "running" to "run".
  EXPECT_EQ(rows("q", "SELECT body FROM five WHERE five MATCH 'index*'"),
            std::vector<json>{json::array({"joins and indexes"})});
  EXPECT_EQ(rows("q", "SELECT body FROM four WHERE four MATCH 'run'"),
            std::vector<json>{json::array({"running queries"})});
}

TEST_F(Sessions, PoisonedLockIsReported) {
  try {
    // The guard is released while the exception unwinds, and that marks the lock as poisoned for
    // everyone who takes it later.
    auto held = app_.state().get<SqlSessions>().sessions.lock();
    throw std::runtime_error("fault while holding the map");
  } catch (const std::runtime_error&) {
  }
  for (const char* name : {"sql_session_open", "sql_session_exec", "sql_session_close"}) {
    // One argument object serves all three commands. Here even the open command fails outright
    // instead of answering with a text, since no setup was run.
    auto answer = call(name, {{"id", "q"}, {"setup", ""}, {"query", "SELECT 1"}});
    ASSERT_FALSE(answer) << name;
    EXPECT_EQ(answer.error(), "poisoned lock: another task failed inside") << name;
  }
}

// Shortens the limit so that the endless queries end quickly.
class ShortDeadline : public Sessions {
 protected:
  ShortDeadline() : Sessions(200ms) {}
};

TEST_F(ShortDeadline, EndlessQueryIsInterruptedAndTheSessionStaysUsable) {
  ASSERT_EQ(open("q", kSeed), Result(json(nullptr)));
  // The insert completes before the endless query starts, so three rows remain after the
  // interruption. The message says 0s because the 200 ms limit is shown in whole seconds.
  auto answer = exec("q", std::string("INSERT INTO t(name) VALUES ('before'); ") + kEndless);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Query ran past the 0s limit and was stopped — check for a missing WHERE/termination condition.");
  EXPECT_EQ(rows("q", "SELECT count(*) FROM t"), std::vector<json>{json::array({3})})
      << "the session survives, with the statements that completed";
}

TEST_F(ShortDeadline, EndlessSetupIsStoppedAndTheSessionIsKept) {
  // The same stop as for a query, but reported as the answer of a successful open. The table and
  // its row from before the endless statement stay usable.
  auto answer = open("q", std::string("CREATE TABLE a(x); INSERT INTO a VALUES (1); ") + kEndless);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer,
            json("Query ran past the 0s limit and was stopped — check for a missing WHERE/termination condition."));
  EXPECT_EQ(rows("q", "SELECT x FROM a"), std::vector<json>{json::array({1})});
}

TEST_F(Sessions, TenSecondDeadlineMessage) {
  ASSERT_EQ(open("q", ""), Result(json(nullptr)));
  // Takes the full ten seconds of the fixture's default limit.
  auto answer = exec("q", kEndless);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(),
            "Query ran past the 10s limit and was stopped — check for a missing WHERE/termination condition.");
}

}  // namespace
}  // namespace quarn
