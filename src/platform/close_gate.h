// CloseGate: when the main window may go once its page was asked to close.
//
// Closing the window first lets the page run "beforeunload" (which may still send commands, such as
// writing an unsaved note). Such a command can reach the shell after the page's agreement to close
// does (the two travel apart), so once the page has agreed, the shell asks it whether the commands it
// sent since it was asked to close have all been answered, and the page says so when they are. The
// gate counts the command requests that arrive after the close began; the window goes once the page
// has agreed and settled and every counted request was answered, or when the grace period ends,
// whichever comes first. Requests that were already running when the close began are not waited for.
//
// Thread safety: none; the shell calls it from the main thread only.
#pragma once

#include <cstdint>

namespace quarn {

class CloseGate {
 public:
  static constexpr int kGraceMs = 5000;

  // The window was asked to close. Answers false when a close is already under way.
  bool begin_close() {
    if (closing_) return false;
    closing_ = true;
    return true;
  }
  bool closing() const { return closing_; }

  // A command request arrived; answers whether it is one the close must wait for.
  bool track_request() {
    if (!closing_) return false;
    ++pending_;
    return true;
  }
  // A tracked request was answered. Answers true when the window may now go.
  bool request_answered() {
    if (pending_ > 0) --pending_;
    return may_go();
  }
  // The page agreed to close. Answers true when the window may go at once.
  bool page_closed() {
    page_closed_ = true;
    return may_go();
  }
  // The page answered that every command it had sent was answered (or could not answer at all).
  // Answers true when the window may go at once.
  bool page_settled() {
    page_settled_ = true;
    return may_go();
  }

 private:
  bool may_go() const { return page_closed_ && page_settled_ && pending_ == 0; }

  bool closing_ = false;
  bool page_closed_ = false;
  bool page_settled_ = false;
  std::int64_t pending_ = 0;
};

}  // namespace quarn
