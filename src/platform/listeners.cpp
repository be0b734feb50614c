/*
 * Keeps the listeners in one map ordered by a counter that only grows, so a walk of the map gives
 * registration order without sorting. The queries answer with values built under the lock, so a
 * caller can go on using them while other threads change the map.
 */
#include "platform/listeners.h"

namespace quarn::platform {

std::uint64_t ListenerRegistry::listen(std::string_view webview, std::string_view event) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = ++next_id_;
  listeners_.emplace(id, Listener{std::string(webview), std::string(event)});
  return id;
}

void ListenerRegistry::unlisten(std::string_view webview, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(id);
  // An unknown id and an id of another web view both pass silently, so a repeated unlisten() does
  // no harm.
  if (it != listeners_.end() && it->second.webview == webview) listeners_.erase(it);
}

std::size_t ListenerRegistry::drop_view(std::string_view webview) {
  std::lock_guard lock(mutex_);
  return std::erase_if(listeners_, [webview](const auto& entry) { return entry.second.webview == webview; });
}

std::vector<ListenerRegistry::Target> ListenerRegistry::targets(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<Target> out;
  for (const auto& [id, listener] : listeners_)
    if (listener.event == event) out.push_back(Target{listener.webview, id});
  return out;
}

bool ListenerRegistry::live(std::uint64_t id) const {
  std::lock_guard lock(mutex_);
  return listeners_.contains(id);
}

}  // namespace quarn::platform
