#include "convert/parallel_lists.h"

#include <sys/stat.h>

#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "platform/descriptor.h"
#include "platform/dospath.h"
#include "platform/host.h"
#include "platform/text.h"

namespace korva {

// What the conversion of one list showed and said, kept until the stage
// reaches the area. The file shown is read by the stage while the list is
// converted (under `shown_mutex`); the rest once the work says the list is
// done.
struct ParallelFileLists::Outcome final : FileListProgress {
  std::mutex shown_mutex;
  std::int64_t number = 0;  // 0: no file shown yet
  std::int64_t count = 0;
  std::string name;
  std::vector<ReportLine> lines;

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

// What names a list's file on this host, for finding two areas of one list:
// its directory (the device and inode, when it exists) and its name in upper
// case, as a DOS name matches a file of any case.
std::string ListIdentity(const Host& host, const FileAreaRecord& area) {
  const std::string dos_path = FileListBaseName(area) + ".FB";
  auto host_path = ResolveDosPath(host, dos_path);
  if (!host_path) return UpperCase(dos_path);
  const std::string directory = HostDirectoryOf(*host_path);
  const std::string name = UpperCase(host_path->substr(directory.size()));
  struct stat st;
  if (host.volume().Status(directory, st) != 0) return UpperCase(*host_path);
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
}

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
    if (named[keys[n]] > 1) keys[n] = ListIdentity(host, jobs[n].telegard_area);
  }
  return EarlierOfTheSameKey(keys);
}

}  // namespace

ParallelFileLists::ParallelFileLists(const Run& run, std::vector<ListJob> jobs, std::size_t threads)
    : host_(run.host),
      renegade_data_(run.renegade_config.dataDir()),
      lines_per_file_(run.extended_lines_per_file),
      jobs_(std::move(jobs)),
      outcomes_(new Outcome[jobs_.size()]),
      work_(jobs_.size(), SameLists(host_, jobs_), threads, [this] { return MakeWorker(); }) {}

ParallelFileLists::~ParallelFileLists() = default;

OrderedWork::Worker ParallelFileLists::MakeWorker() {
  // The thread's own EXTENDED.DAT, opened with its first list.
  auto extended = std::make_shared<File>();
  return [this, extended](std::size_t n) {
    if (!extended->is_open()) {
      *extended =
          File::OpenRead(host_, renegade_data_ + "EXTENDED.DAT", RenegadeDescriptionLine::kSize);
    }
    ConvertFileList(host_, {renegade_data_, lines_per_file_, *extended}, jobs_[n].area,
                    jobs_[n].telegard_area, outcomes_[n]);
  };
}

void ParallelFileLists::Finish(std::size_t n, Run& run) {
  if (n != finished_ || n >= jobs_.size()) {
    throw std::logic_error("file lists finished out of their order");
  }
  ++finished_;
  Outcome& outcome = outcomes_[n];
  std::int64_t number = 0, count = 0, shown = 0;
  std::string name;
  std::exception_ptr error = work_.Wait(n, [&] {
    outcome.Shown(number, count, name);
    if (number > 0 && number != shown) {
      ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
      shown = number;
    }
  });
  outcome.Shown(number, count, name);
  if (number > 0) ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
  for (ReportLine& line : outcome.lines) run.report.Tell(std::move(line));
  if (error) std::rethrow_exception(error);
}

}  // namespace korva
