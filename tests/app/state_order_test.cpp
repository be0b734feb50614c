#include <gtest/gtest.h>

#include <typeindex>

#include "app/commands.h"
#include "integrity/clock.h"
#include "integrity/watcher.h"
#include "platform/state_registry.h"
#include "runner/sql_sessions.h"
#include "sites/commands.h"
#include "updates/commands.h"

namespace quarn {
namespace {

// Commands find their state by kind; the setup step registers the kinds in a fixed order, the store
// first, and a kind registered twice is a start-up fault.
TEST(StateRegistry, SetupRegistersTheStateObjectsInTheirOrder) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
  platform::StateRegistry registry;
  register_state(registry, db::Connection(handle));
  const std::vector<std::type_index> expected{typeid(Db),
                                              typeid(SqlSessions),
                                              typeid(PendingUpdate),
                                              typeid(integrity::Watchers),
                                              typeid(sites::LeetCodePending),
                                              typeid(sites::PanelLoads),
                                              typeid(integrity::OaClock)};
  EXPECT_EQ(registry.order(), expected);
  EXPECT_NE(registry.find<Db>(), nullptr);
  EXPECT_THROW(registry.manage(std::make_unique<SqlSessions>()), std::logic_error);
}

}  // namespace
}  // namespace quarn
