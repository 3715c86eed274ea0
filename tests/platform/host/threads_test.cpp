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
#include <thread>

#include "platform/host/host.h"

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

}  // namespace
}  // namespace korva
