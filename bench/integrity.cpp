// The integrity log and the process scan, each beside a baseline of the same store or file work
// without the chain or the rules:
//   append        integrity append (hash, insert, head update, one transaction) against a bare insert
//                 of the same row in a transaction of its own
//   verify        verification of a 10,000-event session under one Db hold against reading its rows
//   scan /proc    the live process table listed and matched against listing its entries' status files
//   scan fixture  the same over a /proc-shaped folder of 2,000 processes
// The "ratio" counter is the measured time over the baseline's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/store/access.h"
#include "core/store/sql.h"
#include "integrity/chain.h"
#include "integrity/rules.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace quarn;

constexpr int kVerifyEvents = 10000;
// Their folders are named 1000 to 2999.
constexpr int kFixtureProcesses = 2000;

// Owns a temporary folder holding both the database and the fake process tree. The append and
// verify sessions are separate, so the verified chain stays at 10,000 events however many appends
// the library decides to time.
struct Setup {
  Setup() {
    std::string pattern = (fs::temp_directory_path() / "quarn-bench-integrity-XXXXXX").string();
    // mkdtemp replaces the X's inside pattern itself, so dir can be assigned only after it
    // succeeds.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    dir = pattern;
    auto conn = db::try_open(dir / "quarn.db");
    if (!conn) throw std::runtime_error(conn.error().message);
    store = std::make_unique<Db>(std::move(*conn));
    (void)store::with_store(*store, [&](sqlite3* db) -> std::expected<void, db::Error> {
      auto appending = integrity::start_session(db, "append", "{}");
      auto verifying = integrity::start_session(db, "verify", "{}");
      // Failures in this callback throw, because the result of with_store is discarded and a
      // returned error would go unnoticed.
      if (!appending || !verifying) throw std::runtime_error("session");
      append_session = *appending;
      // One transaction for all the rows spares setup a commit per event, which would be 10,000 of
      // them.
      if (!sql::exec(db, "BEGIN")) throw std::runtime_error("begin");
      // The verify session's rows, chained as appends would write them, in one transaction.
      std::string head = integrity::genesis_hash(*verifying, "verify", "{}");
      // Sequence numbers start at 1. Row 1 is hashed from the genesis hash and stores it as its
      // previous hash, row 2 does the same with row 1's hash, and so on up to row 10,000.
      for (int i = 1; i <= kVerifyEvents; ++i) {
        integrity::EventFields f{i, 1'700'000'000'000 + i, "tab_switch", "medium", 0.85, R"({"away":1200})"};
        std::string hash = integrity::event_hash(head, f);
        auto stmt =
            sql::Statement::bound(db, "INSERT INTO integrity_events VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9)", *verifying,
                                  f.seq, f.ts, f.kind, f.severity, f.confidence, f.detail, head, hash);
        if (!stmt || !stmt->run()) throw std::runtime_error("insert");
        // Must come after the insert has run, since the row binds the old head as its previous
        // hash and the new hash beside it.
        head = std::move(hash);
      }
      // After the loop head is the hash of the last row, so the session is recorded as ending at
      // sequence 10,000 with that hash.
      auto update = sql::Statement::bound(db, "UPDATE integrity_sessions SET head_seq=?2, head_hash=?3 WHERE id=?1",
                                          *verifying, kVerifyEvents, head);
      if (!update || !update->run() || !sql::exec(db, "COMMIT")) throw std::runtime_error("head");
      verify_session = *verifying;
      return {};
    });
    for (int i = 0; i < kFixtureProcesses; ++i) {
      const fs::path p = dir / "proc" / std::to_string(1000 + i);
      fs::create_directories(p);
      // Every hundredth process, from 0 to 1900, is called firefox, which gives 20 of them among
      // 1,980 workers with distinct names.
      const std::string name = i % 100 == 0 ? "firefox" : "worker-" + std::to_string(i);
      std::ofstream(p / "status") << "Name:\t" << name << "\nUmask:\t0022\nState:\tS (sleeping)\nPid:\t" << i << "\n";
      // A symlink can be created without its target, so none of these programs has to be
      // installed.
      fs::create_symlink("/usr/bin/" + name, p / "exe");
    }
  }
  // The store is released before its folder is deleted, so the database is not removed from under
  // an open connection. The error_code overload keeps a failed removal from throwing out of the
  // destructor.
  ~Setup() {
    store.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<Db> store;
  std::string append_session;
  std::string verify_session;
  // Last sequence number used by bare_insert. It is raised before each insert and lives as long as
  // the setup, so the rows of the 'bare' session never share a number.
  std::int64_t bare_seq = 0;
};

// Built on first use and shared by the benchmarks that need it. The live /proc scan does not call
// it.
Setup& setup() {
  static Setup instance;
  return instance;
}

template <class Body>
double seconds_per_run(int rounds, Body body) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) body();
  return std::chrono::duration<double>(Clock::now() - start).count() / rounds;
}

