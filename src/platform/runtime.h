// Runtime: the task pool that runs command bodies and a separate blocking pool for work that waits
// long (toolchain probes, compilers, practice queries, process scans, scheme look-ups).
//
// Both pools are fixed-size thread pools; spawn() and spawn_blocking() never block the caller. The
// destructor stops accepting work and joins the threads after the queued work has run.
#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/thread_pool.hpp>
#include <functional>

namespace quarn::platform {

// Keeps freed memory of up to kAllocatorKeep bytes in the process instead of handing it back to the
// system at once, and serves blocks of up to that size from the heap rather than from fresh mappings.
// A large command or asset allocates and frees buffers of megabytes on every call; returning them each
// time means a TLB flush on every CPU and a page fault per 4 KiB when they are touched again, which
// cost more than the copying itself. Call once, early in the process.
inline constexpr int kAllocatorKeep = 16 * 1024 * 1024;
void keep_freed_memory();

class Runtime {
 public:
  explicit Runtime(unsigned task_threads = 0, unsigned blocking_threads = 32);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::function<void()> task);
  void spawn_blocking(std::function<void()> task);

  // Executors for timers and other asio objects.
  asio::any_io_executor tasks_executor();
  asio::any_io_executor blocking_executor();

 private:
  asio::thread_pool tasks_;
  asio::thread_pool blocking_;
};

}  // namespace quarn::platform
