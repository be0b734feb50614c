// db_search through the dispatcher on 10,000 synthetic questions of 1 to 5 KB drawn from a Zipf
// vocabulary (fixed seed), over a fixed mix of queries as the header box and the search page send
// them: one to three prefix terms, common and rare, a phrase, an OR. Each query reports p50 and p95 of
// the call (task spawned, store locked, rows encoded, answer back) and "ratio", the call's p50 over
// the bare statement's: the same full-text SELECT stepped on the connection directly. The last row
// is the whole mix; the goal for its p95 is 5 ms.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <format>
#include <future>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_app.h"
#include "core/ipc/dispatcher.h"
#include "core/store/db.h"
#include "library/commands.h"
#include "library/question_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQuestions = 10'000;
constexpr int kVocabulary = 20'000;
constexpr int kRounds = 60;

using quarn::bench::BenchApp;

// Word of frequency rank `rank`: letters from the rank, so every word is distinct and pronounceable
// enough to read in a snippet.
std::string word(int rank) {
  static const char* syllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "vo", "pe", "du",
                                    "ga", "zo", "bi", "fe", "ho", "ju", "xa", "wy", "qe", "cu"};
  std::string out;
  int n = rank + 20;
  while (n > 0) {
    out += syllables[n % 20];
    n /= 20;
  }
  return out;
}

struct Corpus {
  fs::path dir;
  BenchApp app{{}, 2, 1};
  quarn::Db* db = nullptr;
  std::unique_ptr<quarn::Dispatcher> dispatcher;

  Corpus() {
    dir = fs::temp_directory_path() / std::format("quarn-bench-search-{}", ::getpid());
    fs::create_directories(dir);
    auto conn = quarn::db::try_open(dir / "quarn.db");
    if (!conn) throw std::runtime_error(conn.error().message);
    db = &app.state().manage(std::make_unique<quarn::Db>(std::move(*conn)));
    fill();
    dispatcher = std::make_unique<quarn::Dispatcher>(quarn::library::commands(), app);
  }
  ~Corpus() {
    dispatcher.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void fill() {
    std::mt19937_64 random(20240517);
    // Zipf with exponent 1 over the vocabulary, by inverse transform over the cumulative weights.
    std::vector<double> cumulative(kVocabulary);
    double total = 0;
    for (int r = 0; r < kVocabulary; ++r) cumulative[r] = total += 1.0 / (r + 1);
    std::uniform_real_distribution<double> unit(0, total);
    std::uniform_int_distribution<int> size(1024, 5 * 1024);
    auto held = db->conn.lock();
    sqlite3* conn = (*held)->get();
    sqlite3_exec(conn, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kQuestions; ++i) {
      std::string body;
      const int target = size(random);
      while (static_cast<int>(body.size()) < target) {
        const int rank =
            static_cast<int>(std::lower_bound(cumulative.begin(), cumulative.end(), unit(random)) - cumulative.begin());
        body += word(std::min(rank, kVocabulary - 1));
        body += body.size() % 97 < 6 ? ".\n" : " ";
      }
      quarn::library::StoredQuestion q{std::format("q-{:05}", i),
                                       std::format("section-{}", i % 8),
                                       std::format("---\ntitle: Question {} {}\n---\n", i, word(i % 500)),
                                       body,
                                       std::format("h{}", i),
                                       "bench"};
      if (!quarn::library::write_question(conn, q)) throw std::runtime_error("write failed");
    }
    sqlite3_exec(conn, "COMMIT", nullptr, nullptr, nullptr);
  }

  double call_ms(const std::string& query) {
    std::promise<quarn::Result> answer;
    quarn::Call call{"db_search", quarn::Payload{false, quarn::Json{{"query", query}}, {}},
                     quarn::Caller{"main", "main", "quarn://localhost", true},
                     [&](quarn::Result r) { answer.set_value(std::move(r)); }};
    const auto t0 = Clock::now();
    dispatcher->handle(call);
    const quarn::Result r = answer.get_future().get();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (!r) throw std::runtime_error(query + ": " + r.error());
    benchmark::DoNotOptimize(r->size());
    return ms;
  }

  // The command's own statement, stepped on the connection with no dispatcher, lock or JSON.
  double bare_ms(const std::string& query) {
    auto held = db->conn.lock();
    sqlite3* conn = (*held)->get();
    const auto t0 = Clock::now();
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(conn,
                       "SELECT q.slug, q.section, questions_fts.title, q.frontmatter, "
                       "snippet(questions_fts, 2, '<mark>', '</mark>', '…', 12), hit_count(questions_fts) "
                       "FROM questions_fts JOIN questions q ON q.slug = questions_fts.slug "
                       "WHERE questions_fts MATCH ?1 LIMIT 40",
                       -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, query.data(), static_cast<int>(query.size()), SQLITE_TRANSIENT);
    std::size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      for (int c = 0; c < 5; ++c) bytes += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

std::string prefix(int rank) { return "\"" + word(rank) + "\"*"; }

struct Query {
  const char* name;
  std::string text;
};

const std::vector<Query>& mix() {
  static const std::vector<Query> queries = {
      {"one_common", prefix(0)},
      {"one_rare", prefix(15'000)},
      {"two_common", prefix(1) + " " + prefix(3)},
      {"two_mixed", prefix(2) + " " + prefix(9'000)},
      {"three_common", prefix(0) + " " + prefix(4) + " " + prefix(7)},
      {"three_rare", prefix(5'000) + " " + prefix(8'000) + " " + prefix(12'000)},
      {"phrase", "\"" + word(0) + " " + word(1) + "\""},
      {"or_rare", prefix(10'000) + " OR " + prefix(18'000)},
  };
  return queries;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void report(benchmark::State& state, const std::vector<double>& calls, const std::vector<double>& bare) {
  state.counters["p50_ms"] = percentile(calls, 0.5);
  state.counters["p95_ms"] = percentile(calls, 0.95);
  state.counters["bare_p50_ms"] = percentile(bare, 0.5);
  state.counters["bare_p95_ms"] = percentile(bare, 0.95);
  state.counters["ratio"] = percentile(calls, 0.5) / std::max(percentile(bare, 0.5), 1e-6);
}

void Search(benchmark::State& state) {
  Corpus& c = corpus();
  const Query& q = mix()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(q.name);
  std::vector<double> calls, bare;
  for (auto _ : state) {
    c.call_ms(q.text);  // warm the page cache and the statement
    for (int i = 0; i < kRounds; ++i) {
      calls.push_back(c.call_ms(q.text));
      bare.push_back(c.bare_ms(q.text));
    }
  }
  report(state, calls, bare);
}
BENCHMARK(Search)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kMillisecond);

void WholeMix(benchmark::State& state) {
  Corpus& c = corpus();
  std::vector<double> calls, bare;
  for (auto _ : state)
    for (int i = 0; i < kRounds; ++i)
      for (const Query& q : mix()) {
        calls.push_back(c.call_ms(q.text));
        bare.push_back(c.bare_ms(q.text));
      }
  state.SetLabel("goal p95 <= 5 ms");
  report(state, calls, bare);
}
BENCHMARK(WholeMix)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
