// The run's one pool of threads: it starts a thread only when those it has
// are all busy, never more than its most, runs every task handed to it, and
// lets them finish before it goes.
#include "platform/host/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/interrupt.h"
#include "platform/host/ordered_work.h"

namespace korva {
namespace {

TEST(ThreadPool, StartsThreadsAsWorkArrivesUpToItsMost) {
  std::atomic<int> done{0};
  {
    ThreadPool pool(3);
    EXPECT_EQ(pool.started(), 0u);  // nothing started before the first task
    // Tasks that wait for each other: the pool needs three threads at once.
    std::mutex mutex;
    std::condition_variable all_in;
    int in = 0;
    std::set<std::thread::id> ids;
    for (int t = 0; t < 3; ++t) {
      ASSERT_TRUE(pool.Post([&] {
        std::unique_lock lock(mutex);
        ids.insert(std::this_thread::get_id());
        ++in;
        all_in.notify_all();
        all_in.wait(lock, [&] { return in == 3; });
        ++done;
      }));
    }
    // Further tasks wait for a free thread: no fourth is started.
    for (int t = 0; t < 20; ++t) ASSERT_TRUE(pool.Post([&] { ++done; }));
    EXPECT_LE(pool.started(), 3u);
    std::unique_lock lock(mutex);
    all_in.wait(lock, [&] { return in == 3; });
    EXPECT_EQ(ids.size(), 3u);
  }
  // The destructor let every task run to its end.
  EXPECT_EQ(done, 23);
}

TEST(ThreadPool, OneARunMadeOnFirstUseWithTheSettingsThreads) {
  Host host;
  host.settings.threads = 2;
  ThreadPool& pool = host.threads();
  EXPECT_EQ(&pool, &host.threads());
  EXPECT_EQ(pool.most_threads(), 2u);
  Host unset;
  EXPECT_EQ(unset.threads().most_threads(), UsableProcessors());
}

// The commit's runner: every job done once, on the pool or in turn without
// one; a Ctrl-C meanwhile does not stop it (the commit may not be left half
// done); after a failure no later job starts, and the first failure in the
// jobs' order is the one raised.
TEST(DoEach, DoesEveryJobThroughAnInterruptAndRaisesTheFirstFailure) {
  ThreadPool pool(3);
  for (ThreadPool* on : {&pool, static_cast<ThreadPool*>(nullptr)}) {
    std::vector<std::atomic<int>> done(50);
    RequestInterrupt(SIGINT);
    DoEach(on, 3, done.size(), [&](std::size_t n) { ++done[n]; });
    ClearInterrupt();
    for (const auto& d : done) EXPECT_EQ(d, 1);

    std::vector<std::atomic<int>> started(50);
    try {
      DoEach(on, 1, started.size(), [&](std::size_t n) {
        ++started[n];
        if (n == 7) throw std::runtime_error("job 7");
        if (n == 9) throw std::runtime_error("job 9");
      });
      ADD_FAILURE() << "no failure raised";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "job 7");
    }
    for (std::size_t n = 0; n < started.size(); ++n) EXPECT_EQ(started[n], n <= 7 ? 1 : 0) << n;
  }
}

}  // namespace
}  // namespace korva
