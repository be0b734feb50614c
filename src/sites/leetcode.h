// LeetCode checks through a signed-in panel: the sign-in state from its cookies, and the recent
// accepted submissions asked by the page itself, answered through leetcode_ac_callback.
//
// Thread safety: LeetCodePending is safe from any thread; its mutex is held for one insertion or
// removal.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ipc/command.h"
#include "platform/guarded.h"

namespace quarn::sites {

// The checks waiting for their page's answer, by request id. Each entry remembers the panel it asked,
// and only that panel's page can answer it.
class LeetCodePending {
 public:
  struct Entry {
    std::string label;
    std::function<void(std::string payload)> deliver;
  };
  void insert(const std::string& id, Entry entry);
  // Removes the entry, answering whether there was one.
  bool remove(const std::string& id);
  // Delivers `payload` when `id` waits and was asked of `caller_label`; a call from another view
  // leaves the entry waiting. Answers whether it delivered.
  bool deliver(const std::string& id, const std::string& caller_label, std::string payload);
  std::size_t size();

  // How long a check waits for its page; tests shorten it.
  std::chrono::milliseconds timeout{15'000};

 private:
  Guarded<std::map<std::string, Entry>> entries_;
};

// "lcac-" and 32 lower-case hex digits of 128 random bits.
std::string new_request_id();

std::vector<Command> leetcode_commands();

}  // namespace quarn::sites
