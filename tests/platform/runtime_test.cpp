#include "platform/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace quarn::platform {
namespace {

using namespace std::chrono_literals;

// Tasks that each wait until all of them have started: they finish only when the pool runs that many
// at once.
struct Gathering {
  explicit Gathering(int expected) : expected(expected) {}
  // true when all arrived within the limit
  bool arrive() {
    std::unique_lock lock(mutex);
    if (++arrived == expected) all.notify_all();
    return all.wait_for(lock, 10s, [&] { return arrived >= expected; });
  }
  const int expected;
  std::mutex mutex;
  std::condition_variable all;
  int arrived = 0;
};

TEST(GrowingPool, StartsAThreadForEachTaskThatFindsNoThreadFreeUpToItsSize) {
  struct Row {
    unsigned size;
    int together;  // tasks that must run at the same time
    int after;     // tasks posted behind them, run once a thread is free
  };
  const Row rows[] = {{1, 1, 3}, {4, 4, 0}, {32, 32, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    Gathering gathering(row.together);
    std::atomic<int> gathered = 0;
    std::atomic<int> ran_after = 0;
    std::promise<void> done;
    const int total = row.together + row.after;
    std::atomic<int> finished = 0;
    const auto finish = [&] {
      if (++finished == total) done.set_value();
    };
    GrowingPool pool(row.size);  // last: its threads end before what the tasks use goes away
    EXPECT_EQ(pool.threads(), 0u) << "no thread before the first task";
    for (int i = 0; i < row.together; ++i)
      pool.post([&] {
        if (gathering.arrive()) ++gathered;
        finish();
      });
    for (int i = 0; i < row.after; ++i)
      pool.post([&] {
        ++ran_after;
        finish();
      });
    ASSERT_EQ(done.get_future().wait_for(20s), std::future_status::ready);
    EXPECT_EQ(gathered, row.together);
    EXPECT_EQ(ran_after, row.after);
    EXPECT_EQ(pool.threads(), row.size);
  }
}

TEST(GrowingPool, TasksOneAfterAnotherShareAThread) {
  GrowingPool pool(32);
  for (int i = 0; i < 20; ++i) {
    std::promise<void> ran;
    pool.post([&] { ran.set_value(); });
    ASSERT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
    // the moment the thread needs to wait for work again after its task
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_LE(pool.threads(), 3u) << "a thread for each task";
}

TEST(GrowingPool, DestroyingThePoolRunsWhatIsQueuedFirst) {
  std::atomic<int> ran = 0;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  {
    GrowingPool pool(1);
    pool.post([&] {
      released.wait();
      ++ran;
    });
    for (int i = 0; i < 5; ++i) pool.post([&] { ++ran; });
    release.set_value();
  }
  EXPECT_EQ(ran, 6);
}

TEST(Runtime, BlockingTasksRunBesideEachOtherAndBesideTheTaskPool) {
  Gathering gathering(8);
  std::atomic<int> gathered = 0;
  std::promise<void> task_ran;
  {
    Runtime runtime(2, 8);
    for (int i = 0; i < 8; ++i)
      runtime.spawn_blocking([&] {
        if (gathering.arrive()) ++gathered;
      });
    runtime.spawn([&] { task_ran.set_value(); });
    EXPECT_EQ(task_ran.get_future().wait_for(10s), std::future_status::ready);
  }  // the runtime ends once every blocking task has returned
  EXPECT_EQ(gathered, 8);
}

}  // namespace
}  // namespace quarn::platform
