#include "platform/host/threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace korva {

std::size_t UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? known : 1;
}

namespace {

// A new thread running `body`, with every signal blocked in it: a new thread
// takes the signal mask of the one that starts it, so everything is blocked
// for the start and the starter's mask put back.
std::thread StartWithSignalsBlocked(std::function<void()> body) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  struct Restore {
    sigset_t* mask;
    ~Restore() { pthread_sigmask(SIG_SETMASK, mask, nullptr); }
  } restore{&before};
  return std::thread(std::move(body));
}

}  // namespace

ThreadPool::ThreadPool(std::size_t most_threads)
    : most_threads_(std::max<std::size_t>(1, most_threads)) {}

ThreadPool::~ThreadPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard hold(mutex_);
    stopping_ = true;
    threads = std::move(threads_);
  }
  changed_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

std::size_t ThreadPool::started() const {
  std::lock_guard hold(mutex_);
  return threads_.size();
}

bool ThreadPool::Post(std::function<void()> task) {
  {
    std::lock_guard hold(mutex_);
    if (stopping_) return false;
    // One more thread when every one started is busy with earlier tasks.
    if (idle_ <= queue_.size() && threads_.size() < most_threads_) {
      try {
        threads_.push_back(StartWithSignalsBlocked([this] { Serve(); }));
      } catch (const std::system_error&) {
        // The threads there are take it in their turn; none at all: dropped.
        if (threads_.empty()) return false;
      }
    }
    queue_.push_back(std::move(task));
  }
  changed_.notify_one();
  return true;
}

void ThreadPool::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    task();
    lock.lock();
  }
}

}  // namespace korva
