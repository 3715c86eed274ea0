#include "convert/parallel_lists.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/descriptor.h"
#include "platform/dospath.h"
#include "platform/host.h"
#include "platform/interrupt.h"
#include "platform/text.h"
#include "platform/threads.h"

namespace korva {

// What the conversion of one list showed and said, kept until the stage
// reaches the area. The file shown is read by the stage while the list is
// converted (under `shown_mutex`); the rest once `done` is set (under the
// workers' mutex).
struct ParallelFileLists::Outcome final : FileListProgress {
  std::mutex shown_mutex;
  std::int64_t number = 0;  // 0: no file shown yet
  std::int64_t count = 0;
  std::string name;
  std::vector<std::string> lines;
  std::exception_ptr error;
  bool done = false;

  void ShowFile(std::int64_t n, std::int64_t of, const std::string& file) override {
    std::lock_guard hold(shown_mutex);
    number = n;
    count = of;
    name = file;
  }
  void Say(std::string line) override { lines.push_back(std::move(line)); }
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

}  // namespace

ParallelFileLists::ParallelFileLists(const Run& run, std::vector<ListJob> jobs, std::size_t threads)
    : host_(run.host),
      renegade_data_(run.renegade_config.dataDir()),
      lines_per_file_(run.extended_lines_per_file),
      jobs_(std::move(jobs)),
      after_(jobs_.size(), -1),
      outcomes_(new Outcome[jobs_.size()]) {
  // Only lists of one file name (in any case) can be one file: their
  // places are looked up on the host, the others' not.
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t n = 0; n < jobs_.size(); ++n) {
    const std::string dos_path = FileListBaseName(jobs_[n].telegard_area) + ".FB";
    by_name[UpperCase(SplitDosPath(dos_path).second)].push_back(n);
  }
  for (const auto& [name, same] : by_name) {
    if (same.size() < 2) continue;
    std::vector<std::string> identities;
    for (std::size_t n : same) identities.push_back(ListIdentity(host_, jobs_[n].telegard_area));
    for (std::size_t k = 1; k < same.size(); ++k) {
      for (std::size_t j = k; j-- > 0;) {
        if (identities[j] == identities[k]) {
          after_[same[k]] = static_cast<std::ptrdiff_t>(same[j]);
          break;
        }
      }
    }
  }
  try {
    for (std::size_t t = 0; t < threads; ++t)
      threads_.push_back(StartWorkerThread([this] { Work(); }));
  } catch (const std::system_error&) {
    // The threads the host gave are enough; none at all is an error.
    if (threads_.empty()) throw;
  }
}

ParallelFileLists::~ParallelFileLists() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ParallelFileLists::Work() {
  // The thread's own EXTENDED.DAT, opened with its first list.
  File extended;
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
          std::logic_error("a file list was not converted: one before it failed"));
    } else {
      try {
        if (!extended.is_open()) {
          extended = File::OpenRead(host_, renegade_data_ + "EXTENDED.DAT",
                                    RenegadeDescriptionLine::kSize);
        }
        ConvertFileList(host_, {renegade_data_, lines_per_file_, extended}, jobs_[n].area,
                        jobs_[n].telegard_area, outcome);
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

void ParallelFileLists::Finish(std::size_t n, Run& run) {
  if (n != finished_ || n >= jobs_.size()) {
    throw std::logic_error("file lists finished out of their order");
  }
  ++finished_;
  Outcome& outcome = outcomes_[n];
  std::int64_t number = 0, count = 0, shown = 0;
  std::string name;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (changed_.wait_for(lock, std::chrono::milliseconds(40), [&] { return outcome.done; })) {
        break;
      }
    }
    outcome.Shown(number, count, name);
    if (number > 0 && number != shown) {
      ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
      shown = number;
    }
    CheckInterrupt();
  }
  outcome.Shown(number, count, name);
  if (number > 0) ShowFileOnScreen(run.console, number, count, name, /*with_count=*/true);
  for (std::string& line : outcome.lines) run.report.Say(std::move(line));
  if (outcome.error) std::rethrow_exception(outcome.error);
}

}  // namespace korva
