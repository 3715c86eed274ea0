#include "convert/parallel_lists.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/host/dospath.h"
#include "platform/host/host.h"
#include "platform/host/text.h"

namespace korva {

// What the conversion of one list showed and said, kept until the stage
// reaches the area. The file shown is read by the stage while the list is
// converted; the lines are the worker's until the work says the list is
// done, and the stage's from then on.
struct ParallelFileLists::Outcome final : FileListProgress {
  std::mutex shown_mutex;
  std::int64_t number = 0;        // under shown_mutex; 0: no file shown yet
  std::int64_t count = 0;         // under shown_mutex
  std::string name;               // under shown_mutex
  std::vector<ReportLine> lines;  // under shown_mutex

  void ShowFile(std::int64_t n, std::int64_t of, const std::string& file) override {
    std::lock_guard hold(shown_mutex);
    number = n;
    count = of;
    name = file;
  }
  void Say(std::string line) override { lines.push_back({false, std::move(line)}); }
  void Warn(std::string line) override { lines.push_back({true, std::move(line)}); }
  // The file shown last: number 0 when none.
  void Shown(std::int64_t& n, std::int64_t& of, std::string& file) {
    std::lock_guard hold(shown_mutex);
    n = number;
    of = count;
    file = name;
  }
};

namespace {

// For each job, the one before it writing the same list, or -1. Only lists
// of one file name (in any case) can be one file: their places are looked
// up on the host, the others' not.
std::vector<std::ptrdiff_t> SameLists(const Host& host, const std::vector<ListJob>& jobs) {
  std::vector<std::string> keys;
  std::unordered_map<std::string, std::size_t> named;
  for (const ListJob& job : jobs) {
    const std::string dos_path = FileListBaseName(job.telegard_area) + ".FB";
    keys.push_back(UpperCase(SplitDosPath(dos_path).second));
    ++named[keys.back()];
  }
  for (std::size_t n = 0; n < jobs.size(); ++n) {
    if (named[keys[n]] > 1) {
      keys[n] = SameFileKey(host, FileListBaseName(jobs[n].telegard_area) + ".FB");
    }
  }
  return EarlierOfTheSameKey(keys);
}

}  // namespace

ParallelFileLists::ParallelFileLists(const Run& run, std::vector<ListJob> jobs, std::size_t threads)
    : host_(run.host),
      renegade_data_(run.renegade_config.dataDir()),
      lines_per_file_(run.extended_lines_per_file) {
  std::vector<std::ptrdiff_t> after = SameLists(host_, jobs);
  work_.emplace(host_.threads(), std::move(jobs), std::move(after), threads, [this] {
    // The thread's own EXTENDED.DAT, opened with its first list.
    auto extended = std::make_shared<File>();
    return [this, extended](const ListJob& job, Outcome& outcome) {
      if (!extended->is_open()) {
        *extended =
            File::OpenRead(host_, renegade_data_ + "EXTENDED.DAT", RenegadeDescriptionLine::kSize);
      }
      ConvertFileList(host_, {renegade_data_, lines_per_file_, *extended}, job.area,
                      job.telegard_area, outcome);
    };
  });
}

ParallelFileLists::~ParallelFileLists() = default;

void ParallelFileLists::Finish(std::size_t n, Run& run) {
  std::int64_t number = 0, count = 0, shown = 0;
  std::string name;
  work_->Finish(
      n,
      [&](Outcome& outcome) {
        outcome.Shown(number, count, name);
        if (number > 0 && number != shown) {
          ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
          shown = number;
        }
      },
      [&](Outcome& outcome) {
        outcome.Shown(number, count, name);
        if (number > 0) ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
        for (ReportLine& line : outcome.lines) run.report.Tell(std::move(line));
      });
}

}  // namespace korva
