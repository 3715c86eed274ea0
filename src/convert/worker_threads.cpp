/*
 * Caps a thread count for independent jobs and runs work on one helper thread. Start hands work
 * over by setting busy_, Serve runs it and clears busy_, and Wait blocks until then and rethrows
 * what the work threw. Call Wait before the next Start, which could otherwise overwrite pending
 * work or its error.
 */
#include "convert/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/threads.h"

namespace korva {

std::size_t WorkerThreadsFor(const Run& run, std::size_t jobs, std::size_t most) {
  if (!run.host.volume().SharedByThreads()) return 1;
  std::size_t threads =
      run.host.settings.threads != 0 ? run.host.settings.threads : UsableProcessors();
  // With 8 threads, most 4 and jobs 0, the minimum 0 is raised to 1.
  return std::max<std::size_t>(1, std::min({threads, most, jobs}));
}

HelperThread::HelperThread() {
  try {
    thread_.emplace(StartWorkerThread([this] { Serve(); }));
  } catch (const std::system_error&) {
    // No thread: every piece is done by the caller.
  }
}

HelperThread::~HelperThread() {
  {
    std::unique_lock lock(mutex_);
    // Serve tests stopping_ before busy_, so stopping earlier could drop work not yet taken.
    changed_.wait(lock, [&] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_) thread_->join();
}

void HelperThread::Start(std::function<void()> work) {
  // Without a thread the work finishes here, its exception held for Wait.
  if (!thread_) {
    try {
      work();
    } catch (...) {
      error_ = std::current_exception();
    }
    return;
  }
  {
    std::lock_guard hold(mutex_);
    work_ = std::move(work);
    busy_ = true;
  }
  changed_.notify_all();
}

void HelperThread::Wait() {
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_; });
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

void HelperThread::Serve() {
  for (;;) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || busy_; });
      if (stopping_) return;
      work = std::move(work_);
    }
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard hold(mutex_);
      // Stored under the same lock that clears busy_, so Wait finds the finished work's error.
      error_ = error;
      busy_ = false;
    }
    changed_.notify_all();
  }
}

}  // namespace korva
