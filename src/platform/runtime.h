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
