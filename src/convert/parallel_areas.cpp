#include "convert/parallel_areas.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/host/dospath.h"
#include "platform/host/ordered_work.h"
#include "platform/host/text.h"

namespace korva {

// What the conversion of one area showed and said, kept until the stage
// reaches the area. The counter is read by the stage while the area is
// converted (atomics); the rest is the worker's until the work says the
// area is done, and the stage's from then on.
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

std::string BaseIdentity(const Host& host, const MessageDirectories& directories,
                         std::string_view name) {
  return SameFileKey(host, directories.telegard + std::string(name));
}

std::size_t ParallelAreas::ThreadsFor(const Run& run, std::size_t jobs) {
  return korva::ThreadsFor(run.host, jobs, kMaxThreads);
}

ParallelAreas::ParallelAreas(Run& run, std::vector<AreaJob> jobs, std::size_t threads)
    : run_(run), directories_(MessageDirectoriesOf(run)) {
  // Only bases of one name (its last part, in any case) can be one set of
  // files: their places are looked up on the host, the others' not.
  std::vector<std::string> bases;
  std::unordered_map<std::string, std::size_t> named;
  for (const AreaJob& job : jobs) {
    bases.push_back(UpperCase(SplitDosPath(job.name).second));
    ++named[bases.back()];
  }
  for (std::size_t n = 0; n < jobs.size(); ++n) {
    if (named[bases[n]] > 1) bases[n] = BaseIdentity(run.host, directories_, jobs[n].name);
  }
  // Every base is opened with SetFileMode($42) first: set before the threads
  // start, the mode is only read by them.
  run.host.sharing.SetFileMode(kOpenReadWriteDenyNone);
  work_.emplace(run.host.threads(), std::move(jobs), EarlierOfTheSameKey(bases), threads, [this] {
    // The thread's own writers, with the run's lock policy and offset limit.
    auto jam = std::make_shared<JamBase>(run_.host);
    jam->lock_policy() = run_.jam.lock_policy();
    jam->offset_limit() = run_.jam.offset_limit();
    auto squish = std::make_shared<SquishBase>(run_.host);
    squish->lock_policy() = run_.squish.lock_policy();
    squish->offset_limit() = run_.squish.offset_limit();
    return [this, jam, squish](const AreaJob& job, Outcome& outcome) {
      MessageBaseWriter& writer =
          job.target == TargetFormat::kSquish ? static_cast<MessageBaseWriter&>(*squish) : *jam;
      ConvertArea(run_.host, directories_, writer, job.name, job.area_kind, outcome);
    };
  });
}

ParallelAreas::~ParallelAreas() = default;

void ParallelAreas::Finish(std::string_view name) {
  const std::size_t n = work_->next();
  if (n >= work_->size() || work_->job(n).name != name) {
    throw std::logic_error("message areas finished out of their order");
  }
  std::int64_t shown = -1;
  work_->Finish(
      n,
      [&](Outcome& outcome) {
        std::int64_t number = outcome.number.load(std::memory_order_acquire);
        if (number >= 0 && number != shown) {
          ShowMessageCounter(run_.console, number, outcome.count.load(std::memory_order_relaxed));
          shown = number;
        }
      },
      [&](Outcome& outcome) {
        RunAreaProgress progress(run_);
        if (outcome.skipped) progress.ShowSkipped(std::move(*outcome.skipped));
        std::int64_t number = outcome.number.load(std::memory_order_acquire);
        if (number >= 0) {
          progress.ShowCounter(number, outcome.count.load(std::memory_order_relaxed));
        }
        for (ReportLine& line : outcome.lines) run_.report.Tell(std::move(line));
        if (outcome.base) progress.Wrote(std::move(*outcome.base));
      });
}

}  // namespace korva
