// un_search and un_list over 5,000 notes of 20 KB against `grep -rFi` over the same folder. The
// "ratio" counter is the command's time over grep's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "bench_app.h"
#include "notes/usernotes.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kNotes = 5000;
constexpr std::size_t kNoteBytes = 20 * 1024;
// Capitalised while the notes contain "needle", so a match depends on ignoring case, as grep does
// with -i.
constexpr const char* kQuery = "Needle";

using quarn::bench::BenchApp;

// 5,000 notes in 50 folders; one line in every hundredth note holds the query, so both searches read
// every file to its end.
struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "quarn-bench-notes-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    app = std::make_unique<BenchApp>(dir);
    const fs::path notes = dir / "usernotes";
    std::string line = "The quick brown fox jumps over the lazy dog, again and again and again.\n";
    for (int i = 0; i < kNotes; ++i) {
      // Folders are picked by i % 50, so each receives 100 notes. From the second note on,
      // create_directories finds the folder there and does nothing.
      const fs::path folder = notes / ("folder" + std::to_string(i % 50));
      fs::create_directories(folder);
      // The line is 72 bytes, so the loop stops after 284 copies, at 20,448 bytes. The 25-byte
      // needle line brings a matching note to 20,473, still under 20,480.
      std::string text;
      while (text.size() + line.size() < kNoteBytes) text += line;
      // Matches notes 0, 100 and so on to 4900: 50 in all, each in folder0 because 100 is a
      // multiple of 50.
      if (i % 100 == 0) text += "a needle in the haystack\n";
      std::ofstream(folder / ("note" + std::to_string(i) + ".md"), std::ios::binary) << text;
    }
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<BenchApp> app;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void grep_once() {
  const std::string command =
      "grep -rFi " + std::string(kQuery) + " '" + (setup().dir / "usernotes").string() + "' > /dev/null";
  // system returns -1 when no child process could be created. The time measured around this call
  // includes starting the shell and grep.
  if (std::system(command.c_str()) == -1) throw std::runtime_error("grep");
}

double grep_seconds() {
  // The static lambda runs once, so every ratio in the process uses the same grep time, the mean
  // of five rounds.
  static const double seconds = [] {
    grep_once();  // warm the page cache
    constexpr int kRounds = 5;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) grep_once();
    return std::chrono::duration<double>(Clock::now() - start).count() / kRounds;
  }();
  return seconds;
}

void BM_GrepRecursive(benchmark::State& state) {
  for (auto _ : state) grep_once();
}

template <class Body>
void timed(benchmark::State& state, Body body) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!body()) state.SkipWithError("the command failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double per_run = total / static_cast<double>(state.iterations());
  // grep_seconds is first needed after the loop, which keeps its own runs out of total.
  state.counters["grep_ms"] = grep_seconds() * 1e3;
  state.counters["ratio"] = per_run / grep_seconds();
}

void BM_UnSearch(benchmark::State& state) {
  // The 200 passed here is above the 50 lines that match.
  timed(state, [] { return quarn::usernotes::search(*setup().app, kQuery, 200).has_value(); });
}

// Listing takes no query, yet its ratio is still against the grep time.
void BM_UnList(benchmark::State& state) {
  timed(state, [] { return quarn::usernotes::list(*setup().app).has_value(); });
}

BENCHMARK(BM_GrepRecursive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
