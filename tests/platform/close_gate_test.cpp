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
  EXPECT_FALSE(gate.page_settled());
  EXPECT_FALSE(gate.request_answered());
  EXPECT_TRUE(gate.request_answered());
}

TEST(CloseGate, GoesOnceThePageHasClosedAndSettledWhenNothingIsPending) {
  // the page's agreement and its answer that its last commands were answered come in either order;
  // the agreement alone never lets the window go, since a write sent from "beforeunload" may still
  // be on its way
  for (bool settled_first : {false, true}) {
    CloseGate gate;
    gate.begin_close();
    if (settled_first) {
      EXPECT_FALSE(gate.page_settled());
      EXPECT_TRUE(gate.page_closed());
    } else {
      EXPECT_FALSE(gate.page_closed());
      EXPECT_TRUE(gate.page_settled());
    }
  }
}

TEST(CloseGate, AnswersBeforeThePageClosedDoNotLetItGo) {
  CloseGate gate;
  gate.begin_close();
  gate.track_request();
  EXPECT_FALSE(gate.request_answered());  // the page has not agreed yet
  EXPECT_FALSE(gate.page_closed());
  EXPECT_TRUE(gate.page_settled());
}

}  // namespace
}  // namespace quarn
