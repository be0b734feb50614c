/*
 * Drives the put, delete and list commands for annotations and compares the listing as JSON text
 * with the rows left in the table. A delete does not remove a row but marks it with a time, and
 * the listing reports live payloads under "items" and marked ids under "deleted". The id alone
 * identifies a row, so a put can move it to another document key and a delete finds it under
 * whichever key it has. Failures come back as text in the result, both for a missing table and for
 * a poisoned lock.
 */
#include <gtest/gtest.h>

#include "lecture_fixture.h"
#include "notes/annotations.h"

namespace quarn::notes::testing {
namespace {

class Annotations : public StoreTest {
 protected:
  Result ask(const std::string& name, Json args) { return call(table_, name, std::move(args)); }

  // The payload travels as JSON text, not as a nested document. A failed ASSERT ends this helper
  // only; the calling test goes on.
  void put(const std::string& id, const std::string& doc_key, const std::string& payload) {
    auto done = ask("db_put_annotation", {{"id", id}, {"docKey", doc_key}, {"payload", payload}});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(*done, nullptr);
  }
  void remove(const std::string& id, const std::string& doc_key) {
    auto done = ask("db_delete_annotation", {{"id", id}, {"docKey", doc_key}});
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(*done, nullptr);
  }
  // Answers as text so that a comparison pins the order of fields and items too. A failure becomes
  // text with a prefix, which lets a test compare errors in the same way.
  std::string listed(const std::string& doc_key) {
    auto answer = ask("db_annotations", {{"docKey", doc_key}});
    if (!answer) return "error: " + answer.error();
    return answer->dump();
  }

  std::vector<Command> table_ = annotation_commands();
};

TEST_F(Annotations, PutDeletePutLeavesTheLastPayloadLive) {
  EXPECT_EQ(listed("lecture:arrays"), R"({"items":[],"deleted":[]})");

  put("a1", "lecture:arrays", R"({"id":"a1","start":4,"end":9,"type":"highlight"})");
  EXPECT_EQ(listed("lecture:arrays"), R"({"items":[{"id":"a1","start":4,"end":9,"type":"highlight"}],"deleted":[]})");

  remove("a1", "lecture:arrays");
  EXPECT_EQ(listed("lecture:arrays"), R"({"items":[],"deleted":["a1"]})");
  // The delete keeps the payload in the row. The comparison allows equal times, because the put
  // and the delete can fall on the same clock reading.
  EXPECT_EQ(rows("SELECT payload, deleted_at >= updated_at FROM annotations"),
            (Rows{{R"({"id":"a1","start":4,"end":9,"type":"highlight"})", "1"}}));

  put("a1", "lecture:arrays", R"({"id":"a1","type":"note","noteText":"again"})");
  EXPECT_EQ(listed("lecture:arrays"), R"({"items":[{"id":"a1","type":"note","noteText":"again"}],"deleted":[]})");
  // The second put reuses the single row and clears its tombstone, which is why the id leaves
  // "deleted".
  EXPECT_EQ(rows("SELECT count(*), deleted_at FROM annotations"), (Rows{{"1", "<null>"}}));
}

TEST_F(Annotations, DeletesAndPutsAcrossDocumentKeys) {
  // Deleting an id that was never stored still leaves a tombstone, with "{}" as its payload, under
  // the key given in the call.
  remove("never", "doc:a");
  EXPECT_EQ(listed("doc:a"), R"({"items":[],"deleted":["never"]})");
  EXPECT_EQ(rows("SELECT doc_key, payload FROM annotations WHERE id = 'never'"), (Rows{{"doc:a", "{}"}}));

  // A delete under another key tombstones the row where it lives.
  put("b1", "doc:b", R"({"id":"b1"})");
  remove("b1", "doc:other");
  EXPECT_EQ(listed("doc:b"), R"({"items":[],"deleted":["b1"]})");
  // The key in the call is used just when there is no row yet, so doc:other gains no tombstone of
  // its own.
  EXPECT_EQ(listed("doc:other"), R"({"items":[],"deleted":[]})");
  EXPECT_EQ(rows("SELECT doc_key, payload FROM annotations WHERE id = 'b1'"), (Rows{{"doc:b", R"({"id":"b1"})"}}));

  // A put under another key moves it there.
  put("c1", "doc:c", R"({"id":"c1"})");
  put("c1", "doc:d", R"({"id":"c1","moved":true})");
  // The key the row left shows neither an item nor a tombstone, so the move does not read as a
  // deletion there.
  EXPECT_EQ(listed("doc:c"), R"({"items":[],"deleted":[]})");
  EXPECT_EQ(listed("doc:d"), R"({"items":[{"id":"c1","moved":true}],"deleted":[]})");
}

// Rows are inserted out of order. By update time the live ones are 100, 150, 250, 260 and 300;
// 'bad' (150) and 'none' (260) are skipped, leaving {"n":1}, [1,2] and {"n":3}. Any valid JSON
// value passes, not just objects. A tombstone needs no valid payload: 'gone2' (50) is reported
// ahead of 'gone' (200).
TEST_F(Annotations, ListsInUpdateOrderAndSkipsPayloadsThatAreNotJson) {
  exec(
      "INSERT INTO annotations VALUES('late', 'k', '{\"n\":3}', 300, NULL);"
      "INSERT INTO annotations VALUES('bad', 'k', 'abc', 150, NULL);"
      "INSERT INTO annotations VALUES('early', 'k', '{\"n\":1}', 100, NULL);"
      "INSERT INTO annotations VALUES('gone', 'k', '{\"n\":0}', 200, 200);"
      "INSERT INTO annotations VALUES('odd', 'k', '[1,2]', 250, NULL);"
      "INSERT INTO annotations VALUES('none', 'k', NULL, 260, NULL);"
      "INSERT INTO annotations VALUES('gone2', 'k', 'not json either', 50, 60);");
  EXPECT_EQ(listed("k"), R"({"items":[{"n":1},[1,2],{"n":3}],"deleted":["gone2","gone"]})");
}

TEST_F(Annotations, StoreFailuresAnswerTheirText) {
  exec("DROP TABLE annotations");
  EXPECT_EQ(listed("k"), "error: no such table: annotations");
  auto put_failed = ask("db_put_annotation", {{"id", "a"}, {"docKey", "k"}, {"payload", "{}"}});
  ASSERT_FALSE(put_failed.has_value());
  EXPECT_EQ(put_failed.error(), "no such table: annotations");

  // The table is still missing, yet all three commands now report the lock, so the lock is checked
  // before any SQL runs.
  poison();
  for (const auto& [name, args] : std::vector<std::pair<std::string, Json>>{
           {"db_annotations", {{"docKey", "k"}}},
           {"db_put_annotation", {{"id", "a"}, {"docKey", "k"}, {"payload", "{}"}}},
           {"db_delete_annotation", {{"id", "a"}, {"docKey", "k"}}}}) {
    auto failed = ask(name, args);
    ASSERT_FALSE(failed.has_value()) << name;
    EXPECT_EQ(failed.error(), "poisoned lock: another task failed inside") << name;
  }
}

}  // namespace
}  // namespace quarn::notes::testing
