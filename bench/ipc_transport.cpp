// The native half of a command's round trip for 1 KiB, 64 KiB and 1 MiB: the router decoding the
// request body, running greet and encoding its answer, against copying the same bytes twice (in and
// out) as the baseline. The "ratio" counter is the route's time over the baseline's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "bench_app.h"
#include "core/ipc/builtin_commands.h"
#include "core/ipc/router.h"

namespace {

using Clock = std::chrono::steady_clock;

using quarn::bench::BenchApp;

void Route(benchmark::State& state) {
  quarn::platform::keep_freed_memory();  // as the shell does
  BenchApp app;
  quarn::IpcRouter router(quarn::shell::facility_commands(), quarn::shell::shell_commands(), app);
  const std::string body = R"({"name":")" + std::string(static_cast<std::size_t>(state.range(0)), 'x') + R"("})";
  double route_s = 0;
  double copy_s = 0;
  std::size_t answered = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    quarn::platform::IpcRequest request{"/greet", "text/plain;charset=UTF-8", body, "main",
                                        "main",   "quarn://localhost",        true};
    router.handle(std::move(request), [&](int, std::string text) { answered += text.size(); });
    const auto t1 = Clock::now();
    std::string in = body;
    std::string out(in.size(), '\0');
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    const auto t2 = Clock::now();
    route_s += std::chrono::duration<double>(t1 - t0).count();
    copy_s += std::chrono::duration<double>(t2 - t1).count();
  }
  benchmark::DoNotOptimize(answered);
  state.counters["route_ms"] = route_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["copy_ms"] = copy_s * 1e3 / static_cast<double>(state.iterations());
  state.counters["ratio"] = route_s / copy_s;
}

BENCHMARK(Route)->Arg(1024)->Arg(65536)->Arg(1048576)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
