/*
 * Pins the exact text that goes into an event chain's hashes, then drives the session commands
 * against a store to see that appends link up, edits are located and failed writes leave nothing
 * behind. The format tests call the hash functions directly, while the command tests go through
 * the fixture's helpers and alter rows behind the commands with raw SQL. A chain starts from a
 * genesis hash over session id, attempt id and policy, and an event's hash takes the hash before
 * it as input. Expected hashes in the command tests are recomputed with those same functions, so
 * they rest on the fixed vectors.
 */
#include "integrity/chain.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>

#include "integrity_fixture.h"
#include "support/store_rows.h"

namespace quarn::integrity {
namespace {

// The three values form one chain: the second hash takes the first as input and the third takes
// the second, so a change to the genesis text shifts all of them.
constexpr const char* kGenesis = "8af9460e480edf4dd5f78e01fb24f6b8f05af0b4c91a02d9a1fbee1e5e470e02";
constexpr const char* kFirst = "b80506df6bf79fabd63518416a189598e08c0c544bbb5820ed0bf908a77b5cbb";
constexpr const char* kSecond = "8e008b70d8f5deef107760f7fa65bcf680897ebaa65af7a8d718f91fcd3e196c";

// The arguments are positional. seq and ts are both 64-bit integers, so swapping them would still
// compile and would show only as a wrong hash.
EventFields fields(std::int64_t seq, std::int64_t ts, std::string kind, std::string severity, double confidence,
                   std::string detail) {
  return EventFields{seq, ts, std::move(kind), std::move(severity), confidence, std::move(detail)};
}

// Shared by several tests so that the same vectors are checked under different conditions. The
// inputs include fractions (0.5 and 0.85) and a negative time (-5), where number formatting could
// differ.
void expect_vectors() {
  const std::string genesis = genesis_hash("1700000000000-00000000000000ff", "attempt-1", R"({"key":"strict"})");
  EXPECT_EQ(genesis, kGenesis);
  const std::string first = event_hash(genesis, fields(1, 1000, "paste", "low", 0.5, "{}"));
  EXPECT_EQ(first, kFirst);
  // This chains from the computed hash and not from the constant, so a fault in the genesis makes
  // all three checks fail; the first one reported is the place to look.
  EXPECT_EQ(event_hash(first, fields(2, -5, "tab_switch", "high", 0.85, R"({"n":1})")), kSecond);
}

// Hashes worked out independently of this code; a change here orphans every stored chain.
TEST(ChainFormat, FixedVectors) { expect_vectors(); }

// With this facet a stream writes 0.85 as 0,85. Nothing else of the classic locale changes, digit
// grouping included.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

// C++ streams follow the global C++ locale and the printf family follows the C locale, so both are
// switched before hashing. Hash text that went through either would then contain a comma.
TEST(ChainFormat, LocalesThatWriteACommaHashTheSame) {
  // A default-constructed locale is a copy of the current global one, so it has to be taken before
  // the global is replaced.
  const std::locale saved_global;
  // The locale takes ownership of the facet through its reference count, which is why the new has
  // no matching delete.
  std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // setlocale returns null and changes nothing when the locale is not installed. The vectors are
  // still checked then, under the C++ comma alone.
  const char* c_locale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  expect_vectors();
  if (c_locale == nullptr) std::cout << "de_DE.UTF-8 is not installed; only the C++ locale was changed\n";
  // Both locales belong to the whole process and would leak into later tests. expect_vectors uses
  // non-fatal checks, so a mismatch does not skip this restore.
  std::setlocale(LC_NUMERIC, "C");
  std::locale::global(saved_global);
}

TEST(ChainFormat, NumbersAreWrittenExactlyAndShortest) {
  const struct {
    double value;
    const char* text;
  } rows[] = {{1, "1"}, {0.85, "0.85"}, {0.123456, "0.123456"}, {0.5, "0.5"}, {0, "0"}, {1e-7, "1e-07"}};
  // Whole values carry no trailing .0 and small ones use an exponent of at least two digits, so
  // 1e-7 becomes 1e-07. Another spelling of the same number would give another hash.
  for (const auto& row : rows) EXPECT_EQ(shortest(row.value), row.text) << row.text;
  EXPECT_EQ(decimal(-1234), "-1234");
  // A field is its length, a colon, the text and a comma, so where it ends never depends on what
  // the text contains.
  EXPECT_EQ(field("paste"), "5:paste,");
  // The length counts bytes, not characters: é is one character but two bytes in UTF-8.
  EXPECT_EQ(field("é"), "2:é,");
}

// Pairs of inputs that a plain joined text would hash alike.
TEST(ChainFormat, NeighbouringFieldsCannotTradeBytes) {
  // Joined with plain colons, kind and severity read a:b:c on both sides. With length prefixes
  // they are 3:a:b,1:c, against 1:a,3:b:c, and stay apart.
  EXPECT_NE(event_hash("h", fields(1, 1, "a:b", "c", 1, "{}")), event_hash("h", fields(1, 1, "a", "b:c", 1, "{}")));
  EXPECT_NE(event_hash("h", fields(1, 1, "a", "b", 1, ":{}")), event_hash("h", fields(1, 1, "a", "b:", 1, "{}")));
  EXPECT_NE(genesis_hash("s", "a:b", "c"), genesis_hash("s", "a", "b:c"));
  EXPECT_NE(genesis_hash("s:a", "b", "c"), genesis_hash("s", "a:b", "c"));
  // Four decimals would make these one value; a penalty threshold sits at 0.55.
  EXPECT_NE(event_hash("h", fields(1, 1, "k", "s", 0.54996, "{}")),
            event_hash("h", fields(1, 1, "k", "s", 0.55, "{}")));
  // nextafter gives the very next double above 0.5, a step of 2^-53. The hashes differ only if the
  // confidence is written with enough digits to tell neighbouring doubles apart.
  EXPECT_NE(event_hash("h", fields(1, 1, "k", "s", 0.5, "{}")),
            event_hash("h", fields(1, 1, "k", "s", std::nextafter(0.5, 1.0), "{}")));
}

// "42-" takes three characters and the hex part sixteen. The search starts at index 3 and its set
// has no capitals, so upper-case digits would fail. The same time passed twice must still give two
// ids, which leaves the difference to the hex part.
TEST(ChainFormat, SessionIdsAreTimeDashSixteenHexDigits) {
  const std::string id = make_session_id(42);
  ASSERT_EQ(id.size(), 3u + 16u);
  EXPECT_TRUE(id.starts_with("42-"));
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 3), std::string::npos);
  EXPECT_NE(make_session_id(42), id);
}

