#include "convert/parallel_areas.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/interrupt.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace korva {

// What the conversion of one area showed and said, kept until the stage
// reaches the area. The counter is read by the stage while the area is
// converted; the rest once `done` is set (under the mutex).
struct ParallelAreas::Outcome final : AreaProgress {
  std::atomic<std::int64_t> number{-1};
  std::atomic<std::int64_t> count{0};
  std::optional<std::string> skipped;
  std::vector<std::string> lines;
  std::optional<RunReport::Base> base;
  std::exception_ptr error;
  bool done = false;

  void ShowCounter(std::int64_t n, std::int64_t of) override {
    count.store(of, std::memory_order_relaxed);
    number.store(n, std::memory_order_release);
  }
  void ShowSkipped(std::string line) override { skipped = std::move(line); }
  void Say(std::string line) override { lines.push_back(std::move(line)); }
  void Wrote(RunReport::Base written) override { base = std::move(written); }
};

std::size_t ParallelAreas::ThreadsFor(const Run& run, std::size_t jobs) {
  if (!run.host.volume().SharedByThreads()) return 1;
  std::size_t threads =
      run.host.settings.threads != 0 ? run.host.settings.threads : UsableProcessors();
  return std::max<std::size_t>(1, std::min({threads, kMaxThreads, jobs}));
}

ParallelAreas::ParallelAreas(Run& run, std::vector<AreaJob> jobs, std::size_t threads)
    : run_(run),
      directories_(MessageDirectoriesOf(run)),
      jobs_(std::move(jobs)),
      after_(jobs_.size(), -1),
      outcomes_(new Outcome[jobs_.size()]) {
  for (std::size_t n = 0; n < jobs_.size(); ++n) {
    for (std::size_t m = n; m-- > 0;) {
      if (UpperCase(jobs_[m].name) == UpperCase(jobs_[n].name)) {
        after_[n] = static_cast<std::ptrdiff_t>(m);
        break;
      }
    }
  }
  // Every base is opened with SetFileMode($42) first: set here, before the
  // threads start, it is not changed by them.
  run_.host.sharing.SetFileMode(kOpenReadWriteDenyNone);
  try {
    for (std::size_t t = 0; t < threads; ++t)
      threads_.push_back(StartWorkerThread([this] { Work(); }));
  } catch (const std::system_error&) {
    // The threads the host gave are enough; none at all is an error.
    if (threads_.empty()) throw;
  }
}

ParallelAreas::~ParallelAreas() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ParallelAreas::Convert(std::size_t n, JamBase& jam, SquishBase& squish) {
  const AreaJob& job = jobs_[n];
  MessageBaseWriter& writer =
      job.target == TargetFormat::kSquish ? static_cast<MessageBaseWriter&>(squish) : jam;
  ConvertArea(run_.host, directories_, writer, job.name, job.area_kind, outcomes_[n]);
}

void ParallelAreas::Work() {
  // The thread's own writers, made with its first area.
  std::optional<JamBase> jam;
  std::optional<SquishBase> squish;
  for (;;) {
    std::size_t n;
    bool skip;
    {
      std::unique_lock lock(mutex_);
      if (next_ == jobs_.size()) return;
      n = next_++;
      if (after_[n] >= 0) {
        changed_.wait(lock, [&] { return stopping_ || outcomes_[after_[n]].done; });
      }
      skip = stopping_;
    }
    Outcome& outcome = outcomes_[n];
    if (skip) {
      outcome.error = std::make_exception_ptr(
          std::logic_error("a message area was not converted: one before it failed"));
    } else {
      try {
        if (!jam) {
          jam.emplace(run_.host);
          jam->lock_policy() = run_.jam.lock_policy();
          jam->offset_limit() = run_.jam.offset_limit();
          squish.emplace(run_.host);
          squish->lock_policy() = run_.squish.lock_policy();
          squish->offset_limit() = run_.squish.offset_limit();
        }
        Convert(n, *jam, *squish);
      } catch (...) {
        outcome.error = std::current_exception();
      }
    }
    {
      std::lock_guard lock(mutex_);
      outcome.done = true;
      if (outcome.error) stopping_ = true;
    }
    changed_.notify_all();
  }
}

void ParallelAreas::Finish(std::string_view name) {
  if (finished_ >= jobs_.size() || jobs_[finished_].name != name) {
    throw std::logic_error("message areas finished out of their order");
  }
  Outcome& outcome = outcomes_[finished_++];
  std::int64_t shown = -1;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(40), [&] { return outcome.done; })) {
        break;
      }
    }
    std::int64_t number = outcome.number.load(std::memory_order_acquire);
    if (number >= 0 && number != shown) {
      ShowMessageCounter(run_.console, number, outcome.count.load(std::memory_order_relaxed));
      shown = number;
    }
    CheckInterrupt();
  }
  RunAreaProgress progress(run_);
  if (outcome.skipped) progress.ShowSkipped(std::move(*outcome.skipped));
  std::int64_t number = outcome.number.load(std::memory_order_acquire);
  if (number >= 0) progress.ShowCounter(number, outcome.count.load(std::memory_order_relaxed));
  for (std::string& line : outcome.lines) progress.Say(std::move(line));
  if (outcome.base) progress.Wrote(std::move(*outcome.base));
  if (outcome.error) std::rethrow_exception(outcome.error);
}

}  // namespace korva
