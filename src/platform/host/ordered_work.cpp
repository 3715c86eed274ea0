#include "platform/host/ordered_work.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <unordered_map>

#include "platform/host/host.h"
#include "platform/host/interrupt.h"

namespace korva {

std::size_t ThreadsFor(const Host& host, std::size_t jobs, std::size_t most) {
  if (!host.volume().SharedByThreads()) return 1;
  std::size_t threads = host.settings.threads != 0 ? host.settings.threads : UsableProcessors();
  return std::max<std::size_t>(1, std::min({threads, most, jobs}));
}

OrderedWork::OrderedWork(ThreadPool& pool, std::size_t jobs, std::vector<std::ptrdiff_t> after,
                         std::size_t threads, std::function<Worker()> make_worker)
    : after_(std::move(after)),
      make_worker_(std::move(make_worker)),
      done_(jobs, 0),
      errors_(jobs) {
  if (after_.size() != jobs) throw std::logic_error("a job's earlier one is not given");
  std::size_t given = 0;
  for (std::size_t t = 0; t < threads; ++t) {
    {
      std::lock_guard hold(mutex_);
      ++working_;
    }
    if (!pool.Post([this] { Work(); })) {
      std::lock_guard hold(mutex_);
      --working_;
      break;
    }
    ++given;
  }
  // The threads the pool gave are enough; none at all is an error.
  if (given == 0 && jobs > 0) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no thread for the work");
  }
}

OrderedWork::~OrderedWork() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return working_ == 0; });
}

void OrderedWork::Work() {
  Worker worker;  // made with the thread's first job
  for (;;) {
    std::size_t n;
    bool skip;
    {
      std::unique_lock lock(mutex_);
      if (next_ == done_.size()) {
        // The worker (its files, its writers) goes before the thread is
        // counted out: the work's owner may go as soon as it is.
        lock.unlock();
        worker = nullptr;
        lock.lock();
        --working_;
        changed_.notify_all();
        return;
      }
      n = next_++;
      // A job after a failed one is not started; one before it is, as in turn.
      auto skipped = [&] { return stopping_ || n > first_failed_; };
      if (after_[n] >= 0) {
        changed_.wait(lock,
                      [&] { return skipped() || done_[static_cast<std::size_t>(after_[n])]; });
      }
      skip = skipped();
    }
    std::exception_ptr error;
    if (skip) {
      error = std::make_exception_ptr(std::logic_error("not done: a job before it failed"));
    } else {
      try {
        if (!worker) worker = make_worker_();
        worker(n);
      } catch (...) {
        error = std::current_exception();
      }
    }
    {
      std::lock_guard lock(mutex_);
      errors_[n] = error;
      done_[n] = 1;
      if (error && !skip) first_failed_ = std::min(first_failed_, n);
    }
    changed_.notify_all();
  }
}

std::exception_ptr OrderedWork::Wait(std::size_t n, const std::function<void()>& meanwhile) {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(40), [&] { return done_[n] != 0; })) {
        return errors_[n];
      }
    }
    meanwhile();
    CheckInterrupt();
  }
}

std::exception_ptr OrderedWork::WaitThroughInterrupts(std::size_t n) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return done_[n] != 0; });
  return errors_[n];
}

void DoEach(ThreadPool* pool, std::size_t threads, std::size_t jobs,
            const std::function<void(std::size_t job)>& work) {
  if (pool == nullptr) {
    for (std::size_t n = 0; n < jobs; ++n) work(n);
    return;
  }
  OrderedWork each(*pool, jobs, std::vector<std::ptrdiff_t>(jobs, -1), threads,
                   [&work] { return OrderedWork::Worker(work); });
  // A job after a failed one is marked not done; the first error in the
  // jobs' order is always a real failure, since a job is skipped only after
  // an earlier one failed.
  std::exception_ptr first;
  for (std::size_t n = 0; n < jobs; ++n) {
    std::exception_ptr error = each.WaitThroughInterrupts(n);
    if (error && !first) first = error;
  }
  if (first) std::rethrow_exception(first);
}

std::vector<std::ptrdiff_t> EarlierOfTheSameKey(const std::vector<std::string>& keys) {
  std::vector<std::ptrdiff_t> after(keys.size(), -1);
  std::unordered_map<std::string, std::size_t> last;
  for (std::size_t n = 0; n < keys.size(); ++n) {
    auto [seen, fresh] = last.try_emplace(keys[n], n);
    if (!fresh) {
      after[n] = static_cast<std::ptrdiff_t>(seen->second);
      seen->second = n;
    }
  }
  return after;
}

}  // namespace korva
