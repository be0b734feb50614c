#include "platform/close_gate.h"

#include <gtest/gtest.h>

namespace quarn {
namespace {

TEST(CloseGate, WaitsForRequestsSentWhileClosing) {
  CloseGate gate;
  EXPECT_FALSE(gate.track_request());  // before the close: not waited for
  ASSERT_TRUE(gate.begin_close());
  EXPECT_FALSE(gate.begin_close());  // a second close request changes nothing
  EXPECT_TRUE(gate.track_request());
  EXPECT_TRUE(gate.track_request());
  EXPECT_FALSE(gate.page_closed());
  EXPECT_FALSE(gate.request_answered());
  EXPECT_TRUE(gate.request_answered());
}

TEST(CloseGate, GoesAtOnceWhenNothingIsPending) {
  CloseGate gate;
  gate.begin_close();
  EXPECT_TRUE(gate.page_closed());
}

TEST(CloseGate, AnswersBeforeThePageClosedDoNotLetItGo) {
  CloseGate gate;
  gate.begin_close();
  gate.track_request();
  EXPECT_FALSE(gate.request_answered());  // the page has not agreed yet
  EXPECT_TRUE(gate.page_closed());
}

}  // namespace
}  // namespace quarn
