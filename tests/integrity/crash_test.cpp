// A child appending to a file store is killed at seeded moments; whatever the moment, every chain
// verifies afterwards and every head counts exactly the rows of its session.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "integrity/chain.h"
#include "integrity_fixture.h"

namespace quarn::integrity {
namespace {

// Runs in the forked child and never returns. _exit skips the exit handlers and stream buffers
// copied from the parent, and the separate codes tell which step failed.
[[noreturn]] void append_forever(const std::filesystem::path& dir, int round, int ready) {
  auto conn = db::try_open(dir / "quarn.db");
  if (!conn) ::_exit(2);
  auto id = start_session(conn->get(), "attempt", "{}");
  if (!id) ::_exit(3);
  // Sent after the session exists, so that the kill cannot come before it. The count of 200
  // sessions depends on this order.
  if (::write(ready, "r", 1) != 1) ::_exit(5);
  for (std::int64_t i = 0;; ++i) {
    EventFields event{0, i, "paste", "low", 0.5 + static_cast<double>(round) / 1000, R"({"i":)" + decimal(i) + "}"};
    if (!append_event(conn->get(), *id, event)) ::_exit(4);
  }
}

TEST(CrashSafety, AKilledAppendNeverLeavesATornChain) {
  test_support::TempDir dir("quarn-integrity-crash");
  // A fixed seed repeats the same delays on each run, though where a kill lands in an append still
  // depends on scheduling.
  std::mt19937 seeded(20261216);
  std::uniform_int_distribution<int> moment_us(0, 20000);
  for (int round = 0; round < 200; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) append_forever(dir.path(), round, ready[1]);
    ::close(ready[1]);
    char byte = 0;
    // The parent has closed its write end, so a child that dies early makes this read return 0
    // instead of blocking forever.
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    EXPECT_TRUE(started) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(seeded)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended by itself was not interrupted, so its round would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << WEXITSTATUS(status);
  }
  // Opened after the last fork, since an SQLite connection must not be carried into a child
  // process.
  auto conn = db::try_open(dir.path() / "quarn.db");
  ASSERT_TRUE(conn) << conn.error().message;
  auto checked = verify(conn->get(), "attempt");
  ASSERT_TRUE(checked) << checked.error().message;
  // All rounds share one store and one attempt, so a single verify covers every session.
  EXPECT_EQ(checked->size(), 200u);
  std::int64_t events = 0;
  for (const auto& v : *checked) {
    EXPECT_TRUE(v.ok) << v.session_id << " broken at " << v.broken_at.value_or(-1);
    EXPECT_EQ(v.head_seq, v.events) << v.session_id;
    events += v.events;
  }
  std::cout << "[crash] " << checked->size() << " sessions, " << events << " events\n";
}

}  // namespace
}  // namespace quarn::integrity
