#include "platform/listeners.h"

#include <gtest/gtest.h>

namespace quarn::platform {
namespace {

using Targets = std::vector<ListenerRegistry::Target>;

TEST(ListenerRegistry, AnEventReachesTheListenersOfItsName) {
  ListenerRegistry registry;
  const auto a = registry.listen("main", "e2e://ping");
  const auto b = registry.listen("main", "window://focus");
  const auto c = registry.listen("panel", "e2e://ping");
  EXPECT_EQ(registry.targets("e2e://ping"), (Targets{{"main", a}, {"panel", c}}));
  EXPECT_EQ(registry.targets("window://focus"), (Targets{{"main", b}}));
  EXPECT_TRUE(registry.targets("e2e://none").empty());
}

TEST(ListenerRegistry, UnlistenRemovesOnlyTheCallingViewsOwnListener) {
  ListenerRegistry registry;
  const auto a = registry.listen("main", "e2e://ping");
  const auto c = registry.listen("panel", "e2e://ping");
  registry.unlisten("main", c);  // not main's listener
  registry.unlisten("main", 9999);
  EXPECT_EQ(registry.targets("e2e://ping"), (Targets{{"main", a}, {"panel", c}}));
  registry.unlisten("main", a);
  EXPECT_EQ(registry.targets("e2e://ping"), (Targets{{"panel", c}}));
  EXPECT_FALSE(registry.live(a));
  EXPECT_TRUE(registry.live(c));
}

// A reloaded page starts with no listeners: the ones its predecessor registered are dropped with it,
// the other views keep theirs, and the new page's ids never repeat an old one.
TEST(ListenerRegistry, ANewPageLoadDropsTheViewsListenersOnly) {
  ListenerRegistry registry;
  const auto old1 = registry.listen("main", "e2e://reload");
  const auto old2 = registry.listen("main", "e2e://reload");
  const auto old3 = registry.listen("main", "window://blur");
  const auto other = registry.listen("panel", "e2e://reload");

  EXPECT_EQ(registry.drop_view("main"), 3u);
  EXPECT_EQ(registry.targets("e2e://reload"), (Targets{{"panel", other}}));
  EXPECT_TRUE(registry.targets("window://blur").empty());
  for (auto id : {old1, old2, old3}) EXPECT_FALSE(registry.live(id)) << id;
  EXPECT_TRUE(registry.live(other));

  const auto new1 = registry.listen("main", "e2e://reload");
  const auto new2 = registry.listen("main", "e2e://reload");
  EXPECT_GT(new1, other);
  EXPECT_EQ(registry.targets("e2e://reload"), (Targets{{"panel", other}, {"main", new1}, {"main", new2}}));
  registry.unlisten("main", old1);  // an id of the page that is gone names nothing
  EXPECT_EQ(registry.targets("e2e://reload").size(), 3u);

  EXPECT_EQ(registry.drop_view("nobody"), 0u);
  EXPECT_EQ(registry.drop_view("main"), 2u);
  EXPECT_EQ(registry.drop_view("main"), 0u);
  EXPECT_EQ(registry.targets("e2e://reload"), (Targets{{"panel", other}}));
}

}  // namespace
}  // namespace quarn::platform
