// Runtime: the task pool that runs command bodies and a separate blocking pool for work that waits
// long (toolchain probes, compilers, practice queries, process scans, scheme look-ups).
//
// The task pool has a fixed number of threads. The blocking pool starts its threads as work arrives,
// up to its size, and keeps them: start-up makes none of them (a new thread maps its stack, about half
// a millisecond of the window's start apiece). spawn() and spawn_blocking() never block the caller.
// The destructor stops accepting work and joins the threads after the queued work has run.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quarn::platform {

// Keeps freed memory of up to kAllocatorKeep bytes in the process instead of handing it back to the
// system at once, and serves blocks of up to that size from the heap rather than from fresh mappings.
// A large command or asset allocates and frees buffers of megabytes on every call; returning them each
// time means a TLB flush on every CPU and a page fault per 4 KiB when they are touched again, which
// cost more than the copying itself. Call once, early in the process.
inline constexpr int kAllocatorKeep = 16 * 1024 * 1024;
void keep_freed_memory();

// Runs each task on one of up to `max_threads` threads. A task is handed to a thread that waits for
// work, or to a new thread when every thread is busy and the pool is not full; with a full pool it
// waits in the queue. Threads stay until the pool is destroyed, which runs what is queued first.
class GrowingPool {
 public:
  explicit GrowingPool(unsigned max_threads);
  ~GrowingPool();
  GrowingPool(const GrowingPool&) = delete;
  GrowingPool& operator=(const GrowingPool&) = delete;

  void post(std::function<void()> task);
  // Threads started so far.
  unsigned threads();

 private:
  void work();

  const unsigned max_threads_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned waiting_ = 0;  // threads blocked waiting for work
  bool stopping_ = false;
};

class Runtime {
 public:
  explicit Runtime(unsigned task_threads = 0, unsigned blocking_threads = 32);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);

  // The executor for timers and other asio objects.
  asio::any_io_executor tasks_executor();

 private:
  asio::thread_pool tasks_;
  GrowingPool blocking_;
};

}  // namespace quarn::platform
