// Every way of editing a stored row that a tamperer has, on every hashed column of every row: each
// must break verification exactly where the chain stops holding, leave the other sessions whole, and
// verify again once undone.
#include <cmath>
#include <functional>
#include <iostream>

#include "integrity/chain.h"
#include "integrity_fixture.h"

namespace quarn::integrity {
namespace {

constexpr int kSessions = 3;
// SetUp reads a six-value confidence array at k - 1, so a larger count needs more values there or
// the read runs past its end.
constexpr int kEvents = 6;

// One SQL change to a single row, with the break it should cause. By default the break is expected
// at the edited row itself; an entry overrides that when the edit moves the row or the store
// should refuse it.
struct Edit {
  std::string name;
  std::string set;  // the SET clause; ?1 is the row's confidence moved by `shift` (when set)
  std::function<double(double)> shift = nullptr;
  // brokenAt for an edit of row k; nullopt: the store refuses this edit of that row
  std::function<std::optional<std::int64_t>(int k)> expect = [](int k) { return k; };
};

// The column name is spliced into SQL expressions that read the row's old value. "Same length"
// turns low into zzz: three zero bytes give six hex zeros, which become z's and are cut back to
// three. "Colon moved" turns copy:paste into copypaste:. Some edits do nothing on some rows, such
// as upper() on {}, and the test counts those apart.
std::vector<Edit> text_edits(const std::string& c) {
  return {
      {"same length", c + "=substr(replace(hex(zeroblob(length(" + c + "))),'0','z'),1,length(" + c + "))"},
      {"one character appended", c + "=" + c + "||'x'"},
      {"first character replaced", c + "='x'||substr(" + c + ",2)"},
      {"case", c + "=upper(" + c + ")"},
      {"colon inserted", c + "=':'||" + c},
      {"colon inside", c + "=substr(" + c + ",1,1)||':'||substr(" + c + ",2)"},
      {"colon moved", c + "=replace(" + c + ",':','')||':'"},
      {"empty", c + "=''"},
      {"blob", c + "=CAST(" + c + " AS BLOB)"},
      {"number", c + "=42"},
  };
}

std::vector<Edit> all_edits() {
  std::vector<std::pair<std::string, Edit>> out;
  std::vector<Edit> edits;
  const auto add = [&](const std::string& column, std::vector<Edit> list) {
    for (auto& edit : list) {
      edit.name = column + ": " + edit.name;
      edits.push_back(std::move(edit));
    }
  };
  // For edits that take row k out of its session's numbering. Losing row 3 should be reported at
  // 4, the next row still present; losing row 6, which has no successor, should be reported at 6.
  const auto row_gone = [](int k) -> std::optional<std::int64_t> { return k < kEvents ? k + 1 : kEvents; };
  add("seq", {
                 {"+1",
                  "seq=seq+1",
                  {},
                  [](int k) -> std::optional<std::int64_t> {
                    // Row k + 1 still holds the new number, so the store should refuse. Only row 6
                    // can move, to 7, and the break is then expected at its new number, not its
                    // old one.
                    if (k < kEvents) return std::nullopt;
                    return k + 1;
                  }},
                 {"-1",
                  "seq=seq-1",
                  {},
                  [](int k) -> std::optional<std::int64_t> {
                    // The mirror case: row k - 1 holds the number except for row 1, which becomes
                    // 0 and should be reported there.
                    if (k > 1) return std::nullopt;
                    return 0;
                  }},
                 {"0", "seq=0", {}, [](int) { return std::optional<std::int64_t>(0); }},
                 {"fraction", "seq=seq+0.5"},
                 {"text", "seq='seven'", {}, row_gone},
                 {"empty", "seq=''", {}, row_gone},
                 {"blob", "seq=x'01'", {}, row_gone},
             });
  add("ts", {{"+1", "ts=ts+1"},
             {"-1", "ts=ts-1"},
             {"0", "ts=0"},
             {"fraction", "ts=ts+0.5"},
             {"text", "ts='soon'"},
             {"empty", "ts=''"},
             {"blob", "ts=x'01'"}});
  const auto by = [](double delta) { return [delta](double v) { return v + delta; }; };
  // The ulp edits move the value to the neighbouring double, the smallest change it can hold. The
  // 0.00004 edits would vanish under rounding to four decimals: 0.5 + 0.00004 still prints as
  // 0.5000. Both are computed in C++ and bound as ?1, so no decimal text in the SQL can round
  // them.
  add("confidence", {{"+1", "confidence=confidence+1"},
                     {"-1", "confidence=confidence-1"},
                     {"0", "confidence=0"},
                     {"ulp up", "confidence=?1", [](double v) { return std::nextafter(v, 2.0); }},
                     {"ulp down", "confidence=?1", [](double v) { return std::nextafter(v, -2.0); }},
                     {"+0.00004", "confidence=?1", by(0.00004)},
                     {"-0.00004", "confidence=?1", by(-0.00004)},
                     {"text", "confidence='sure'"},
                     {"empty", "confidence=''"},
                     {"blob", "confidence=x'3f'"}});
  // The stored hash gets the same edits as the content columns, since a row can be falsified from
  // either side.
  for (const char* column : {"type", "severity", "detail", "hash"}) add(column, text_edits(column));
  // Keeps the length and the hex alphabet, so only the digest's value can give the edit away.
  add("hash", {{"digit flipped",
                "hash=substr(hash,1,9)||(CASE substr(hash,10,1) WHEN '0' THEN '1' ELSE '0' END)||substr(hash,11)"}});
  add("session_id", {{"one character", "session_id=session_id||'x'", {}, row_gone},
                     {"case", "session_id=upper(session_id)", {}, row_gone},
                     {"colon", "session_id=':'||session_id", {}, row_gone},
                     {"empty", "session_id=''", {}, row_gone},
                     {"blob", "session_id=CAST(session_id AS BLOB)", {}, row_gone}});
  // Row 3 goes from copy:paste and low to copy and paste:low. Joined by a colon, both read
  // copy:paste:low, so only a hash that marks where each field ends can tell them apart. SQLite
  // evaluates both assignments on the old row, so severity still sees the full type.
  add("type+severity",
      {{"colon shifted across",
        "type=substr(type,1,instr(type,':')-1), severity=substr(type,instr(type,':')+1)||':'||severity"}});
  return edits;
}

class Tamper : public IntegrityFixture {
 protected:
  std::vector<std::string> ids_;

