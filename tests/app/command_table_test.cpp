// The command table, the permission table and the modes, tied together: a command a page can be
// granted but nobody registered answers "not found", and a registered one nobody granted is dead code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/commands.h"
#include "core/ipc/builtin_commands.h"
#include "core/ipc/permissions.h"

namespace quarn {
namespace {

// Commands that the subsystems still to come register. Each subsystem removes its rows from here as
// it lands; the test fails until it does.
const std::set<std::string> kNotYetBuilt = {};

// The commands that run on the main thread before the dispatcher returns; every other one is a task.
const std::set<std::string> kSynchronous = {"greet",         "print_page",          "oa_clock_start",
                                            "oa_clock_stop", "app_owns_foreground", "leetcode_ac_callback"};

// Registered, and refused to every page: the native assessment clock.
const std::set<std::string> kNeverGranted = {"oa_clock_start", "oa_clock_stop"};

constexpr std::size_t kCommandCount = 81;

std::set<std::string> registered_names() {
  std::set<std::string> names;
  for (const Command& row : app_commands()) names.insert(row.name);
  return names;
}

TEST(CommandTable, NamesAreUniqueAndTheWholeSetIsKnown) {
  const auto table = app_commands();
  const auto names = registered_names();
  EXPECT_EQ(names.size(), table.size()) << "a command is registered twice";
  for (const auto& name : names)
    EXPECT_FALSE(kNotYetBuilt.contains(name)) << name << " is built: drop it from the list";
  std::set<std::string> all = names;
  all.insert(kNotYetBuilt.begin(), kNotYetBuilt.end());
  EXPECT_EQ(all.size(), kCommandCount);
}

TEST(CommandTable, EveryRegisteredCommandIsGrantedAndEveryGrantedOneRegistered) {
  const auto& granted = acl::allow_list();
  const auto names = registered_names();
  for (const auto& name : names) {
    if (kNeverGranted.contains(name))
      EXPECT_FALSE(granted.contains(name)) << name;
    else
      EXPECT_TRUE(granted.contains(name)) << name << " is registered but no page may call it";
  }
  for (const auto& facility : shell::facility_commands())
    EXPECT_TRUE(granted.contains(facility.name)) << facility.name << " is registered but no page may call it";

  for (const auto& [name, entries] : granted) {
    if (name.starts_with("plugin:")) continue;  // the facility groups grant more than the shell offers
    EXPECT_TRUE(names.contains(name) || kNotYetBuilt.contains(name)) << name << " is granted but not registered";
  }
}

TEST(CommandTable, OnlyTheSynchronousSetRunsOnTheMainThread) {
  for (const Command& row : app_commands())
    EXPECT_EQ(row.mode == Mode::sync, kSynchronous.contains(row.name)) << row.name;
  for (const Command& row : shell::facility_commands()) EXPECT_EQ(row.mode, Mode::sync) << row.name;
}

}  // namespace
}  // namespace quarn
