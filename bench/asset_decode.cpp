// What serving the page build costs on the native side: every entry of the compiled asset table
// decoded as a page request would (assets::serve), against copying the decoded bytes once. Prints
// the largest entries with their sizes and decode times, then one "ratio" line per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/assets.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clock readings split each key's cost in two: t0 to t1 is serve alone, t1 to t2 the copy. Both
// sums run over all iterations and are scaled down at the end.
void ServeAll(benchmark::State& state) {
  const std::vector<std::string> keys = quarn::assets::keys();
  double serve_s = 0;
  double copy_s = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& key : keys) {
      const auto t0 = Clock::now();
      quarn::assets::Served served = quarn::assets::serve(key);
      const auto t1 = Clock::now();
      // The copy is filled with zeros before memcpy overwrites it, so the baseline covers an
      // allocation and two passes of writing. Both served and copy are destroyed after t2, outside
      // either interval.
      std::string copy(served.body.size(), '\0');
      std::memcpy(copy.data(), served.body.data(), copy.size());
      benchmark::DoNotOptimize(copy.data());
      const auto t2 = Clock::now();
      serve_s += std::chrono::duration<double>(t1 - t0).count();
      copy_s += std::chrono::duration<double>(t2 - t1).count();
      bytes += served.body.size();
    }
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(keys.size());
  // bytes grows with each iteration, so dividing by n gives the size of one pass: 30 MiB summed
  // over 3 iterations reports 10.
  state.counters["MiB"] = static_cast<double>(bytes) / n / (1 << 20);
  state.counters["serve_ms"] = serve_s * 1e3 / n;
  state.counters["copy_ms"] = copy_s * 1e3 / n;
  // No division by n here, as it would cancel out.
  state.counters["ratio"] = serve_s / copy_s;
}
BENCHMARK(ServeAll)->Unit(benchmark::kMillisecond);

void PrintLargest() {
  struct Entry {
    std::string key;
    std::size_t stored;
    std::size_t size;
    double ms;
  };
  std::vector<Entry> entries;
  for (const auto& asset : quarn::assets::stored()) {
    const auto t0 = Clock::now();
    const auto body = quarn::assets::lookup(asset.key);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // A key whose lookup yields nothing is kept with size 0. It sorts to the end but still counts
    // in the entry and stored totals.
    entries.push_back({asset.key, static_cast<std::size_t>(asset.end - asset.begin), body ? body->size() : 0, ms});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  std::size_t total = 0;
  std::size_t stored = 0;
  for (const Entry& e : entries) {
    total += e.size;
    stored += e.stored;
  }
  std::printf("asset table: %zu entries, %.1f MiB decoded, %.1f MiB stored\n", entries.size(),
              static_cast<double>(total) / (1 << 20), static_cast<double>(stored) / (1 << 20));
  for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 12); ++i)
    std::printf("  %-60s %9zu bytes (%8zu stored) %7.2f ms\n", entries[i].key.c_str(), entries[i].size,
                entries[i].stored, entries[i].ms);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before the library parses its flags, so the table is printed whatever benchmarks are
  // selected. Each time in it is a single sample.
  PrintLargest();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
