// What a 64 MiB image sent as a JSON array of numbers costs the core: the body parsed into a document
// and then copied into bytes, against the router's parse that decodes the array straight into a
// buffer. Each variant runs in a child process of its own, which builds the body first; the counters
// are the child's peak resident memory above the body (MiB) and the decode time, and "ratio" is the
// document's peak over the buffer's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/ipc/router.h"

namespace {

constexpr std::size_t kBytes = 64u << 20;

struct Measured {
  double peak_mib = 0;
  double ms = 0;
};

long max_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

Measured in_child(bool straight) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string body = R"({"name":"big.png","bytes":[)";
    body.reserve(body.size() + 4 * kBytes + 2);
    for (std::size_t i = 0; i < kBytes; ++i) body += i ? (i % 2 ? ",255" : ",7") : "7";
    body += "]}";
    const quarn::platform::IpcRequest request{"/un_save_asset",    "text/plain", std::move(body), "main", "main",
                                              "quarn://localhost", true};
    const long before = max_rss_kib();
    const auto t0 = std::chrono::steady_clock::now();
    auto payload = straight ? quarn::IpcRouter::payload(request, "bytes", kBytes) : quarn::IpcRouter::payload(request);
    const std::size_t got = payload ? quarn::Args("un_save_asset", *payload).bytes("bytes").size() : 0;
    const Measured m{static_cast<double>(max_rss_kib() - before) / 1024,
                     std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()};
    if (got != kBytes) _exit(1);
    (void)!write(fds[1], &m, sizeof m);
    _exit(0);
  }
  close(fds[1]);
  Measured m;
  (void)!read(fds[0], &m, sizeof m);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return m;
}

void SixtyFourMebibytes(benchmark::State& state) {
  Measured document, buffer;
  for (auto _ : state) {
    document = in_child(false);
    buffer = in_child(true);
  }
  state.counters["document_peak_MiB"] = document.peak_mib;
  state.counters["buffer_peak_MiB"] = buffer.peak_mib;
  state.counters["document_ms"] = document.ms;
  state.counters["buffer_ms"] = buffer.ms;
  state.counters["ratio"] = document.peak_mib / std::max(buffer.peak_mib, 1.0);
}
BENCHMARK(SixtyFourMebibytes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
