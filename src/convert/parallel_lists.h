// File lists converted beside each other, on the run's threads
// (OrderedJobs). The file area stage goes through the areas in order as
// before: it shows an area, writes its record, and then, where a list has
// been handed to the threads, waits for that list's conversion (showing the
// file it has come to meanwhile), shows its last file and says its report
// line; the screens at the end of each area, the FAREAS.DAT records, the
// report and every byte of every list are what converting the lists in turn
// makes.
//
// Two areas of one list (the same file, however spelt: SameFileKey) are
// converted one after the other, so that the later one replaces the
// earlier's. When a list's conversion fails, no list after it is started;
// those already under way are finished, and the error is raised when the
// stage reaches the failed area, as in turn. Ctrl-C stops every thread at
// its next file operation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "convert/filelists.h"
#include "convert/run.h"
#include "platform/host/ordered_work.h"

namespace korva {

// One list to convert: the area's records of both packages.
struct ListJob {
  RenegadeFileAreaRecord area;
  FileAreaRecord telegard_area;
};

class ParallelFileLists {
 public:
  // Starts converting `jobs` on `threads` of the run's threads, each with
  // EXTENDED.DAT open on its own.
  ParallelFileLists(const Run& run, std::vector<ListJob> jobs, std::size_t threads);
  ParallelFileLists(const ParallelFileLists&) = delete;
  ParallelFileLists& operator=(const ParallelFileLists&) = delete;
  // Lets no further job start and waits for those under way.
  ~ParallelFileLists();

  // Job `n`, the next in order: waits until it is converted, showing the
  // file it has come to on the run's screen meanwhile, then shows its last
  // file, says its line in the report and raises its error, if it had one.
  void Finish(std::size_t n, Run& run);

 private:
  struct Outcome;

  // Immutable once the threads start.
  const Host& host_;
  const std::string renegade_data_;
  const int lines_per_file_;
  std::optional<OrderedJobs<ListJob, Outcome>> work_;  // last: its threads leave first
};

}  // namespace korva
