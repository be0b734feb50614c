// LabelRegistry: the one label space of the shell's web views and windows (the main window's, panels,
// separate windows). A label names at most one entry at a time: a second add of a label in use is
// refused with an error text, so two callers racing for a new label cannot both win.
//
// Not thread safe: the shell keeps it on the main thread, where every web view lives. Entries do not
// move while they are registered (pointers from find() stay valid until that label is removed).
#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace quarn::platform {

template <class Entry>
class LabelRegistry {
 public:
  static std::string in_use_text(std::string_view label) {
    return "a web view labelled " + std::string(label) + " exists already";
  }

  std::expected<Entry*, std::string> add(std::string_view label, Entry entry) {
    auto [it, inserted] = entries_.try_emplace(std::string(label), std::move(entry));
    if (!inserted) return std::unexpected(in_use_text(label));
    return &it->second;
  }

  Entry* find(std::string_view label) {
    auto it = entries_.find(label);
    return it == entries_.end() ? nullptr : &it->second;
  }

  // Removes the entry only while `still(entry)` holds, so a late notice about an entry that is gone
  // cannot take away a newer one that reuses its label. Answers whether it removed one.
  template <class Still>
  bool remove_if(std::string_view label, Still still) {
    auto it = entries_.find(label);
    if (it == entries_.end() || !still(it->second)) return false;
    entries_.erase(it);
    return true;
  }

  // Calls fn(label, entry) for each entry, in label order.
  template <class Fn>
  void each(Fn fn) {
    for (auto& [label, entry] : entries_) fn(label, entry);
  }

 private:
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace quarn::platform
