/*
 * Runs the progress commands by name against the fixture's store, with rows seeded through plain
 * SQL so that times, tombstones and nulls are exact. Writes and adoptions are checked by reading
 * the table back, while the single look-up, the section listing and the count per day are compared
 * as JSON answers. Those three reads filter the same rows differently, so one row may be listed
 * yet not counted, or counted yet not listed. Tests that compare days fix TZ before the call,
 * because a day here is a local calendar day.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <format>
#include <map>
#include <optional>
#include <string>

#include "library_fixture.h"

namespace quarn::library::testing {
namespace {

using Progress = LibraryTest;
using Rows = std::vector<std::vector<std::string>>;

// Sets TZ for the scope and puts the old value back, re-reading the zone both times.
class ScopedTimeZone {
 public:
  // TZ belongs to the whole process, so two of these must not overlap on different threads.
  explicit ScopedTimeZone(const char* zone) {
    // The text is copied before setenv runs, because the pointer from getenv may dangle or change
    // once the variable is overwritten.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // A variable that was unset is unset again instead of being set to an empty text, which is a
  // different state for the C library. The closing tzset drops the zone the test had loaded.
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> old_;
};

TEST_F(Progress, SetReplacesTheStatusAndRenewsTheRow) {
  // The seeded row is old (5) and tombstoned (99), so the set below has to change the status, the
  // time and the tombstone of an existing row.
  exec("INSERT INTO progress(uid, slug, status, updated_at, deleted_at) VALUES('u1', 'two-sum', 'attempted', 5, 99)");
  ASSERT_TRUE(call("db_set_progress", {{"uid", "u1"}, {"slug", "two-sum"}, {"status", "solved"}}).has_value());
  ASSERT_TRUE(call("db_set_progress", {{"uid", "u2"}, {"slug", "two-sum"}, {"status", "attempted"}}).has_value());
  // The comparison yields 1 only when the seeded 5 was replaced by a current time; the exact
  // second cannot be known here. typeof guards against a time stored as text, and "<null>" shows
  // that the tombstone was cleared.
  EXPECT_EQ(rows("SELECT uid, slug, status, updated_at > 1000000000, typeof(updated_at), deleted_at FROM progress "
                 "ORDER BY uid"),
            (Rows{{"u1", "two-sum", "solved", "1", "integer", "<null>"},
                  {"u2", "two-sum", "attempted", "1", "integer", "<null>"}}));

  // A slug or user without a row answers null as a success, not as an error, so the loop asserts a
  // value for all four reads.
  const struct {
    const char* uid;
    const char* slug;
    Json expected;
  } reads[] = {{"u1", "two-sum", "solved"},
               {"u2", "two-sum", "attempted"},
               {"u1", "unknown", nullptr},
               {"u3", "two-sum", nullptr}};
  for (const auto& r : reads) {
    auto status = call("db_get_progress", {{"uid", r.uid}, {"slug", r.slug}});
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(*status, r.expected) << r.uid << "/" << r.slug;
  }
}

// The listing needs a live row and a question in the asked section. 'removed' has no question at
// all and 'tomb' has one but is tombstoned, so each is left out for its own reason.
TEST_F(Progress, ListsTheUsersLiveRowsOfASection) {
  upsert("a", "dsa", "a");
  upsert("b", "dsa", "b");
  upsert("c", "sql", "c");
  exec(
      "INSERT INTO progress(uid, slug, status, updated_at, deleted_at) VALUES"
      "('u1', 'b', 'solved', 1, NULL), ('u1', 'a', 'attempted', 1, NULL), ('u1', 'c', 'solved', 1, NULL),"
      "('u1', 'removed', 'solved', 1, NULL), ('u1', 'tomb', 'solved', 1, 7), ('u2', 'a', 'solved', 1, NULL)");
  // Gives 'tomb' a question in dsa, so its absence from the listing can come from deleted_at
  // alone.
  exec("INSERT INTO questions VALUES('tomb', 'dsa', '', '', '', '')");
  // Answers are objects from slug to status. The empty ones are spelled Json::object() because a
  // bare {} would build a null.
  const struct {
    const char* uid;
    const char* section;
    Json expected;
  } cases[] = {
      {"u1", "dsa", {{"a", "attempted"}, {"b", "solved"}}},
      {"u1", "sql", {{"c", "solved"}}},
      {"u2", "dsa", {{"a", "solved"}}},
      {"u1", "empty", Json::object()},
      {"nobody", "dsa", Json::object()},
  };
  for (const auto& c : cases) {
    auto listed = call("db_list_progress", {{"uid", c.uid}, {"section", c.section}});
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_EQ(*listed, c.expected) << c.uid << "/" << c.section;
  }
  // The single look-up hides a tombstoned row as well, answering null as if it were absent.
  auto tomb = call("db_get_progress", {{"uid", "u1"}, {"slug", "tomb"}});
  ASSERT_TRUE(tomb.has_value()) << tomb.error();
  EXPECT_EQ(*tomb, nullptr);
}

TEST_F(Progress, AdoptionMovesLegacyRowsAndTheUsersOwnRowWins) {
  // The count covers moved rows, not legacy rows seen: in the last case two legacy rows exist, 'a'
  // gives way to the user's own row and 'b' moves, so the answer is 1.
  const struct {
    const char* name;
    const char* seed;
    std::uint64_t adopted;
    Rows after;
  } cases[] = {
      {"no legacy rows", "INSERT INTO progress VALUES('u1', 'a', 'solved', 1, NULL)", 0, {{"u1", "a", "solved", "1"}}},
      {"legacy rows move",
       "INSERT INTO progress VALUES('__legacy__', 'a', 'solved', 1, NULL), "
       "('__legacy__', 'b', 'attempted', 2, NULL), ('u2', 'a', 'attempted', 3, NULL)",
       2,
       {{"u1", "a", "solved", "1"}, {"u1", "b", "attempted", "2"}, {"u2", "a", "attempted", "3"}}},
      {"own row wins, the legacy duplicate goes",
       "INSERT INTO progress VALUES('__legacy__', 'a', 'solved', 1, NULL), "
       "('__legacy__', 'b', 'solved', 2, NULL), ('u1', 'a', 'attempted', 9, NULL)",
       1,
       {{"u1", "a", "attempted", "9"}, {"u1", "b", "solved", "2"}}},
  };
  for (const auto& c : cases) {
    // The cases share one store, so each starts from an emptied table.
    exec("DELETE FROM progress");
    exec(c.seed);
    auto adopted = call("db_adopt_legacy_progress", {{"uid", "u1"}});
    ASSERT_TRUE(adopted.has_value()) << c.name << ": " << adopted.error();
    EXPECT_EQ(*adopted, c.adopted) << c.name;
    // Times are compared too: moved rows keep the updated_at they were seeded with, 1 and 2, and
    // are not renewed.
    EXPECT_EQ(rows("SELECT uid, slug, status, updated_at FROM progress ORDER BY uid, slug"), c.after) << c.name;
    // A second user finds nothing to adopt. In the last case this also proves that the losing
    // duplicate was deleted: u2 has no 'a', so a leftover legacy 'a' would have moved and been
    // counted.
    auto again = call("db_adopt_legacy_progress", {{"uid", "u2"}});
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, 0u) << c.name;
  }
}

// Of the seven rows four count: 'e' is attempted, 'f' is tombstoned and the last belongs to u2.
// The zone decides how those four split over days.
TEST_F(Progress, ActivityCountsSolvedRowsByLocalDay) {
  // 2024-03-09 22:30 UTC, 2024-03-09 23:59:59 UTC, 2024-03-10 01:00 UTC, 2024-03-10 12:00 UTC.
  exec(
      "INSERT INTO progress VALUES"
      "('u1', 'a', 'solved', 1710023400, NULL), ('u1', 'b', 'solved', 1710028799, NULL),"
      "('u1', 'c', 'solved', 1710032400, NULL), ('u1', 'd', 'solved', 1710072000, NULL),"
      "('u1', 'e', 'attempted', 1710072000, NULL), ('u1', 'f', 'solved', 1710072000, 5),"
      "('u2', 'a', 'solved', 1710072000, NULL)");
  // POSIX zone texts count hours west of Greenwich, hence the reversed signs: XST-3 turns 22:30
  // into 01:30 on the 10th, and YST5 turns 01:00 into 20:00 on the 9th. Neither names a summer
  // time, so the offset is constant.
  const struct {
    const char* zone;
    Json expected;
  } cases[] = {
      {"UTC0", {{"2024-03-09", {{"solved", 2}}}, {"2024-03-10", {{"solved", 2}}}}},
      // UTC+3: the two late evening rows fall past local midnight.
      {"XST-3", {{"2024-03-10", {{"solved", 4}}}}},
      // UTC-5: the early morning row still belongs to the evening before.
      {"YST5", {{"2024-03-09", {{"solved", 3}}}, {"2024-03-10", {{"solved", 1}}}}},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the old zone is back before the next case sets its own.
    ScopedTimeZone zone(c.zone);
    auto days = call("db_activity", {{"uid", "u1"}});
    ASSERT_TRUE(days.has_value()) << days.error();
    EXPECT_EQ(*days, c.expected) << c.zone;
  }
  auto none = call("db_activity", {{"uid", "nobody"}});
  ASSERT_TRUE(none.has_value()) << none.error();
  EXPECT_EQ(*none, Json::object());
}

TEST_F(Progress, ActivityKeepsSolvedRowsOfRemovedQuestions) {
  // Noon UTC is the 10th in this zone; far enough east it would already be the 11th.
  ScopedTimeZone zone("UTC0");
  upsert("kept", "dsa", "k");
  exec(
      "INSERT INTO progress VALUES('u1', 'kept', 'solved', 1710072000, NULL), "
      "('u1', 'gone', 'solved', 1710072000, NULL)");
  auto days = call("db_activity", {{"uid", "u1"}});
  ASSERT_TRUE(days.has_value()) << days.error();
  // Both rows count, though 'gone' has no question: the count per day does not depend on the
  // questions table, while the listing below does.
  EXPECT_EQ(*days, (Json{{"2024-03-10", {{"solved", 2}}}}));
  auto listed = call("db_list_progress", {{"uid", "u1"}, {"section", "dsa"}});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(*listed, (Json{{"kept", "solved"}}));
}

// Each null removes a row just from the reads that need that column. 'a' lacks a status and drops
// out of all three; 'b' lacks a time, so it is still listed but belongs to no day; 'c' is
// complete.
TEST_F(Progress, AdoptedRowsWithNullsAreLeftOutInsteadOfFailing) {
  ScopedTimeZone zone("UTC0");
  upsert("a", "dsa", "a");
  upsert("b", "dsa", "b");
  upsert("c", "dsa", "c");
  exec(
      "INSERT INTO progress VALUES('__legacy__', 'a', NULL, 1710072000, NULL), "
      "('__legacy__', 'b', 'solved', NULL, NULL), ('__legacy__', 'c', 'solved', 1710072000, NULL)");
  auto adopted = call("db_adopt_legacy_progress", {{"uid", "u1"}});
  ASSERT_TRUE(adopted.has_value()) << adopted.error();
  // Adoption moves rows whatever they hold, so the two incomplete ones are counted as well.
  EXPECT_EQ(*adopted, 3u);

  auto listed = call("db_list_progress", {{"uid", "u1"}, {"section", "dsa"}});
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_EQ(*listed, (Json{{"b", "solved"}, {"c", "solved"}}));
  auto null_status = call("db_get_progress", {{"uid", "u1"}, {"slug", "a"}});
  ASSERT_TRUE(null_status.has_value()) << null_status.error();
  EXPECT_EQ(*null_status, nullptr);
  auto days = call("db_activity", {{"uid", "u1"}});
  ASSERT_TRUE(days.has_value()) << days.error();
  EXPECT_EQ(*days, (Json{{"2024-03-10", {{"solved", 1}}}}));
}

// Legacy rows whose time or status the reads cannot take are left out; the good rows still answer.
TEST_F(Progress, RowsTheReadsCannotTakeAreLeftOut) {
  ScopedTimeZone zone("UTC0");
  // A time that is unusable costs a row its day but not its place in the listing, while an
  // unusable status costs it both. Taken as seconds, the millisecond value would lie tens of
  // thousands of years ahead.
  const struct {
    const char* slug;
    const char* status;      // SQL
    const char* updated_at;  // SQL
    bool listed;             // db_list_progress and db_get_progress answer it
    bool counted;            // db_activity counts it on 2024-03-10
  } rows[] = {
      {"seconds", "'solved'", "1710072000", true, true},
      {"numeric-text", "'solved'", "'1710072000'", true, true},
      {"milliseconds", "'solved'", "1710072000000", true, false},
      {"date-text", "'solved'", "'2024-03-10 12:00:00'", true, false},
      {"no-time", "'solved'", "NULL", true, false},
      {"blob-status", "CAST('solved' AS BLOB)", "1710072000", false, false},
      {"null-status", "NULL", "1710072000", false, false},
  };
  std::map<std::string, std::string> listed;  // slug order, as the answer has it
  for (const auto& r : rows) {
    upsert(r.slug, "dsa", r.slug);
    // The slug is quoted here, but status and time are spliced in as SQL expressions, which is how
    // NULL and the CAST get through.
    exec(std::format("INSERT INTO progress VALUES('u1', '{}', {}, {}, NULL)", r.slug, r.status, r.updated_at));
    if (r.listed) listed[r.slug] = "solved";
  }
  // Comes to 2, from 'seconds' and 'numeric-text'.
  int counted = 0;
  for (const auto& r : rows) counted += r.counted ? 1 : 0;

  auto list = call("db_list_progress", {{"uid", "u1"}, {"section", "dsa"}});
  ASSERT_TRUE(list.has_value()) << list.error();
  EXPECT_EQ(*list, Json(listed));
  for (const auto& r : rows) {
    auto one = call("db_get_progress", {{"uid", "u1"}, {"slug", r.slug}});
    ASSERT_TRUE(one.has_value()) << r.slug << ": " << one.error();
    EXPECT_EQ(*one, r.listed ? Json("solved") : Json(nullptr)) << r.slug;
  }
  auto days = call("db_activity", {{"uid", "u1"}});
  ASSERT_TRUE(days.has_value()) << days.error();
  EXPECT_EQ(*days, (Json{{"2024-03-10", {{"solved", counted}}}}));
}

}  // namespace
}  // namespace quarn::library::testing
