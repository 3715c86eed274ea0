// Keeping the Telegard installation safe: the lock that lets one run at a
// time convert into it, the safety copy made before the first stage writes
// anything, and the dry run's scratch copy that the whole pass writes into
// instead of the installation.
#pragma once

#include <string>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"
#include "platform/overlay_volume.h"
#include "platform/runlock.h"

namespace korva {

// The lock file of one Telegard installation, in its main directory.
std::string InstallationLockFile(const Run& run);
// Holds the installation for this run: a second run on the same installation
// says so on the screen and stops with the run-time error 33 before it has
// written anything. The lock file goes when the lock is let go.
RunLock TakeInstallationLock(Run& run);

// Stops with the run-time error 15, naming the letter, when a file the run
// writes lies on a drive that is not mapped; with the run-time error 3,
// naming the file, when a path of the plan is refused (RefusedDosPath).
void RequireMappedDrives(const Host& host, const RunPlan& plan);

// Copies every Telegard file the run may replace or change into a new folder
// in the Telegard main directory, named by the date and time (with -2, -3 and
// so on after it when a folder of that name is there: one is never reused),
// with RESTORE.TXT and RESTORE.SH beside the copies. RESTORE.SH names every
// file by its absolute host path, and makes a symbolic link again as the
// link it was. Returns the folder's DOS path. A copy that cannot be made
// completely stops with the run-time error, and its folder is removed.
std::string MakeSafetyCopy(const Run& run, const RunPlan& plan);

// The scratch copy of a dry run: while it lives, the run's host goes through
// an overlay volume (platform/overlay_volume.h) that sends every write into a
// temporary directory, which starts with a copy of every Telegard file of the
// plan; nothing outside that directory is written.
class ScratchCopy {
 public:
  ScratchCopy(Host& host, const RunPlan& plan);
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
  Host& host_;
  Volume& previous_;  // the volume the run had before
  std::string directory_;
  OverlayVolume overlay_;
  std::vector<Entry> entries_;
};

}  // namespace korva
