// A stage's work done on several threads and taken up again in order: the
// stage hands over a number of jobs, each done by one call of a thread's
// worker (every thread makes its own, with the files or writers it needs),
// then goes through the jobs in their order, waiting for each (Wait) and
// taking up what it left: its lines on the screen and in the report.
//
// A job that writes what an earlier one writes (`after`: the earlier job's
// number, or -1) starts only once that one is done, so that the later one
// replaces the earlier's as in turn. When a job fails, no job after it is
// started; those under way are finished. The destructor lets no further job
// start, waits for those under way and ends the threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korva {

class OrderedWork {
 public:
  using Worker = std::function<void(std::size_t job)>;

  // Starts `threads` threads (at least one the host gives, or the
  // std::system_error of the first); each calls `make_worker` once, on
  // itself, before its first job.
  OrderedWork(std::size_t jobs, std::vector<std::ptrdiff_t> after, std::size_t threads,
              std::function<Worker()> make_worker);
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;
  ~OrderedWork();

  // Waits until job `n` is done, calling `meanwhile` about every 40 ms and
  // raising the run-time error 255 on Ctrl-C; then returns the job's error,
  // nullptr when it had none. What the job wrote for the stage is the
  // stage's to read from then on.
  std::exception_ptr Wait(std::size_t n, const std::function<void()>& meanwhile);

 private:
  void Work();

  const std::vector<std::ptrdiff_t> after_;
  const std::function<Worker()> make_worker_;
  std::vector<char> done_;
  std::vector<std::exception_ptr> errors_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;   // the next job a thread takes
  bool stopping_ = false;  // no further job is started
  std::vector<std::thread> threads_;
};

// For each key, the number of the last one before it that is equal, or -1:
// the `after` of jobs that write what their keys name.
std::vector<std::ptrdiff_t> EarlierOfTheSameKey(const std::vector<std::string>& keys);

}  // namespace korva