using ChainCommands = IntegrityFixture;

// An index past the end gives a null Json instead of reading outside the array, so a missing
// session shows up as a failed comparison.
Json verification(ChainCommands& t, const std::string& attempt, std::size_t index = 0) {
  Json all = t.ok("integrity_verify", {{"attemptId", attempt}});
  return index < all.size() ? all[index] : Json();
}

TEST_F(ChainCommands, AnEmptySessionVerifiesWithTheGenesisAsHead) {
  const std::string id = start("a1", R"({"key":"p"})");
  const Json v = verification(*this, "a1");
  // With no events the head stays at seq 0 and holds the genesis hash, which is rebuilt here from
  // the id, the attempt and the exact policy text given to start.
  EXPECT_EQ(v, (Json{{"sessionId", id},
                     {"events", 0},
                     {"ok", true},
                     {"brokenAt", nullptr},
                     {"headSeq", 0},
                     {"headHash", genesis_hash(id, "a1", R"({"key":"p"})")}}));
}

TEST_F(ChainCommands, AppendsChainEachToTheOneBefore) {
  const std::string id = start("a1");
  const Json first = log(id, 10);
  const Json second = log(id, 20, "tab_switch");
  const Json third = log(id, 30, "blur", "high", 1, R"({"x":1})");
  EXPECT_EQ(first["seq"], 1);
  EXPECT_EQ(third["seq"], 3);
  // The event is rebuilt from the default arguments of log, and the genesis from start's default
  // policy, so changing a default in the fixture needs the same change here.
  EXPECT_EQ(first["hash"], event_hash(genesis_hash(id, "a1", "{}"), fields(1, 10, "paste", "low", 0.5, "{}")));
  const auto rows = testing::store_rows(*db_, "SELECT seq, prev_hash, hash FROM integrity_events ORDER BY seq");
  ASSERT_EQ(rows.size(), 3u);
  // rows[2] is the event with seq 3 and column 1 is its prev_hash, which has to equal the hash
  // returned for event 2.
  EXPECT_EQ(rows[2][1], second["hash"].get<std::string>());
  EXPECT_EQ(rows[1][1], first["hash"].get<std::string>());
  EXPECT_EQ(ok("integrity_heads", {{"attemptId", "a1"}}),
            (Json::array({Json{{"sessionId", id}, {"headSeq", 3}, {"headHash", third["hash"]}}})));
  EXPECT_EQ(verification(*this, "a1")["ok"], true);
}