  void SetUp() override {
    IntegrityFixture::SetUp();
    for (int s = 0; s < kSessions; ++s) {
      ids_.push_back(start("attempt", R"({"key":"strict","clipboard":true})"));
      // Gives the sessions distinct start times 0, 1 and 2. The test later matches verify's
      // results to ids_ by position.
      exec("UPDATE integrity_sessions SET started_at=" + std::to_string(s) + " WHERE id='" + ids_.back() + "'");
      const double confidences[] = {1, 0.85, 0.5, 0.123456, 0.54996, 0.9};
      // The rows differ on purpose: session 1 has negative timestamps, row 3 alone has a colon in
      // its type and row 4 alone has a detail with content. No timestamp is 0, so the edit to 0
      // changes every row.
      for (int k = 1; k <= kEvents; ++k)
        log(ids_.back(), s == 1 ? -1000 + k : 1000 * k, k == 3 ? "copy:paste" : "tab_switch", k % 2 ? "low" : "high",
            confidences[k - 1], k == 4 ? R"({"monitors":2})" : "{}");
    }
  }

  // brokenAt per session, null for a whole one.
  std::vector<Json> broken_at(sqlite3* db) {
    // If verify fails, the result is an empty vector, which can't equal the three-entry
    // expectation.
    auto checked = verify(db, "attempt");
    EXPECT_TRUE(checked);
    std::vector<Json> out;
    if (checked)
      for (const auto& v : *checked) out.push_back(v.broken_at ? Json(*v.broken_at) : Json(nullptr));
    return out;
  }

  // quote() keeps the storage class visible: the number 42 and the text '42' come out differently,
  // so an edit that changes only the type still counts as a change. It also writes a NULL as a
  // word, where plain concatenation would turn the whole row into NULL.
  std::string row_text(sqlite3* db, const std::string& where) {
    auto stmt = sql::Statement::prepare(
        db,
        "SELECT group_concat(quote(session_id)||quote(seq)||quote(ts)||quote(type)||quote(severity)||"
        "quote(confidence)||quote(detail)||quote(hash), '|') FROM integrity_events WHERE " +
            where);
    if (!stmt || !stmt->step()) return "?";
    // With no matching rows group_concat still returns one row, holding NULL.
    return stmt->is_null(0) ? "" : *stmt->text(0);
  }

