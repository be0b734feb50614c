// StoreFixture: a migrated store, "quarn.db" in a temporary folder that is also the app's data
// directory, registered as the Db state of a FakeApp, with direct SQL for set-up and inspection. The
// suites of the layers that keep data in the store derive their fixtures from it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/store/db.h"
#include "core/store/sql.h"
#include "support/fake_app.h"
#include "support/store_rows.h"
#include "support/temp_dir.h"

namespace quarn::testing {

class StoreFixture : public ::testing::Test {
 protected:
  // `prefix` names the temporary folder (a suite's own, to tell leftovers apart).
  explicit StoreFixture(std::string_view prefix = "quarn") : dir_(prefix), app_(dir_.path()) {}

  // Opens the store as start-up does (migrations included) and registers it.
  void SetUp() override {
    auto opened = db::open(dir_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message;
    db_ = &app_.state().manage(std::make_unique<Db>(std::move(*opened)));
  }

  // Runs SQL directly on the store, as another subsystem's writer (or a tamperer with the file) would.
  void exec(const std::string& script) {
    auto held = db_->conn.lock();
    ASSERT_TRUE(held.has_value()) << held.error();
    auto done = sql::exec((*held)->get(), script);
    ASSERT_TRUE(done.has_value()) << done.error().message << " in: " << script;
  }

  // The rows of a query as text (NULL as "<null>").
  StoreRows rows(const std::string& query) { return store_rows(*db_, query); }

  test_support::TempDir dir_;
  FakeApp app_;
  Db* db_ = nullptr;
};

}  // namespace quarn::testing