// Times only the body, with its own clock, and sets the mean against a baseline in seconds per
// run. A mean of 50 microseconds with a baseline of 25 gives 20,000 per second and a ratio of 2.
template <class Body>
void timed(benchmark::State& state, double baseline, Body body) {
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!body()) state.SkipWithError("the operation failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  const double per_run = total / static_cast<double>(state.iterations());
  state.counters["per_second"] = 1.0 / per_run;
  state.counters["ratio"] = per_run / baseline;
}

// Writes to the same table as a real append, but with fixed text in place of the hashes and no
// head to update.
bool bare_insert() {
  return store::with_store(*setup().store,
                           [](sqlite3* db) -> std::expected<void, db::Error> {
                             auto tx = sql::Transaction::begin(db);
                             if (!tx) return std::unexpected(tx.error());
                             auto stmt = sql::Statement::bound(
                                 db, "INSERT INTO integrity_events VALUES ('bare',?1,1,'k','s',0.5,'{}','p','h')",
                                 ++setup().bare_seq);
                             if (!stmt) return std::unexpected(stmt.error());
                             if (auto ran = stmt->run(); !ran) return ran;
                             return tx->commit();
                           })
      .has_value();
}

void BM_Append(benchmark::State& state) {
  // The comma operator runs one insert first and drops its result, so building the setup falls
  // outside the 500 timed inserts. Being static, the baseline is measured once even if the library
  // calls this function again with more iterations.
  static const double baseline = (bare_insert(), seconds_per_run(500, bare_insert));
  std::int64_t ts = 0;
  timed(state, baseline, [&] {
    integrity::EventFields f{0, ++ts, "paste", "low", 0.5, R"({"chars":12})"};
    return store::with_store(*setup().store,
                             [&](sqlite3* db) { return integrity::append_event(db, setup().append_session, f); })
        .has_value();
  });
}

bool read_rows() {
  return store::with_store(
             *setup().store,
             [](sqlite3* db) -> std::expected<void, db::Error> {
               auto stmt = sql::Statement::bound(db,
                                                 "SELECT seq, ts, type, severity, confidence, detail, hash FROM "
                                                 "integrity_events WHERE session_id=?1 ORDER BY seq",
                                                 setup().verify_session);
               if (!stmt) return std::unexpected(stmt.error());
               // Stepping through all rows and fetching column 6, the hash (columns count from 0),
               // makes the baseline read the whole session without hashing anything.
               return sql::for_each_row(*stmt, [](const sql::Statement& row) -> std::expected<void, db::Error> {
                 auto hash = row.text(6);
                 if (!hash) return std::unexpected(hash.error());
                 return {};
               });
             })
      .has_value();
}

void BM_Verify10k(benchmark::State& state) {
  static const double baseline = seconds_per_run(10, read_rows);
  timed(state, baseline, [] {
    // The argument "verify" is the one given to start_session, not the id kept in verify_session.
    // Exactly one result is expected, and it has to be ok.
    auto checked = store::with_store(*setup().store, [](sqlite3* db) { return integrity::verify(db, "verify"); });
    return checked && checked->size() == 1 && (*checked)[0].ok;
  });
}

// Opens every numeric entry's status file and reads it: the file work a scan cannot avoid.
bool read_statuses(const fs::path& root) {
  for (const auto& entry : fs::directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    // Skips names with any non-digit, such as /proc/self or /proc/meminfo, leaving the process
    // folders.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A live process may exit between the listing and this open. The stream then fails quietly and
    // line stays empty, so the pass goes on.
    std::ifstream in(entry.path() / "status");
    std::string line;
    std::getline(in, line);
  }
  return true;
}

void scan(benchmark::State& state, const fs::path& root) {
  // Not static, unlike the baselines above: it depends on root, and the live table changes between
  // calls. Rules and source are likewise prepared before timing starts.
  const double baseline = seconds_per_run(10, [&] { return read_statuses(root); });
  const auto rules = integrity::builtin_rules();
  const auto source = integrity::proc_source(root);
  timed(state, baseline, [&] {
    auto listed = source();
    if (!listed) return false;
    benchmark::DoNotOptimize(integrity::flagged_processes(*listed, rules));
    return true;
  });
}

void BM_ScanLiveProc(benchmark::State& state) { scan(state, "/proc"); }
void BM_ScanFixture2000(benchmark::State& state) { scan(state, setup().dir / "proc"); }

BENCHMARK(BM_Append)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Verify10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLiveProc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFixture2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
