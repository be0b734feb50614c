// StateRegistry: the program's state objects, one of each kind, registered once at start-up in a fixed
// order and kept until the process ends. Nothing replaces or removes an entry.
//
// Registration happens on the main thread before any command is dispatched; after that the registry is
// only read, so get() needs no lock (each state object guards its own value).
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quarn::platform {

class StateRegistry {
 public:
  template <class T>
  T& manage(std::unique_ptr<T> object) {
    if (find<T>() != nullptr) throw std::logic_error(std::string("state registered twice: ") + typeid(T).name());
    T& ref = *object;
    entries_.push_back(Entry{std::type_index(typeid(T)), std::shared_ptr<void>(std::move(object))});
    return ref;
  }

  template <class T>
  T* find() const {
    for (const auto& e : entries_)
      if (e.type == std::type_index(typeid(T))) return static_cast<T*>(e.object.get());
    return nullptr;
  }

  // The registered object; a missing one is a start-up fault, never a user error.
  template <class T>
  T& get() const {
    if (T* found = find<T>()) return *found;
    throw std::logic_error(std::string("state not registered: ") + typeid(T).name());
  }

  // Kinds in registration order (for start-up checks and tests).
  std::vector<std::type_index> order() const {
    std::vector<std::type_index> out;
    for (const auto& e : entries_) out.push_back(e.type);
    return out;
  }

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> object;  // type-erased owner; the deleter of T travels with it
  };
  std::vector<Entry> entries_;
};

}  // namespace quarn::platform
