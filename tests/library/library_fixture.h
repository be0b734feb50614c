// The store fixture with helpers to call the library's commands through the dispatcher.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/commands.h"
#include "support/fake_app.h"
#include "support/store_fixture.h"

namespace quarn::library::testing {

// Calls commands by name, as the dispatcher would get them, on the store fixture's app_.
class LibraryTest : public quarn::testing::StoreFixture {
 protected:
  Result call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    return quarn::testing::call(app_, table_, name, std::move(args));
  }

  // The hash is made up from the slug ("h-stored" for "stored"). A failed assertion returns only
  // from this helper; the calling test goes on unless it checks for it.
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

  // Looked up on each call, so a derived fixture or a test may replace it midway.
  std::vector<Command> table_ = commands();
};

}  // namespace quarn::library::testing
