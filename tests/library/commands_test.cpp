#include <gtest/gtest.h>

#include <quarn/build_settings.h>

#include <format>
#include <set>
#include <stdexcept>
#include <string_view>

#include "core/store/commands.h"
#include "fake_content_service.h"
#include "library_fixture.h"

namespace quarn::library::testing {
namespace {

using LibraryCommands = LibraryTest;

// A holder that fails inside the store's lock marks it; every command then answers the poisoned text
// instead of touching the store.
TEST_F(LibraryCommands, EveryCommandAnswersThePoisonedLock) {
  FakeContentService service;
  ASSERT_TRUE(service.running());
  service.set(ServiceState{R"({"buildId":"b1"})", R"({"buildId":"b1","sections":{}})", {}, {}, {}});
  table_ = commands_with(service.base());

  try {
    auto held = db_->conn.lock();
    ASSERT_TRUE(held.has_value());
    throw std::runtime_error("fault inside the lock");
  } catch (const std::runtime_error&) {
  }

  const struct {
    const char* name;
    Json args;
  } cases[] = {
      {"db_get_question", {{"slug", "a"}}},
      {"db_list_sections", Json::object()},
      {"db_list_section", {{"section", "dsa"}}},
      {"db_search", {{"query", "a"}}},
      {"db_upsert_question",
       {{"slug", "a"}, {"section", "s"}, {"frontmatter", ""}, {"body", ""}, {"bodyHash", ""}, {"buildId", ""}}},
      {"sync_content", {{"token", "t"}}},
      {"db_set_progress", {{"uid", "u"}, {"slug", "a"}, {"status", "solved"}}},
      {"db_list_progress", {{"uid", "u"}, {"section", "dsa"}}},
      {"db_get_progress", {{"uid", "u"}, {"slug", "a"}}},
      {"db_activity", {{"uid", "u"}}},
      {"db_adopt_legacy_progress", {{"uid", "u"}}},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.args);
    ASSERT_FALSE(answer.has_value()) << c.name;
    EXPECT_EQ(answer.error(), kPoisonedLock) << c.name;
  }
}

// Arguments decode in table order: a call missing several names the first one, whatever order the
// compiler picks for the arguments of one call expression. Every row with arguments is listed, so a new
// row cannot skip the check.
TEST_F(LibraryCommands, ACallMissingItsArgumentsNamesTheFirstOne) {
  for (auto& row : store_commands()) table_.push_back(std::move(row));
  const struct {
    const char* name;
    Json args;
    const char* key;
  } cases[] = {
      {"db_get_question", Json::object(), "slug"},
      {"db_get_question", {{"section", 5}}, "slug"},
      {"db_list_section", Json::object(), "section"},
      {"db_search", Json::object(), "query"},
      {"db_upsert_question", Json::object(), "slug"},
      {"sync_content", Json::object(), "token"},
      {"db_set_progress", Json::object(), "uid"},
      {"db_list_progress", Json::object(), "uid"},
      {"db_get_progress", Json::object(), "uid"},
      {"db_activity", Json::object(), "uid"},
      {"db_adopt_legacy_progress", Json::object(), "uid"},
      {"db_get_meta", Json::object(), "key"},
      {"db_set_meta", Json::object(), "key"},
      {"db_get_file", Json::object(), "path"},
  };
  std::set<std::string> checked = {"db_list_sections"};  // the one row without arguments
  for (const auto& c : cases) {
    checked.insert(c.name);
    auto answer = call(c.name, c.args);
    ASSERT_FALSE(answer.has_value()) << c.name << " " << c.args.dump();
    EXPECT_EQ(answer.error(), std::format("invalid args `{}` for command `{}`: command {} missing required key {}",
                                          c.key, c.name, c.name, c.key))
        << c.args.dump();
  }
  for (const auto& row : table_) EXPECT_TRUE(checked.contains(row.name)) << row.name << " is not checked";
  auto sections = call("db_list_sections");
  ASSERT_TRUE(sections.has_value()) << sections.error();
  EXPECT_EQ(*sections, Json::array());
}

// A test build points the content service setting at a loopback port; the command table without an
// injected address must use it.
TEST_F(LibraryCommands, SyncContentUsesTheBuildTimeContentService) {
  constexpr std::string_view kLoopback = "http://127.0.0.1:";
  const std::string_view base = settings::kContentBase;
  if (!base.starts_with(kLoopback)) GTEST_SKIP() << "this build's content service is " << base;
  FakeContentService service(std::stoi(std::string(base.substr(kLoopback.size()))));
  ASSERT_TRUE(service.running());
  service.set(ServiceState{R"({"buildId":"b1"})",
                           manifest_body("b1", {{"dsa", {{"content/dsa/a.md", "h"}}}}),
                           {{"content/dsa/a.md", "A"}},
                           {},
                           {}});
  table_ = commands();
  auto done = call("sync_content", {{"token", "t"}});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(done->at("downloaded"), 1);
  EXPECT_EQ(service.base(), base);
}

}  // namespace
}  // namespace quarn::library::testing
