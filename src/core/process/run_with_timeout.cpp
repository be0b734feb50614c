#include "core/process/run_with_timeout.h"

#include "core/text/os_error.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace quarn::compile {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollPeriod = std::chrono::milliseconds(20);
// How long the readers may take to see end of output once the child is gone. Longer than any
// pipe flush; a process the child left behind holding a pipe is given up on after this.
constexpr auto kReaderGrace = std::chrono::milliseconds(300);
// How often a reader looks at the stop flag while its pipe is quiet.
constexpr int kReaderWakeMs = 25;

RunError system_error(const std::error_code code) { return RunError{code, text::os_error_text(code)}; }

// Both reader threads of one run. Each drains one pipe into its buffer until end of input, a read
// error, or the stop flag; the runner waits for them with a deadline, so a pipe still held by a
// grandchild cannot keep the call from returning.
class Readers {
 public:
  Readers() = default;
  Readers(const Readers&) = delete;
  Readers& operator=(const Readers&) = delete;
  ~Readers() { stop_and_join(); }

  // Starts the standard-output reader, then the standard-error reader. Takes both descriptors,
  // also on failure. Throws std::system_error when a thread cannot be created.
  void start(const int out_fd, const int err_fd) {
    slots_[0].fd = out_fd;
    slots_[1].fd = err_fd;
    for (auto& slot : slots_) {
      if (slot.fd < 0) {
        finish_one();
        continue;
      }
      slot.thread = std::thread([this, &slot] {
        drain(slot.fd, slot.bytes);
        finish_one();
      });
    }
  }

  // Waits until both readers reached end of input or the deadline passed.
  bool wait_until(const Clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return done_cv_.wait_until(lock, deadline, [this] { return finished_ == 2; });
  }

  void stop_and_join() {
    stop_.store(true);
    for (auto& slot : slots_) {
      if (slot.thread.joinable()) slot.thread.join();
      if (slot.fd >= 0) ::close(slot.fd);
      slot.fd = -1;
    }
  }

  std::vector<std::uint8_t> take(const int index) { return std::move(slots_[index].bytes); }

 private:
  struct Slot {
    int fd = -1;
    std::vector<std::uint8_t> bytes;
    std::thread thread;
  };

  void drain(const int fd, std::vector<std::uint8_t>& bytes) {
    std::uint8_t chunk[65536];
    while (!stop_.load()) {
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, kReaderWakeMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return;
      if (ready == 0) continue;
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;  // end of input, or a read error that keeps what came before
      bytes.insert(bytes.end(), chunk, chunk + n);
    }
  }

  void finish_one() {
    const std::lock_guard lock(mutex_);
    ++finished_;
    done_cv_.notify_all();
  }

  Slot slots_[2];
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable done_cv_;
  int finished_ = 0;
};

}  // namespace

std::expected<Output, RunError> run_with_timeout(process::Command command, const std::chrono::nanoseconds limit) {
  command.stdin_mode = process::Stdio::null;
  command.stdout_mode = process::Stdio::pipe;
  command.stderr_mode = process::Stdio::pipe;

  auto spawned = process::spawn(command);
  if (!spawned) return std::unexpected(system_error(spawned.error()));
  process::Child child = std::move(*spawned);

  Readers readers;
  try {
    readers.start(child.take_stdout(), child.take_stderr());
  } catch (const std::system_error& e) {
    child.kill_group_and_reap();
    readers.stop_and_join();
    return std::unexpected(system_error(e.code()));
  }

  const auto started = Clock::now();
  while (true) {
    const auto exited = child.try_wait();
    if (!exited) {
      child.kill_group_and_reap();
      readers.wait_until(Clock::now() + kReaderGrace);
      readers.stop_and_join();
      return std::unexpected(system_error(exited.error()));
    }
    if (*exited) {
      readers.wait_until(Clock::now() + kReaderGrace);
      readers.stop_and_join();
      return Output{**exited, readers.take(0), readers.take(1)};
    }
    if (Clock::now() - started > limit) break;
    std::this_thread::sleep_for(kPollPeriod);
  }

  child.kill_group_and_reap();
  readers.wait_until(Clock::now() + kReaderGrace);
  readers.stop_and_join();
  return std::unexpected(RunError{std::make_error_code(std::errc::timed_out), kTimedOut});
}

}  // namespace quarn::compile
