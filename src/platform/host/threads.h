// The program's own threads, all of one run's started in one place: the
// run's pool (Host::threads()). Stages hand it work through OrderedWork
// (platform/host/ordered_work.h); nothing else starts a thread. Its threads leave
// the signals the run answers (Ctrl-C, SIGTERM, SIGHUP, a resized terminal)
// to the thread that started the run, which keeps the terminal.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace korva {

// The processors this process may run on (its affinity mask), at least 1.
std::size_t UsableProcessors();

class ThreadPool {
 public:
  // At most `most_threads` threads (at least 1), started one at a time as
  // work arrives while those started are all busy.
  explicit ThreadPool(std::size_t most_threads);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  // Lets the tasks handed over run to their end, then ends the threads.
  ~ThreadPool();

  std::size_t most_threads() const { return most_threads_; }
  // The threads started so far.
  std::size_t started() const;

  // `task` runs on one of the pool's threads, once one is free. False, and
  // the task dropped, when the pool has no thread and the host gives none.
  // A task must not raise: what it catches is its own to hand back.
  bool Post(std::function<void()> task);

 private:
  void Serve();

  const std::size_t most_threads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;          // under mutex_
  std::deque<std::function<void()>> queue_;  // under mutex_
  std::size_t idle_ = 0;                     // under mutex_: threads waiting for a task
  bool stopping_ = false;                    // under mutex_
  std::vector<std::thread> threads_;         // under mutex_; joined by the destructor
};

}  // namespace korva