// Edits of the stored log, each with where verification must place the break.
TEST_F(ChainCommands, StoredEditsBreakWhereTheChainStopsHolding) {
  // A break is placed at the first event that no longer fits: without event 2 that is 3, and a
  // changed policy alters the genesis, so event 1 fails. When the events fit but the head does
  // not, the stored head_seq is named: 3 after the last event is deleted, 2 after the head is
  // lowered. Editing prev_hash is expected to break nothing, as the hashes still follow from one
  // another.
  const struct {
    const char* what;
    const char* sql;
    // Held as Json so that null can stand for a chain with no break, just as the command reports
    // it.
    Json broken_at;
  } rows[] = {
      {"event 2 of 3 deleted", "DELETE FROM integrity_events WHERE seq=2", 3},
      {"the last event deleted", "DELETE FROM integrity_events WHERE seq=3", 3},
      {"head lowered", "UPDATE integrity_sessions SET head_seq=2", 2},
      {"policy changed", "UPDATE integrity_sessions SET policy='{\"key\":\"lax\"}'", 1},
      {"prev_hash edited", "UPDATE integrity_events SET prev_hash='x' WHERE seq=2", nullptr},
      {"detail of 2", "UPDATE integrity_events SET detail='{\"a\":2}' WHERE seq=2", 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string attempt = std::string("t-") + row.what;
    const std::string id = start(attempt);
    for (int i = 1; i <= 3; ++i) log(id, i * 100);
    exec(row.sql);
    const Json v = verification(*this, attempt);
    EXPECT_EQ(v["brokenAt"], row.broken_at);
    EXPECT_EQ(v["ok"], row.broken_at.is_null());
    // The edits name no session, so both tables are emptied to leave the next row with its own
    // session alone.
    exec("DELETE FROM integrity_events; DELETE FROM integrity_sessions;");
  }
}

TEST_F(ChainCommands, APolicyChangeWithoutEventsBreaksAtTheHead) {
  start("a1");
  exec("UPDATE integrity_sessions SET policy='{\"x\":1}'");
  // There is no event to blame, so the recomputed genesis is at odds with the stored head hash and
  // the break is placed at head_seq, which is 0.
  EXPECT_EQ(verification(*this, "a1")["brokenAt"], 0);
}

TEST_F(ChainCommands, SessionsListInStartOrderAndEventsByTime) {
  const std::string first = start("a1");
  const std::string second = start("a1");
  ASSERT_NE(first, second);
  // Two sessions started back to back may get the same start time, so the times are set by hand to
  // make the expected order certain.
  exec("UPDATE integrity_sessions SET started_at=1 WHERE id='" + first + "'; UPDATE integrity_sessions SET " +
       "started_at=2 WHERE id='" + second + "'");
  // Times go in as 300, 200, 100 across two sessions and must be listed as 100, 200, 300.
  // Numbering follows the appends instead: the event at 300 has seq 1 although it is the latest.
  log(first, 300);
  log(second, 200);
  log(first, 100);
  // A session of another attempt, which must not show in the lists asked for a1.
  start("other");
  const Json heads = ok("integrity_heads", {{"attemptId", "a1"}});
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0]["sessionId"], first);
  EXPECT_EQ(heads[1]["sessionId"], second);
  const Json events = ok("integrity_events", {{"attemptId", "a1"}});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["ts"], 100);
  EXPECT_EQ(events[1]["sessionId"], second);
  // What was logged under the key kind is listed under the key type.
  EXPECT_EQ(events[2], (Json{{"sessionId", first},
                             {"seq", 1},
                             {"ts", 300},
                             {"type", "paste"},
                             {"severity", "low"},
                             {"confidence", 0.5},
                             {"detail", "{}"}}));
  const Json checked = ok("integrity_verify", {{"attemptId", "a1"}});
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[1]["sessionId"], second);
  EXPECT_EQ(ok("integrity_verify", {{"attemptId", "none"}}), Json::array());
  EXPECT_EQ(ok("integrity_events", {{"attemptId", "none"}}), Json::array());
}

