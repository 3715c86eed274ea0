// Two ways of keeping the Telegard installation safe: the safety copy made
// before the first stage writes anything, and the dry run's scratch copy
// that the whole pass writes into instead of the installation.
#pragma once

#include <string>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"

namespace korva {

// Copies every Telegard file the run may replace or change into a new folder
// in the Telegard main directory, named by the date and time, with
// RESTORE.TXT and RESTORE.SH beside the copies. Returns the folder's DOS
// path. A copy that cannot be made completely stops with the run-time error.
std::string MakeSafetyCopy(const Run& run, const RunPlan& plan);

// The scratch copy of a dry run: while it lives, every Telegard file of the
// plan is redirected to a copy in a temporary directory, and nothing outside
// that directory may be written.
class ScratchCopy {
 public:
  explicit ScratchCopy(const RunPlan& plan);
  ScratchCopy(const ScratchCopy&) = delete;
  ScratchCopy& operator=(const ScratchCopy&) = delete;
  ~ScratchCopy();

  // What the run wrote, one line per file: its DOS path and size.
  std::vector<std::string> Written() const;
  const std::string& directory() const { return directory_; }

 private:
  struct Entry {
    std::string dos_path;
    std::string stand_in;
    long long size_before;
  };
  std::string directory_;
  std::vector<Entry> entries_;
};

}  // namespace korva
