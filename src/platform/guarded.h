// Guarded<T>: a value behind a blocking mutex that remembers a failed holder.
//
// Every state object of the program holds its value in one Guarded. A holder that leaves its critical
// section because an exception is unwinding through the lock marks the mutex failed ("poisoned"); from
// then on every lock() answers kPoisonedLock instead of the value, for the rest of the process. An
// ordinary error result returned by a holder never marks it: only unexpected faults do.
//
// Thread safety: lock() may be called from any thread; the Lock it returns gives exclusive access until
// it is destroyed. A Lock must not outlive its Guarded. poisoned() takes the mutex too: it must not be
// called while the caller holds a Lock of the same Guarded (the mutex is not recursive; it would
// deadlock) — ask the Lock's holder, or call it before or after the critical section.
#pragma once

#include <exception>
#include <expected>
#include <mutex>
#include <string>
#include <utility>

namespace quarn {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_entry_(other.exceptions_at_entry_) {}
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
    }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), lock_(owner->mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Exclusive access, or kPoisonedLock once a holder failed inside.
  std::expected<Lock, std::string> lock() {
    Lock held(this);
    if (poisoned_) return std::unexpected(std::string(kPoisonedLock));
    return held;
  }

  // Whether a holder failed inside. Not while holding a Lock of this Guarded (see above).
  bool poisoned() const {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_{};
};

}  // namespace quarn