TEST_F(ChainCommands, StopKeepsTheFirstEndAndAnEndedSessionStillAppends) {
  const std::string id = start("a1");
  EXPECT_EQ(ok("integrity_stop_session", {{"sessionId", id}}), nullptr);
  // 5 is a marker that a real clock would not produce, so a second stop that overwrote the first
  // end would show.
  exec("UPDATE integrity_sessions SET ended_at=5");
  ok("integrity_stop_session", {{"sessionId", id}});
  EXPECT_EQ(testing::store_rows(*db_, "SELECT ended_at FROM integrity_sessions")[0][0], "5");
  // Stopping an unknown session succeeds quietly, whereas appending to one is an error.
  EXPECT_EQ(ok("integrity_stop_session", {{"sessionId", "nobody"}}), nullptr);
  EXPECT_EQ(log(id, 1)["seq"], 1);
}

TEST_F(ChainCommands, AnUnknownSessionCannotAppend) {
  auto answer =
      run("integrity_log_event",
          {{"sessionId", "nobody"}, {"ts", 1}, {"kind", "k"}, {"severity", "s"}, {"confidence", 1}, {"detail", "{}"}});
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Query returned no rows");
}

// A store that refuses half of an append must keep neither half, or the next seq would collide.
TEST_F(ChainCommands, AFailedAppendLeavesNothingAndTheNextIsDense) {
  const std::string id = start("a1");
  log(id, 1);
  // One trigger refuses the head update and the other the event insert. Whichever write an append
  // does first, one of the two cases fails after the other write has been made, so the rollback is
  // exercised.
  for (const char* trigger :
       {"CREATE TRIGGER refuse BEFORE UPDATE ON integrity_sessions BEGIN SELECT RAISE(ABORT, 'head refused'); END",
        "CREATE TRIGGER refuse BEFORE INSERT ON integrity_events BEGIN SELECT RAISE(ABORT, 'row refused'); END"}) {
    exec(trigger);
    auto answer =
        run("integrity_log_event",
            {{"sessionId", id}, {"ts", 2}, {"kind", "k"}, {"severity", "s"}, {"confidence", 1}, {"detail", "{}"}});
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("refused"), std::string::npos) << answer.error();
    exec("DROP TRIGGER refuse");
    // Only the event logged before the loop may remain, and the head must still count exactly that
    // one.
    EXPECT_EQ(testing::store_rows(*db_, "SELECT count(*) FROM integrity_events")[0][0], "1");
    EXPECT_EQ(testing::store_rows(*db_, "SELECT head_seq FROM integrity_sessions")[0][0], "1");
  }
  // Two appends have failed by now, yet the next number is 2: a refused append uses up no seq.
  EXPECT_EQ(log(id, 3)["seq"], 2);
  EXPECT_EQ(verification(*this, "a1")["ok"], true);
}