  double confidence_of(sqlite3* db, const std::string& where) {
    auto stmt = sql::Statement::prepare(db, "SELECT confidence FROM integrity_events WHERE " + where);
    if (!stmt || !stmt->step()) return 0;
    return *stmt->real(0);
  }
};

TEST_F(Tamper, EveryEditOfEveryHashedColumnBreaksTheChainWhereItLies) {
  // Held for the whole test, which is why the helpers take the raw handle instead of locking
  // again.
  auto held = db_->conn.lock();
  ASSERT_TRUE(held);
  sqlite3* db = (*held)->get();
  const std::vector<Json> whole(kSessions, nullptr);
  ASSERT_EQ(broken_at(db), whole);

  int applied = 0;
  int refused = 0;
  int unchanged = 0;
  int caught = 0;
  // Runs one edit in a transaction and sorts it into refused, unchanged or applied. An assertion
  // that fails in here leaves only this lambda, not the test.
  const auto attempt_edit = [&](const std::string& label, int s, int k, std::optional<std::int64_t> expect,
                                const std::function<bool()>& apply) {
    ASSERT_TRUE(sql::exec(db, "BEGIN"));
    const std::string before = row_text(db, "1=1");
    const bool ok = apply();
    if (!ok || row_text(db, "1=1") == before) {
      (ok ? unchanged : refused) += 1;
      // A refusal is right only where nullopt was expected. An edit that ran but changed nothing
      // passes whatever was expected.
      EXPECT_TRUE(ok || !expect) << label << " refused by the store";
    } else {
      ++applied;
      EXPECT_TRUE(expect.has_value()) << label << " should have been refused";
      std::vector<Json> expected = whole;
      // Only the edited session may break; the comparison also fails if another session stops
      // being whole.
      expected[static_cast<std::size_t>(s)] = expect ? Json(*expect) : Json(nullptr);
      const auto got = broken_at(db);
      if (got == expected) ++caught;
      EXPECT_EQ(got, expected) << label;
    }
    // Undoes applied and refused edits alike, so the next one starts from the untouched log.
    ASSERT_TRUE(sql::exec(db, "ROLLBACK"));
  };

  for (const Edit& edit : all_edits()) {
    for (int s = 0; s < kSessions; ++s) {
      for (int k = 1; k <= kEvents; ++k) {
        const std::string where = "session_id='" + ids_[static_cast<std::size_t>(s)] + "' AND seq=" + std::to_string(k);
        const std::string label = edit.name + " of session " + std::to_string(s) + " row " + std::to_string(k);
        attempt_edit(label, s, k, edit.expect(k), [&] {
          auto stmt = edit.shift
                          ? sql::Statement::bound(db, "UPDATE integrity_events SET " + edit.set + " WHERE " + where,
                                                  edit.shift(confidence_of(db, where)))
                          : sql::Statement::prepare(db, "UPDATE integrity_events SET " + edit.set + " WHERE " + where);
          return stmt && stmt->run();
        });
      }
    }
  }
  // Two rows trading places.
  for (int s = 0; s < kSessions; ++s) {
    // The store allows no duplicate seq within a session, so the swap parks one row at -1. For k =
    // 2: 2 becomes -1, 3 becomes 2, -1 becomes 3. The break is expected at 2, the first number
    // that now holds the wrong row.
    for (int k = 1; k < kEvents; ++k) {
      const std::string id = ids_[static_cast<std::size_t>(s)];
      const std::string label = "seq swap of session " + std::to_string(s) + " rows " + std::to_string(k);
      attempt_edit(label, s, k, k, [&] {
        const std::string at = "UPDATE integrity_events SET seq=";
        const std::string in = " WHERE session_id='" + id + "' AND seq=";
        return static_cast<bool>(sql::exec(db, at + "-1" + in + std::to_string(k) + ";" + at + std::to_string(k) + in +
                                                   std::to_string(k + 1) + ";" + at + std::to_string(k + 1) + in +
                                                   "-1"));
      });
    }
  }
  EXPECT_EQ(caught, applied);
  EXPECT_EQ(broken_at(db), whole) << "the log does not verify once every edit is undone";
  std::cout << "[tamper] " << applied << " edits applied and caught, " << refused << " refused by the store, "
            << unchanged << " left the row as it was\n";
  // Without a floor the equality above would also hold at 0 == 0, with every edit refused or
  // without effect.
  EXPECT_GT(applied, 1000);
}

}  // namespace
}  // namespace quarn::integrity
