/*
 * Runs the store's commands by name through the command table, as JSON arguments in and a JSON
 * answer or error text out, against the database the fixture provides. Tests prepare rows with
 * direct SQL where a command could not create them, such as wrong column types or dropped tables.
 * The error strings are compared whole, so their wording is part of what callers may rely on. The
 * last test adds a command that throws while holding the database lock and follows the effect on
 * the commands after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/store/commands.h"
#include "support/fake_app.h"
#include "support/store_fixture.h"

using quarn::Json;

namespace {

// The application, the database and the exec helper come from the base fixture; only the table of
// store commands is added here. GoogleTest builds a new fixture object for each test, so the table
// starts unchanged every time.
class StoreCommands : public quarn::testing::StoreFixture {
 protected:
  StoreCommands() : StoreFixture("quarn-store") {}

  quarn::Result call(const std::string& name, Json args) {
    return quarn::testing::call(app_, table_, name, std::move(args));
  }

  std::vector<quarn::Command> table_ = quarn::store_commands();
};

TEST_F(StoreCommands, RowsAreAsyncTasks) {
  std::vector<std::string> names;
  for (const auto& row : table_) {
    names.push_back(row.name);
    EXPECT_EQ(row.mode, quarn::Mode::task) << row.name;
  }
  // The vector comparison fixes the order of the rows as well as their names, so adding or moving
  // a command means updating this list.
  EXPECT_EQ(names, (std::vector<std::string>{"db_get_meta", "db_set_meta", "db_get_file"}));
}

// The steps run in order on one database, so each expected answer depends on the writes above it.
// A null answer means no such key, while an empty string is a stored value and must come back as
// such.
TEST_F(StoreCommands, MetaReadsAndWrites) {
  struct Step {
    const char* command;
    Json args;
    Json answer;
  };
  const std::vector<Step> steps = {
      {"db_get_meta", {{"key", "profile:u1"}}, nullptr},
      {"db_set_meta", {{"key", "profile:u1"}, {"value", ""}}, nullptr},
      {"db_get_meta", {{"key", "profile:u1"}}, ""},
      {"db_set_meta", {{"key", "profile:u1"}, {"value", R"({"name":"A"})"}}, nullptr},
      {"db_set_meta", {{"key", "profile:u1"}, {"value", "second — ünïcode ✓"}}, nullptr},
      {"db_get_meta", {{"key", "profile:u1"}}, "second — ünïcode ✓"},
      // Exact match only: case, surrounding spaces and prefixes are other keys.
      {"db_get_meta", {{"key", "Profile:u1"}}, nullptr},
      {"db_get_meta", {{"key", "profile:u1 "}}, nullptr},
      {"db_get_meta", {{"key", "profile:"}}, nullptr},
      {"db_set_meta", {{"key", "Profile:u1"}, {"value", "other"}}, nullptr},
      {"db_get_meta", {{"key", "Profile:u1"}}, "other"},
      {"db_get_meta", {{"key", "profile:u1"}}, "second — ünïcode ✓"},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto answer = call(steps[i].command, steps[i].args);
    ASSERT_TRUE(answer.has_value()) << "step " << i << ": " << answer.error();
    EXPECT_EQ(*answer, steps[i].answer) << "step " << i;
  }
  // Taken only after the last command, because commands need this same lock and it is held to the
  // end of the test.
  auto lock = db_->conn.lock();
  auto rows = quarn::sql::Statement::prepare((*lock)->get(), "SELECT count(*) FROM meta WHERE key = 'profile:u1'");
  ASSERT_TRUE(rows && rows->step_row());
  // Three writes went to this key, so a count of 1 shows that a later write replaces the row
  // rather than adding another.
  EXPECT_EQ(rows->int64(0).value(), 1);
}

// An unknown path answers null, but an empty file answers an empty array. SQLite returns a null
// pointer for a zero-length blob, so the pointer alone cannot tell those two apart.
TEST_F(StoreCommands, FilesAnswerBytesOrNull) {
  // The last blob begins with a zero byte and has bytes above 127: reading it as a C string would
  // give nothing, and signed chars would turn 255 into -1.
  exec(
      "INSERT INTO files (path, data) VALUES "
      "('content/a/empty.tests.json', x''), ('content/a/abc.tests.json', CAST('abc' AS BLOB)), "
      "('content/a/bin', x'00ff7f80')");
  const struct {
    const char* path;
    Json answer;
  } cases[] = {
      {"content/a/unknown.tests.json", nullptr},
      {"content/a/empty.tests.json", Json::array()},
      {"content/a/abc.tests.json", Json::array({97, 98, 99})},
      {"content/a/bin", Json::array({0, 255, 127, 128})},
      {"content/A/abc.tests.json", nullptr},
      {"content/a/abc", nullptr},
  };
  for (const auto& c : cases) {
    const auto answer = call("db_get_file", {{"path", c.path}});
    ASSERT_TRUE(answer.has_value()) << c.path << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.path;
  }
}

// A row that exists but holds the wrong type must not look like a missing row, which would answer
// null. The cast in the bad-utf8 row relabels the bytes as text without checking them, and ff can
// never occur in valid UTF-8.
TEST_F(StoreCommands, WrongStorageClassIsAnErrorNotNull) {
  // meta.value has text affinity (numbers become text there); files.data keeps what it is given.
  exec(
      "INSERT INTO meta VALUES ('null', NULL), ('blob', x'6869'), ('bad-utf8', CAST(x'61ff62' AS TEXT));"
      "INSERT INTO files (path, data) VALUES ('null', NULL), ('text', 'abc'), ('int', 7), ('real', 2.5)");
  const struct {
    const char* command;
    const char* key;
    const char* error;
  } cases[] = {
      {"db_get_meta", "null", "Invalid column type Null at index: 0, name: value"},
      {"db_get_meta", "blob", "Invalid column type Blob at index: 0, name: value"},
      {"db_get_meta", "bad-utf8", "Invalid UTF-8 at index: 0, name: value"},
      {"db_get_file", "null", "Invalid column type Null at index: 0, name: data"},
      {"db_get_file", "text", "Invalid column type Text at index: 0, name: data"},
      {"db_get_file", "int", "Invalid column type Integer at index: 0, name: data"},
      {"db_get_file", "real", "Invalid column type Real at index: 0, name: data"},
  };
  for (const auto& c : cases) {
    // The two read commands name their argument differently. Wrapping the name in a string
    // compares its characters rather than two pointers.
    const std::string arg = std::string(c.command) == "db_get_meta" ? "key" : "path";
    const auto answer = call(c.command, {{arg, c.key}});
    ASSERT_FALSE(answer.has_value()) << c.command << " " << c.key << " answered " << answer->dump();
    EXPECT_EQ(answer.error(), c.error);
  }
  // An error result is no fault: the lock stays usable.
  EXPECT_FALSE(db_->conn.poisoned());
  ASSERT_TRUE(call("db_set_meta", {{"key", "after"}, {"value", "ok"}}).has_value());
  EXPECT_EQ(call("db_get_meta", {{"key", "after"}}).value(), "ok");
}

TEST_F(StoreCommands, SqliteFailureTextPassesThrough) {
  // Dropped after the fixture has opened the store, so the commands meet the missing tables when
  // they run their SQL.
  exec("DROP TABLE meta; DROP TABLE files");
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"db_get_meta", {{"key", "k"}}, "no such table: meta"},
      {"db_set_meta", {{"key", "k"}, {"value", "v"}}, "no such table: meta"},
      {"db_get_file", {{"path", "p"}}, "no such table: files"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command;
    EXPECT_EQ(answer.error(), c.error);
  }
}

// The error names both the argument and the command. A number given as path is refused rather than
// converted to the text 3.
TEST_F(StoreCommands, BadArgumentsAreAnsweredBeforeTheStoreIsTouched) {
  const struct {
    const char* command;
    Json args;
    const char* error;
  } cases[] = {
      {"db_get_meta", Json::object(),
       "invalid args `key` for command `db_get_meta`: command db_get_meta missing required key key"},
      {"db_set_meta",
       {{"key", "k"}},
       "invalid args `value` for command `db_set_meta`: command db_set_meta missing required key value"},
      {"db_get_file",
       {{"path", 3}},
       "invalid args `path` for command `db_get_file`: invalid type: integer `3`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command;
    EXPECT_EQ(answer.error(), c.error);
  }
  // The refused write above used this same key, so null shows that it left no row behind.
  EXPECT_EQ(call("db_get_meta", {{"key", "k"}}).value(), nullptr);
}

TEST_F(StoreCommands, HolderThatFailsInsidePoisonsEveryLaterCommand) {
  // A local copy, so the extra crashing command joins the store's own commands without changing
  // table_.
  std::vector<quarn::Command> table = table_;
  table.push_back({"crash_inside_db", quarn::Mode::task, [](quarn::Invocation& call) -> quarn::Result {
                     auto lock = call.state<quarn::Db>().conn.lock();
                     if (!lock) return std::unexpected(lock.error());
                     // The lock is still held when this throws, so its guard is destroyed during
                     // unwinding; that is what marks the lock as poisoned, unlike an error
                     // returned normally.
                     throw std::runtime_error("task failed");
                   }});
  // A successful write first shows that the store worked, so the later failures come from the
  // crash alone.
  ASSERT_TRUE(quarn::testing::call(app_, table, "db_set_meta", {{"key", "k"}, {"value", "v"}}).has_value());
  EXPECT_FALSE(quarn::testing::call(app_, table, "crash_inside_db", Json::object()).has_value());

  // The first command is repeated at the end to show that a refused attempt does not clear the
  // poisoned state.
  const struct {
    const char* command;
    Json args;
  } cases[] = {
      {"db_get_meta", {{"key", "k"}}},
      {"db_set_meta", {{"key", "k"}, {"value", "v2"}}},
      {"db_get_file", {{"path", "p"}}},
      {"db_get_meta", {{"key", "k"}}},
  };
  for (const auto& c : cases) {
    const auto answer = quarn::testing::call(app_, table, c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " answered " << answer->dump();
    EXPECT_EQ(answer.error(), "poisoned lock: another task failed inside");
  }
}

}  // namespace
