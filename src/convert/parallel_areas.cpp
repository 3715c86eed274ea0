#include "convert/parallel_areas.h"

#include <atomic>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "convert/worker_threads.h"
#include "platform/text.h"

namespace korva {

// What the conversion of one area showed and said, kept until the stage
// reaches the area. The counter is read by the stage while the area is
// converted; the rest once the work says the area is done.
struct ParallelAreas::Outcome final : AreaProgress {
  std::atomic<std::int64_t> number{-1};
  std::atomic<std::int64_t> count{0};
  std::optional<std::string> skipped;
  std::vector<ReportLine> lines;
  std::optional<RunReport::Base> base;

  void ShowCounter(std::int64_t n, std::int64_t of) override {
    count.store(of, std::memory_order_relaxed);
    number.store(n, std::memory_order_release);
  }
  void ShowSkipped(std::string line) override { skipped = std::move(line); }
  void Say(std::string line) override { lines.push_back({false, std::move(line)}); }
  void Warn(std::string line) override { lines.push_back({true, std::move(line)}); }
  void Wrote(RunReport::Base written) override { base = std::move(written); }
};

std::size_t ParallelAreas::ThreadsFor(const Run& run, std::size_t jobs) {
  return WorkerThreadsFor(run, jobs, kMaxThreads);
}

namespace {

// Two areas of one base name (in any case) write one base.
std::vector<std::ptrdiff_t> SameBases(const std::vector<AreaJob>& jobs) {
  std::vector<std::string> names;
  for (const AreaJob& job : jobs) names.push_back(UpperCase(job.name));
  return EarlierOfTheSameKey(names);
}

// Every base is opened with SetFileMode($42) first: set before the threads
// start, it is not changed by them.
std::vector<AreaJob> SetOpenMode(Run& run, std::vector<AreaJob> jobs) {
  run.host.sharing.SetFileMode(kOpenReadWriteDenyNone);
  return jobs;
}

}  // namespace

ParallelAreas::ParallelAreas(Run& run, std::vector<AreaJob> jobs, std::size_t threads)
    : run_(run),
      directories_(MessageDirectoriesOf(run)),
      jobs_(SetOpenMode(run, std::move(jobs))),
      outcomes_(new Outcome[jobs_.size()]),
      work_(jobs_.size(), SameBases(jobs_), threads, [this] { return MakeWorker(); }) {}

ParallelAreas::~ParallelAreas() = default;

OrderedWork::Worker ParallelAreas::MakeWorker() {
  // The thread's own writers, with the run's lock policy and offset limit.
  auto jam = std::make_shared<JamBase>(run_.host);
  jam->lock_policy() = run_.jam.lock_policy();
  jam->offset_limit() = run_.jam.offset_limit();
  auto squish = std::make_shared<SquishBase>(run_.host);
  squish->lock_policy() = run_.squish.lock_policy();
  squish->offset_limit() = run_.squish.offset_limit();
  return [this, jam, squish](std::size_t n) {
    const AreaJob& job = jobs_[n];
    MessageBaseWriter& writer =
        job.target == TargetFormat::kSquish ? static_cast<MessageBaseWriter&>(*squish) : *jam;
    ConvertArea(run_.host, directories_, writer, job.name, job.area_kind, outcomes_[n]);
  };
}

void ParallelAreas::Finish(std::string_view name) {
  if (finished_ >= jobs_.size() || jobs_[finished_].name != name) {
    throw std::logic_error("message areas finished out of their order");
  }
  Outcome& outcome = outcomes_[finished_];
  std::int64_t shown = -1;
  std::exception_ptr error = work_.Wait(finished_++, [&] {
    std::int64_t number = outcome.number.load(std::memory_order_acquire);
    if (number >= 0 && number != shown) {
      ShowMessageCounter(run_.console, number, outcome.count.load(std::memory_order_relaxed));
      shown = number;
    }
  });
  RunAreaProgress progress(run_);
  if (outcome.skipped) progress.ShowSkipped(std::move(*outcome.skipped));
  std::int64_t number = outcome.number.load(std::memory_order_acquire);
  if (number >= 0) progress.ShowCounter(number, outcome.count.load(std::memory_order_relaxed));
  for (ReportLine& line : outcome.lines) run_.report.Tell(std::move(line));
  if (outcome.base) progress.Wrote(std::move(*outcome.base));
  if (error) std::rethrow_exception(error);
}

}  // namespace korva
