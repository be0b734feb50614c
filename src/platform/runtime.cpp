#include "platform/runtime.h"

#include <malloc.h>

#include <algorithm>
#include <asio/post.hpp>
#include <thread>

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

Runtime::Runtime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_thread_count(task_threads)), blocking_(std::max(1u, blocking_threads)) {}

Runtime::~Runtime() {
  tasks_.join();
  blocking_.join();
}

void Runtime::spawn(std::function<void()> task) { asio::post(tasks_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { asio::post(blocking_, std::move(task)); }

asio::any_io_executor Runtime::tasks_executor() { return tasks_.get_executor(); }

asio::any_io_executor Runtime::blocking_executor() { return blocking_.get_executor(); }

}  // namespace quarn::platform
