#include "platform/label_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn::platform {
namespace {

struct Entry {
  int id = 0;
};

// Panels, separate windows and the main view share one label space: whichever kind takes a label
// first keeps it, and a second add answers the text callers show.
TEST(LabelRegistry, ALabelInUseRefusesASecondEntryAndKeepsTheFirst) {
  LabelRegistry<Entry> registry;
  ASSERT_TRUE(registry.add("main", Entry{1}));
  ASSERT_TRUE(registry.add("cf-panel", Entry{2}));
  struct Row {
    const char* label;
    int id;
  };
  for (const Row row : {Row{"main", 9}, Row{"cf-panel", 9}}) {
    auto again = registry.add(row.label, Entry{row.id});
    ASSERT_FALSE(again) << row.label;
    EXPECT_EQ(again.error(), std::string("a web view labelled ") + row.label + " exists already");
  }
  EXPECT_EQ(registry.find("main")->id, 1);
  EXPECT_EQ(registry.find("cf-panel")->id, 2);
  EXPECT_EQ(registry.find("cf-panel-2"), nullptr);
}

// A view's late destroy notice must not take away the newer view that reused its label.
TEST(LabelRegistry, RemovalOfAStaleEntryLeavesTheNewerOne) {
  LabelRegistry<Entry> registry;
  ASSERT_TRUE(registry.add("embed-popup-0", Entry{1}));
  EXPECT_TRUE(registry.remove_if("embed-popup-0", [](const Entry& e) { return e.id == 1; }));
  EXPECT_EQ(registry.find("embed-popup-0"), nullptr);
  ASSERT_TRUE(registry.add("embed-popup-0", Entry{2}));  // the label is free again
  EXPECT_FALSE(registry.remove_if("embed-popup-0", [](const Entry& e) { return e.id == 1; }));
  ASSERT_NE(registry.find("embed-popup-0"), nullptr);
  EXPECT_EQ(registry.find("embed-popup-0")->id, 2);
  EXPECT_FALSE(registry.remove_if("nothing", [](const Entry&) { return true; }));
}

}  // namespace
}  // namespace quarn::platform
