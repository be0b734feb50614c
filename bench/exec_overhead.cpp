// Per-case overhead of exec_run_cases: 100 cases of a trivial C++ program against a bare posix_spawn
// and wait of the same binary, both from a process of the application's size (the running app holds
// about 160 MB resident and reserves tens of GB of address space, and a child that copies its parent
// pays for that). The "ratio" counter is the run's time over the bare time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "bench_app.h"
#include "core/process/keeper_session.h"
#include "core/process/process.h"
#include "runner/detect.h"
#include "runner/exec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCases = 100;
constexpr std::size_t kResidentBytes = 160u << 20;
constexpr std::size_t kReservedBytes = 64ull << 30;

// Makes this process look like the running application to the kernel: pages written (so a copy of
// the process must copy their page tables) and a large reserved, untouched range.
void grow_to_app_size() {
  void* resident = ::mmap(nullptr, kResidentBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (resident == MAP_FAILED) throw std::runtime_error("mmap resident");
  std::memset(resident, 1, kResidentBytes);
  void* reserved = ::mmap(nullptr, kReservedBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) throw std::runtime_error("mmap reserved");
}

constexpr const char* kSource = "#include <cstdio>\nint main() { std::puts(\"1\"); }\n";

using quarn::bench::BenchApp;

struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "quarn-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    app = std::make_unique<BenchApp>(dir);
    request.run_id = "bench";
    request.language = "cpp";
    request.source = kSource;
    request.limits = {1000, 256};
    request.cases.assign(kCases, quarn::run::CaseSpec{"", "1", false});
    auto toolchain = quarn::detect::detect_for_language("cpp");
    if (!toolchain) throw std::runtime_error(toolchain.error());
    auto built = quarn::compile::prepare(dir, "cpp", kSource, toolchain->command);
    if (!built) throw std::runtime_error(built.error());
    binary = built->target;
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<BenchApp> app;
  quarn::exec::Request request;
  fs::path binary;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void bare_runs(const fs::path& binary) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string path = binary.string();
  char* argv[] = {path.data(), nullptr};
  for (int i = 0; i < kCases; ++i) {
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) continue;
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

double bare_seconds() {
  static const double seconds = [] {
    bare_runs(setup().binary);  // warm the page cache
    const auto start = Clock::now();
    constexpr int kRounds = 5;
    for (int i = 0; i < kRounds; ++i) bare_runs(setup().binary);
    return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
  }();
  return seconds;
}

void BM_BarePosixSpawnWait(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    bare_runs(setup().binary);
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["per_case_us"] = total / static_cast<double>(state.iterations()) / kCases * 1e6;
}

// The spawn helper on its own, with the program's output to /dev/null as in the bare run: what the
// helper's explicit environment and pipes cost, and then what the keeper adds.
void spawn_runs(const fs::path& binary, const bool contain) {
  quarn::process::Command command;
  command.program = binary.string();
  command.stdout_mode = quarn::process::Stdio::null;
  command.stderr_mode = quarn::process::Stdio::null;
  command.contain = contain;
  for (int i = 0; i < kCases; ++i) {
    auto child = quarn::process::spawn(command);
    if (child) (void)child->wait();
  }
}

void spawn_benchmark(benchmark::State& state, const bool contain) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    spawn_runs(setup().binary, contain);
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["per_case_us"] = total / static_cast<double>(state.iterations()) / kCases * 1e6;
}

void BM_SpawnHelperWait(benchmark::State& state) { spawn_benchmark(state, false); }

// The keeper session that a run's cases go through: one keeper for all of them.
void BM_KeeperSessionWait(benchmark::State& state) {
  quarn::process::Command command;
  command.program = setup().binary.string();
  command.stdout_mode = quarn::process::Stdio::null;
  command.stderr_mode = quarn::process::Stdio::null;
  double total = 0;
  for (auto _ : state) {
    quarn::process::KeeperSession session;
    const auto start = Clock::now();
    for (int i = 0; i < kCases; ++i) {
      auto child = session.spawn(command);
      if (child) (void)child->wait();
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  state.counters["per_case_us"] = total / static_cast<double>(state.iterations()) / kCases * 1e6;
}
void BM_SpawnContainedWait(benchmark::State& state) { spawn_benchmark(state, true); }

void BM_ExecRunCases(benchmark::State& state) {
  auto& s = setup();
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto result = quarn::exec::run_cases(*s.app, s.request);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (!result || result->verdict != quarn::verdict::Verdict::ok) state.SkipWithError("run failed");
  }
  const double per_run = total / static_cast<double>(state.iterations());
  state.counters["per_case_us"] = per_run / kCases * 1e6;
  state.counters["bare_per_case_us"] = bare_seconds() / kCases * 1e6;
  state.counters["ratio"] = per_run / bare_seconds();
}

BENCHMARK(BM_BarePosixSpawnWait)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnHelperWait)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpawnContainedWait)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeeperSessionWait)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecRunCases)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  quarn::process::ignore_sigpipe();
  grow_to_app_size();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
