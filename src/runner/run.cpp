#include "runner/run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "core/process/process.h"
#include "core/text/utf8.h"

namespace quarn::run {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the readers may still take once the program is reaped and its group killed. Only a
// process that left the group (a daemon of its own session) can hold a pipe that long.
constexpr milliseconds kReaderGrace{250};
constexpr std::size_t kChunk = 8192;
constexpr int kChunksPerWake = 16;
// Keeps deadlines representable; no case runs for weeks.
constexpr std::uint64_t kMaxTimeLimitMs = 1'000'000'000;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void set_nonblocking(int fd) {
  if (fd < 0) return;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The process's own resident high-water mark since it was executed, in KiB; nothing once it has
// ended (a zombie has no memory map) or when /proc cannot tell.
std::optional<std::uint64_t> vm_hwm_kib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  const Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.open()) return std::nullopt;
  std::array<char, 4096> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t n = ::read(fd.get(), buffer.data() + size, buffer.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  const std::string_view text(buffer.data(), size);
  const auto at = text.find("\nVmHWM:");
  if (at == std::string_view::npos) return std::nullopt;
  auto rest = text.substr(at + 7);
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  std::uint64_t kib = 0;
  auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), kib);
  if (ec != std::errc()) return std::nullopt;
  return kib;
}

timespec until(Clock::time_point wake, Clock::time_point now) {
  const auto left = std::max(wake - now, Clock::duration::zero());
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

struct Streams {
  Fd in, out, err;
  std::string_view input;
  std::size_t written = 0;
  std::string kept;

  // Writes what the pipe takes now; closes the input when all is written or the program stopped
  // reading.
  void write_input() {
    while (in.open()) {
      if (written == input.size()) {
        in.reset();
        return;
      }
      const std::size_t n = std::min<std::size_t>(input.size() - written, 64 * 1024);
      const ssize_t w = ::write(in.get(), input.data() + written, n);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0 && errno == EAGAIN) return;
      if (w <= 0) {
        in.reset();
        return;
      }
      written += static_cast<std::size_t>(w);
    }
  }

  // Reads what is there (a bounded amount per call, so deadlines are still checked); closes at end
  // of output or on a read error.
  void read_from(Fd& fd, bool keep) {
    char chunk[kChunk];
    for (int i = 0; i < kChunksPerWake && fd.open(); ++i) {
      const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      if (n <= 0) {
        fd.reset();
        return;
      }
      if (!keep || kept.size() > kOutputKeepLimit) continue;
      // Past the first mebibyte, take the whole cap at once rather than copying on every doubling.
      if (kept.size() >= kUnsuccessfulOutputLimit && kept.capacity() < kOutputKeepLimit + kChunk)
        kept.reserve(kOutputKeepLimit + kChunk);
      kept.append(chunk, static_cast<std::size_t>(n));
    }
  }
};

}  // namespace

