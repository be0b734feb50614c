#include "platform/runtime.h"

#include <malloc.h>

#include <algorithm>
#include <asio/post.hpp>
#include <system_error>
#include <thread>
#include <utility>

namespace quarn::platform {

void keep_freed_memory() {
  mallopt(M_TRIM_THRESHOLD, kAllocatorKeep);
  mallopt(M_MMAP_THRESHOLD, kAllocatorKeep);
}

namespace {
unsigned task_thread_count(unsigned requested) {
  if (requested != 0) return requested;
  return std::max(4u, std::thread::hardware_concurrency());
}
}  // namespace

GrowingPool::GrowingPool(unsigned max_threads) : max_threads_(std::max(1u, max_threads)) {}

GrowingPool::~GrowingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  // No thread starts once stopping_ is set, so the list no longer changes.
  for (std::thread& thread : threads_) thread.join();
}

void GrowingPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_ && threads_.empty()) return;
  queue_.push_back(std::move(task));
  // More queued tasks than threads waiting to take them: a new thread takes this one.
  if (!stopping_ && queue_.size() > waiting_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { work(); });
      return;
    } catch (const std::system_error&) {
      // the system has no thread to spare: a running thread takes the task once it is free
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  lock.unlock();
  ready_.notify_one();
}

unsigned GrowingPool::threads() {
  std::lock_guard lock(mutex_);
  return static_cast<unsigned>(threads_.size());
}

void GrowingPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      while (queue_.empty() && !stopping_) {
        ++waiting_;
        ready_.wait(lock);
        --waiting_;
      }
      if (queue_.empty()) return;  // stopping, and nothing is left to run
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_thread_count(task_threads)), blocking_(blocking_threads) {}

Runtime::~Runtime() { tasks_.join(); }

void Runtime::spawn(std::function<void()> task) { asio::post(tasks_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { blocking_.post(std::move(task)); }

asio::any_io_executor Runtime::tasks_executor() { return tasks_.get_executor(); }

}  // namespace quarn::platform