// Whatever the page sends and the store accepts must read back as the chain hashed it: the store keeps
// -0 as 0 and widens nothing else, so an honest log never reads as broken.
TEST_F(ChainCommands, ExtremeValuesRoundTripAndVerify) {
  // 2^53 + 1 is the first whole number a double cannot hold, so a time passed through a double
  // would come back one lower.
  constexpr std::int64_t kBig = (std::int64_t{1} << 53) + 1;
  const struct {
    const char* what;
    std::int64_t ts;
    double confidence;
    // Differs from the input for negative zero. For the literal 9007199254740993.0 the compiler
    // already rounds to the even neighbour ending in 992, before the store sees it.
    double read_back;
    std::string detail;
  } rows[] = {
      {"negative zero", 1, -0.0, 0.0, "{}"},
      {"smallest denormal", 2, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min(),
       "{}"},
      {"smallest normal", 3, std::numeric_limits<double>::min(), std::numeric_limits<double>::min(), "{}"},
      {"1e308", 4, 1e308, 1e308, "{}"},
      {"largest double", 5, std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), "{}"},
      {"integral beyond 2^53", kBig, 9007199254740993.0, 9007199254740992.0, "{}"},
      {"beyond int64", 6, 1e19, 1e19, "{}"},
      {"negative", -kBig, -1.5, -1.5, "{}"},
      {"largest ts", std::numeric_limits<std::int64_t>::max(), 1, 1, "{}"},
      {"smallest ts", std::numeric_limits<std::int64_t>::min(), 0.85, 0.85, "{}"},
      {"long detail", 7, 0.5, 0.5, "{\"s\":\"" + std::string(1 << 20, 'x') + "\"}"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string attempt = std::string("x-") + row.what;
    const std::string id = start(attempt);
    log(id, row.ts, "paste", "low", row.confidence, row.detail);
    // A second event makes the extreme one a link in the middle, so its hash has to serve as input
    // for the next and not just as the head.
    log(id, 8);
    const Json v = verification(*this, attempt);
    EXPECT_EQ(v["ok"], true);
    EXPECT_EQ(v["brokenAt"], nullptr);
    const Json listed = ok("integrity_events", {{"attemptId", attempt}});
    ASSERT_EQ(listed.size(), 2u);
    // The list is ordered by time, so the extreme event may stand on either side of the one at 8:
    // the largest ts sorts after it, the smallest before. The seq tells which is which.
    const Json& event = listed[0]["seq"] == 1 ? listed[0] : listed[1];
    EXPECT_EQ(event["ts"], row.ts);
    EXPECT_EQ(event["confidence"].get<double>(), row.read_back);
    // -0.0 compares equal to 0.0, so the check above cannot see the sign.
    EXPECT_EQ(std::signbit(event["confidence"].get<double>()), std::signbit(row.read_back));
    // Comparing sizes keeps a failure from printing a megabyte of text; the content itself is
    // covered by the verified hash.
    EXPECT_EQ(event["detail"].get<std::string>().size(), row.detail.size());
  }
}

// -0 hashes as the 0 the store gives back; every value that already read back unchanged keeps its text.
TEST(ChainFormat, NegativeZeroHashesAsZero) {
  EXPECT_EQ(event_hash("h", fields(1, 1, "k", "s", -0.0, "{}")), event_hash("h", fields(1, 1, "k", "s", 0.0, "{}")));
  expect_vectors();
}

// A value of the wrong storage class is a tampered row, not a reason to show no report at all.
TEST_F(ChainCommands, UnreadableRowsBreakVerificationAndAreLeftOutOfTheLists) {
  const std::string bad = start("a1");
  const std::string good = start("a1");
  exec("UPDATE integrity_sessions SET started_at=1 WHERE id='" + bad + "'; UPDATE integrity_sessions SET " +
       "started_at=2 WHERE id='" + good + "'");
  for (int i = 1; i <= 3; ++i) log(bad, i);
  log(good, 10);
  // SQLite keeps text that is no number as text, even in a numeric column, so the row stays in
  // place but its confidence cannot be read as a double.
  exec("UPDATE integrity_events SET confidence='high' WHERE session_id='" + bad + "' AND seq=2");
  Json checked = ok("integrity_verify", {{"attemptId", "a1"}});
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checked[0]["brokenAt"], 2);
  // The unreadable row still counts as an event, while the event list below leaves it out: four
  // logged, three listed.
  EXPECT_EQ(checked[0]["events"], 3);
  EXPECT_EQ(checked[1]["ok"], true);
  EXPECT_EQ(ok("integrity_events", {{"attemptId", "a1"}}).size(), 3u);

  // SQLite sorts text after numbers, so in seq order the former first event comes last and the
  // walk meets 2 where 1 should be.
  exec("UPDATE integrity_events SET seq='two' WHERE session_id='" + bad + "' AND seq=1");
  EXPECT_EQ(ok("integrity_verify", {{"attemptId", "a1"}})[0]["brokenAt"], 2);

  // A blob as head hash makes the session row itself unreadable. Verification still reports it, as
  // broken at 0 with no events counted, and goes on to the next session; the list of heads drops
  // it.
  exec("UPDATE integrity_sessions SET head_hash=x'00' WHERE id='" + bad + "'");
  checked = ok("integrity_verify", {{"attemptId", "a1"}});
  EXPECT_EQ(
      checked[0],
      (Json{{"sessionId", bad}, {"events", 0}, {"ok", false}, {"brokenAt", 0}, {"headSeq", 3}, {"headHash", ""}}));
  EXPECT_EQ(checked[1]["ok"], true);
  const Json heads = ok("integrity_heads", {{"attemptId", "a1"}});
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0]["sessionId"], good);
}

}  // namespace
}  // namespace quarn::integrity
