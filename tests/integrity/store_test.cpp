// Evidence images and the assessment documents, through their commands.
#include "integrity/evidence.h"
#include "integrity_fixture.h"
#include "support/store_rows.h"

namespace quarn::integrity {
namespace {

using EvidenceCommands = IntegrityFixture;

// An image travels as a JSON array of numbers, one for each byte.
Json bytes(std::size_t n, int value = 7) { return Json(std::vector<int>(n, value)); }

TEST_F(EvidenceCommands, TheLimitIsInclusiveAndCheckedBeforeTheStore) {
  // An image of exactly the limit is accepted.
  EXPECT_EQ(ok("integrity_store_evidence", {{"sessionId", "s"}, {"seq", 1}, {"image", bytes(kMaxEvidenceBytes)}}),
            nullptr);
  exec("DROP TABLE integrity_evidence");  // an oversized image must be refused without reaching it
  // 524289 is 512 * 1024 + 1. With the table gone, an image that got as far as the store would
  // fail with a missing-table error instead of the size text expected below.
  auto refused = run("integrity_store_evidence", {{"sessionId", "s"}, {"seq", 2}, {"image", bytes(524289)}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "evidence image too large (524289 bytes)");
}

TEST_F(EvidenceCommands, StoreReplaceReadAndList) {
  const std::string session = start("a1");
  start("a2");
  ok("integrity_store_evidence", {{"sessionId", session}, {"seq", 1}, {"image", bytes(3, 1)}});
  // Zero is a marker: after the image is replaced the time must no longer be 0, which shows that a
  // replacement renews it without waiting for the clock.
  exec("UPDATE integrity_evidence SET created_at=0");
  ok("integrity_store_evidence", {{"sessionId", session}, {"seq", 1}, {"image", Json::array({9, 255})}});
  // An empty image is a stored image. It reads back as an empty array, while a seq that was never
  // stored reads back as null.
  ok("integrity_store_evidence", {{"sessionId", session}, {"seq", 2}, {"image", Json::array()}});
  // Evidence for an unknown session is accepted, but it belongs to no attempt, so the lists below
  // must not show it.
  ok("integrity_store_evidence", {{"sessionId", "no-session"}, {"seq", 1}, {"image", bytes(1)}});
  EXPECT_EQ(ok("integrity_get_evidence", {{"sessionId", session}, {"seq", 1}}), Json::array({9, 255}));
  EXPECT_NE(testing::store_rows(
                *db_, "SELECT created_at FROM integrity_evidence WHERE seq=1 AND session_id='" + session + "'")[0][0],
            "0");
  EXPECT_EQ(ok("integrity_get_evidence", {{"sessionId", session}, {"seq", 2}}), Json::array());
  EXPECT_EQ(ok("integrity_get_evidence", {{"sessionId", session}, {"seq", 3}}), nullptr);
  Json listed = ok("integrity_list_evidence", {{"attemptId", "a1"}});
  // Sorted here because the test relies on no particular order from the command.
  std::sort(listed.begin(), listed.end(), [](const Json& a, const Json& b) { return a["seq"] < b["seq"]; });
  EXPECT_EQ(listed,
            (Json::array({Json{{"sessionId", session}, {"seq", 1}}, Json{{"sessionId", session}, {"seq", 2}}})));
  EXPECT_EQ(ok("integrity_list_evidence", {{"attemptId", "a2"}}), Json::array());
  EXPECT_EQ(ok("integrity_list_evidence", {{"attemptId", "none"}}), Json::array());
}

TEST_F(EvidenceCommands, AnImageStoredAsTextIsTheStoresError) {
  exec("INSERT INTO integrity_evidence VALUES ('s', 1, 'not a blob', 0)");
  auto answer = run("integrity_get_evidence", {{"sessionId", "s"}, {"seq", 1}});
  ASSERT_FALSE(answer);
  // The page gets the store's own message; index 0 is the image's position in the query's result,
  // not in the table.
  EXPECT_EQ(answer.error(), "Invalid column type Text at index: 0, name: image");
}

using AssessmentCommands = IntegrityFixture;

TEST_F(AssessmentCommands, DocumentsRoundTripAndListNewestFirst) {
  EXPECT_EQ(ok("db_get_oa_attempt", {{"id", "never"}}), nullptr);
  EXPECT_EQ(ok("db_list_oa_attempts"), Json::array());
  EXPECT_EQ(ok("db_list_oa_templates"), Json::array());

  // The payload is kept as plain text and never has to parse as JSON.
  ok("db_save_oa_attempt", {{"id", "a"}, {"payload", "not json at all"}});
  ok("db_save_oa_attempt", {{"id", "b"}, {"payload", R"({"v":1})"}});
  // Saves made in quick succession could share a time, so the two are set apart with b as the
  // newer. Saving a once more must then lift it above b.
  exec("UPDATE oa_attempts SET updated_at=100 WHERE id='a'; UPDATE oa_attempts SET updated_at=200 WHERE id='b'");
  ok("db_save_oa_attempt", {{"id", "a"}, {"payload", R"({"v":2})"}});
  EXPECT_EQ(ok("db_get_oa_attempt", {{"id", "b"}}), R"({"v":1})");
  const Json attempts = ok("db_list_oa_attempts");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0]["id"], "a");  // the second save moved it to the head
  EXPECT_EQ(attempts[0]["payload"], R"({"v":2})");
  EXPECT_GT(attempts[0]["updatedAt"].get<std::int64_t>(), 1'600'000'000);
  EXPECT_EQ(attempts[1], (Json{{"id", "b"}, {"payload", R"({"v":1})"}, {"updatedAt", 200}}));

  ok("db_save_oa_template", {{"id", "t1"}, {"payload", "{}"}});
  ok("db_save_oa_template", {{"id", "t2"}, {"payload", "{}"}});
  // t1 is given the later creation time and then saved again. It must keep 300, because templates
  // are ordered by creation, while an attempt's time moves with each save.
  exec("UPDATE oa_templates SET created_at=300 WHERE id='t1'; UPDATE oa_templates SET created_at=200 WHERE id='t2'");
  // The deleted mark is just payload text to the store, so the template stays in the list.
  ok("db_save_oa_template", {{"id", "t1"}, {"payload", R"({"deleted":true})"}});
  EXPECT_EQ(ok("db_list_oa_templates"),
            (Json::array({Json{{"id", "t1"}, {"payload", R"({"deleted":true})"}, {"createdAt", 300}},
                          Json{{"id", "t2"}, {"payload", "{}"}, {"createdAt", 200}}})));
}

TEST_F(AssessmentCommands, AnUnreadableRowFailsTheWholeList) {
  // A missing payload cannot be read as text. Here one such row fails the whole call, whereas the
  // event list skips rows it cannot read.
  exec("INSERT INTO oa_attempts VALUES ('x', NULL, 1)");
  auto answer = run("db_list_oa_attempts");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "Invalid column type Null at index: 1, name: payload");
}

}  // namespace
}  // namespace quarn::integrity