std::uint64_t micro_mebibytes_from_kib(std::uint64_t kib) {
  const unsigned __int128 value = static_cast<unsigned __int128>(kib) * 1'000'000u / 1024u;
  if (value > std::numeric_limits<std::uint64_t>::max()) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

CaseResult run_one(const compile::Executable& executable, const fs::path& work_dir, const CaseSpec& spec,
                   std::size_t index, const Limits& limits) {
  process::KeeperSession keeper;
  return run_one(keeper, executable, work_dir, spec, index, limits);
}

CaseResult run_one(process::KeeperSession& keeper, const compile::Executable& executable, const fs::path& work_dir,
                   const CaseSpec& spec, std::size_t index, const Limits& limits) {
  CaseResult result;
  result.index = index;
  result.hidden = spec.hidden;

  const auto argv = executable.argv();
  process::Command command;
  command.program = argv.front();
  command.args.assign(argv.begin() + 1, argv.end());
  command.cwd = work_dir;
  command.stdin_mode = process::Stdio::pipe;
  command.stdout_mode = process::Stdio::pipe;
  command.stderr_mode = process::Stdio::pipe;
  command.contain = true;
  auto spawned = keeper.spawn(command);
  if (!spawned) {
    result.verdict = verdict::Verdict::runtime_error;
    return result;
  }
  // spawn() answers once the program has been executed, so every sample below reads the program
  // itself, never a process that has not reached its exec yet.
  process::SessionChild child = std::move(*spawned);
  const auto start = Clock::now();
  const pid_t program = child.program_pid();
  const std::uint64_t time_limit_ms = std::min(limits.time_limit_ms, kMaxTimeLimitMs);
  const auto deadline = start + milliseconds(time_limit_ms) + kWaitExtra;

  Streams streams{Fd(child.take_stdin()), Fd(child.take_stdout()), Fd(child.take_stderr()), spec.stdin_text, 0, {}};
  set_nonblocking(streams.in.get());
  set_nonblocking(streams.out.get());
  set_nonblocking(streams.err.get());
  if (streams.input.empty()) streams.in.reset();

  std::uint64_t peak = 0;
  auto next_sample = start;
  bool exited = false;
  std::expected<std::optional<process::ExitStatus>, std::error_code> status = std::nullopt;
  auto ended_at = start;
  while (true) {
    auto now = Clock::now();
    if (now >= next_sample) {
      if (auto kib = vm_hwm_kib(program)) peak = std::max(peak, micro_mebibytes_from_kib(*kib));
      next_sample = now + kSamplePeriod;
    }
    if (now >= deadline) {
      ended_at = now;
      break;
    }
    std::array<pollfd, 4> fds{};
    nfds_t count = 0;
    auto add = [&fds, &count](int fd, short events) {
      if (fd < 0) return static_cast<pollfd*>(nullptr);
      fds[count] = pollfd{fd, events, 0};
      return &fds[count++];
    };
    const pollfd* exit_slot = add(child.end_fd(), POLLIN);
    const pollfd* in_slot = add(streams.in.get(), POLLOUT);
    const pollfd* out_slot = add(streams.out.get(), POLLIN);
    const pollfd* err_slot = add(streams.err.get(), POLLIN);
    const auto wake = std::min(next_sample, deadline);
    const timespec timeout = until(wake, now);
    if (::ppoll(fds.data(), count, &timeout, nullptr) < 0 && errno != EINTR) {
      const timespec pause{0, 1'000'000};
      ::nanosleep(&pause, nullptr);
    }
    if (in_slot != nullptr && in_slot->revents != 0) streams.write_input();
    if (out_slot != nullptr && out_slot->revents != 0) streams.read_from(streams.out, true);
    if (err_slot != nullptr && err_slot->revents != 0) streams.read_from(streams.err, false);
    if (exit_slot == nullptr || exit_slot->revents != 0) {
      // The keeper's answer comes once the program and all it left have gone; a keeper that went
      // away ends the case too.
      status = child.try_wait();
      if (!status || status->has_value()) {
        exited = true;
        ended_at = Clock::now();
        break;
      }
    }
  }

  // At the limit this kills the program and whatever it left running, in its group or not; after
  // its own exit the keeper has already cleared that away.
  child.kill_and_wait();
  // The samples miss a program that ends within one period (most short solutions do); the kernel's
  // account of its whole life does not.
  if (const auto kib = child.max_rss_kib()) peak = std::max(peak, micro_mebibytes_from_kib(*kib));
  const bool exited_ok = exited && status && status->has_value() && (*status)->success();
  streams.in.reset();

  const auto grace_end = Clock::now() + kReaderGrace;
  while (streams.out.open() || streams.err.open()) {
    const auto now = Clock::now();
    if (now >= grace_end) break;
    std::array<pollfd, 2> fds{};
    nfds_t count = 0;
    if (streams.out.open()) fds[count++] = pollfd{streams.out.get(), POLLIN, 0};
    if (streams.err.open()) fds[count++] = pollfd{streams.err.get(), POLLIN, 0};
    const timespec timeout = until(grace_end, now);
    if (::ppoll(fds.data(), count, &timeout, nullptr) <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == streams.out.get())
        streams.read_from(streams.out, true);
      else
        streams.read_from(streams.err, false);
    }
  }

  std::string output = text::decode_utf8_lossy(std::move(streams.kept));
  const double peak_mb = static_cast<double>(peak) / 1'000'000.0;
  result.verdict = verdict::judge_case({output, spec.expected, peak_mb, limits.memory_limit_mb, !exited, exited_ok});
  const auto elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(ended_at - start).count());
  const std::uint64_t cap = limits.time_limit_ms > std::numeric_limits<std::uint64_t>::max() - 300
                                ? std::numeric_limits<std::uint64_t>::max()
                                : limits.time_limit_ms + 300;
  result.time_ms = std::min(elapsed_ms, cap);
  result.memory_mb = peak_mb;
  if (!exited_ok) output.resize(text::utf8_prefix(output, kUnsuccessfulOutputLimit).size());
  result.stdout_text = std::move(output);
  return result;
}

std::vector<CaseResult> run_all(const compile::Executable& executable, const fs::path& work_dir,
                                const std::vector<CaseSpec>& cases, const Limits& limits,
                                const std::function<void(const CaseResult&)>& on_case) {
  std::vector<CaseResult> results;
  results.reserve(cases.size());
  process::KeeperSession keeper;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    results.push_back(run_one(keeper, executable, work_dir, cases[i], i, limits));
    if (on_case) on_case(results.back());
  }
  return results;
}

}  // namespace quarn::run
