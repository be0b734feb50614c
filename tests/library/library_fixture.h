// A migrated store in a temporary directory, registered as the Db state of a FakeApp, and helpers to
// call the library's commands through the dispatcher and to look into the store.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include "support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/store/db.h"
#include "core/store/sql.h"
#include "library/commands.h"
#include "support/fake_app.h"
#include "support/store_rows.h"

namespace quarn::library::testing {

using TempDir = ::quarn::test_support::TempDir;

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    auto conn = db::try_open(dir_.path() / "quarn.db");
    ASSERT_TRUE(conn.has_value()) << conn.error().message;
    db_ = &app_.state().manage(std::make_unique<Db>(std::move(*conn)));
  }

  Result call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return quarn::testing::call(app_, table_, name, std::move(args));
  }

  // Runs SQL directly on the store (test set-up and inspection).
  void exec(const std::string& script) {
    auto held = db_->conn.lock();
    ASSERT_TRUE(held.has_value());
    auto done = sql::exec((*held)->get(), script);
    ASSERT_TRUE(done.has_value()) << done.error().message << " in: " << script;
  }

  // The rows of a query as text (NULL as "<null>").
  std::vector<std::vector<std::string>> rows(const std::string& query) {
    return quarn::testing::store_rows(*db_, query);
  }

  void upsert(const std::string& slug, const std::string& section, const std::string& body,
              const std::string& frontmatter = "") {
    auto done = call("db_upsert_question", {{"slug", slug},
                                            {"section", section},
                                            {"frontmatter", frontmatter},
                                            {"body", body},
                                            {"bodyHash", "h-" + slug},
                                            {"buildId", "b1"}});
    ASSERT_TRUE(done.has_value()) << done.error();
  }

  TempDir dir_;
  quarn::testing::FakeApp app_;
  Db* db_ = nullptr;
  std::vector<Command> table_ = commands();
};

}  // namespace quarn::library::testing
