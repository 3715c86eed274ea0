// How many threads a stage gives work whose pieces do not depend on each
// other (file lists, the read-back's checks).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/run.h"

namespace korva {

// The host's setting (KORVA_THREADS) or one a usable processor, at most
// `most` and `jobs`, at least 1; 1 (in turn) when the run's volume is not to
// be shared between threads (the dry run's overlay, a test's volume).
std::size_t WorkerThreadsFor(const Run& run, std::size_t jobs, std::size_t most);

// One thread beside the stage's that does one piece of work at a time, while
// the stage does another (reading and building the next batch of records
// while the stage writes this one).
class HelperThread {
 public:
  HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Waits for the piece under way, then ends the thread.
  ~HelperThread();

  // Starts `work` on the thread; the one before must have been waited for.
  // Without a thread (the host gives none) it is done here and now.
  void Start(std::function<void()> work);
  // Waits until the piece started last is done, and raises its error, if
  // it had one.
  void Wait();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> work_;
  bool busy_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::optional<std::thread> thread_;
};

}  // namespace korva
