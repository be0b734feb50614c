// ListenerRegistry: the event listeners that the pages of each web view registered, by id.
//
// A listener belongs to the page that registered it, not to the web view: when a web view commits a
// new page (a reload, a navigation to another document), the shell calls drop_view() and the old
// page's listeners are gone, so an event runs one handler script per listener the current page holds.
// Ids are never reused within a process, so an id of a page that is gone can never name a listener of
// a later page.
//
// Thread safety: every method may be called from any thread; each takes the registry's own mutex for
// its duration and calls nothing outside the registry while holding it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::platform {

class ListenerRegistry {
 public:
  struct Target {
    std::string webview;
    std::uint64_t id;
    bool operator==(const Target&) const = default;
  };

  // Registers a listener of `event` for the page of `webview`; answers its id (1, 2, ...).
  std::uint64_t listen(std::string_view webview, std::string_view event);
  // Removes the listener `id` if `webview` registered it; any other id is left alone.
  void unlisten(std::string_view webview, std::uint64_t id);
  // Removes every listener of `webview` (its page is being replaced); answers how many were removed.
  std::size_t drop_view(std::string_view webview);
  // The listeners of `event`, in registration order.
  std::vector<Target> targets(std::string_view event) const;
  // Whether listener `id` is still registered (an event is delivered only to live listeners: between
  // targets() and the delivery the page may have been replaced).
  bool live(std::uint64_t id) const;

 private:
  struct Listener {
    std::string webview;
    std::string event;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_id_ = 0;
};

}  // namespace quarn::platform
