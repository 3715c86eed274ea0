// Work done on the run's threads, the one runner of jobs of both programs
// (DoEach below is its form for work with nothing to take up). A stage's
// work is done on the run's threads and taken up again in order: the stage
// hands over a number of jobs, each done by one call of a worker (each
// of the pool's threads that takes part makes its own, with the files or
// writers it needs), then goes through the jobs in their order, waiting for
// each (Wait) and taking up what it left: its lines on the screen and in
// the report. OrderedJobs below is the form the stages use: jobs given as
// values, each with an outcome of its own that the worker fills and the
// stage takes up.
//
// A job that writes what an earlier one writes (`after`: the earlier job's
// number, or -1) starts only once that one is done, so that the later one
// replaces the earlier's as in turn. When a job fails, no job after it is
// started (one before it still is, as in turn); those under way are
// finished. The destructor lets no further job start and waits until the threads have left this
// work.
//
// Shared between the threads: what the constructor is given, immutable from
// then on; the rest under `mutex_`, as each field says. A job's outcome is
// written by the thread doing the job alone, and read by the stage once
// Wait has said the job is done (the mutex hands it over), except for what
// the outcome itself guards for showing progress meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/threads.h"

namespace korva {

class Host;

// How many of the run's threads a stage gives `jobs` jobs: the host's
// setting (KORVA_THREADS) or one a usable processor, at most `most` and
// `jobs`, at least 1; 1 (in turn) when the run's volume is not to be shared
// between threads (a test's volume).
std::size_t ThreadsFor(const Host& host, std::size_t jobs, std::size_t most);

class OrderedWork {
 public:
  using Worker = std::function<void(std::size_t job)>;

  // Hands the jobs to `threads` of the pool's threads (at least one the
  // pool gives, or the std::system_error of none); each calls `make_worker`
  // once, on itself, before its first job.
  OrderedWork(ThreadPool& pool, std::size_t jobs, std::vector<std::ptrdiff_t> after,
              std::size_t threads, std::function<Worker()> make_worker);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  ~OrderedWork();

  // Waits until job `n` is done, calling `meanwhile` about every 40 ms and
  // raising the run-time error 255 on Ctrl-C; then returns the job's error,
  // nullptr when it had none. What the job wrote for the stage is the
  // stage's to read from then on.
  std::exception_ptr Wait(std::size_t n, const std::function<void()>& meanwhile);
  // Waits until job `n` is done, through any interrupt (see DoEach), and
  // returns the job's error, nullptr when it had none.
  std::exception_ptr WaitThroughInterrupts(std::size_t n);

 private:
  void Work();

  const std::vector<std::ptrdiff_t> after_;
  const std::function<Worker()> make_worker_;

  std::mutex mutex_;
  std::condition_variable changed_;         // under mutex_
  std::vector<char> done_;                  // under mutex_
  std::vector<std::exception_ptr> errors_;  // under mutex_
  std::size_t next_ = 0;                    // under mutex_: the next job a thread takes
  bool stopping_ = false;  // under mutex_: no further job is started (the destructor)
  // Under mutex_: the first job that failed (none: the largest number); no
  // job after it is started.
  std::size_t first_failed_ = static_cast<std::size_t>(-1);
  std::size_t working_ = 0;  // under mutex_: the threads still on this work
};

// Does work(0) to work(jobs - 1), each once, on `threads` of the pool's
// threads, or in turn on the calling thread when there is no pool: work
// whose jobs need no order and leave nothing to take up but a failure.
// It waits for the jobs through an interrupt, for work that may not be left
// half done (the commit): a signal is left for the caller to take. After a
// failure no further job is started; once those under way have ended, the
// first failure in the jobs' order is raised.
void DoEach(ThreadPool* pool, std::size_t threads, std::size_t jobs,
            const std::function<void(std::size_t job)>& work);

// For each key, the number of the last one before it that is equal, or -1:
// the `after` of jobs that write what their keys name.
std::vector<std::ptrdiff_t> EarlierOfTheSameKey(const std::vector<std::string>& keys);

// Jobs of one kind with an outcome each: the worker does a job and fills its
// outcome; the stage finishes the jobs in order, showing each outcome's
// progress while it waits and then taking it up.
template <typename Job, typename Outcome>
class OrderedJobs {
 public:
  using Worker = std::function<void(const Job& job, Outcome& outcome)>;

  OrderedJobs(ThreadPool& pool, std::vector<Job> jobs, std::vector<std::ptrdiff_t> after,
              std::size_t threads, std::function<Worker()> make_worker)
      : jobs_(std::move(jobs)),
        outcomes_(new Outcome[jobs_.size()]),
        work_(pool, jobs_.size(), std::move(after), threads, [this, make = std::move(make_worker)] {
          return [this, worker = make()](std::size_t n) { worker(jobs_[n], outcomes_[n]); };
        }) {}

  std::size_t size() const { return jobs_.size(); }
  const Job& job(std::size_t n) const { return jobs_[n]; }
  // The number of the job Finish takes next.
  std::size_t next() const { return finished_; }

  // Job `n`, the next in order: waits until it is done, calling
  // `meanwhile` with its outcome about every 40 ms, then `take_up` with it,
  // and raises the job's error, if it had one.
  void Finish(std::size_t n, const std::function<void(Outcome&)>& meanwhile,
              const std::function<void(Outcome&)>& take_up) {
    if (n != finished_ || n >= jobs_.size()) throw std::logic_error("jobs finished out of order");
    ++finished_;
    Outcome& outcome = outcomes_[n];
    std::exception_ptr error = work_.Wait(n, [&] { meanwhile(outcome); });
    take_up(outcome);
    if (error) std::rethrow_exception(error);
  }

 private:
  const std::vector<Job> jobs_;
  const std::unique_ptr<Outcome[]> outcomes_;
  std::size_t finished_ = 0;  // the stage's own: the jobs Finish has gone through
  OrderedWork work_;          // last: its threads leave before the rest goes
};

}  // namespace korva
