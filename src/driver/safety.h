// Keeping the Telegard installation safe: the lock that lets one run at a
// time convert into it, and the dry run's scratch copy that the whole pass
// writes into instead of the installation (a real run stages its files,
// driver/staging.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/plan.h"
#include "convert/run.h"
#include "platform/host/overlay_volume.h"
#include "platform/host/runlock.h"

namespace korva {

// What a run holds locked while it converts into a Telegard installation:
// its main directory.
std::string InstallationLockDirectory(const Run& run);
// Holds the installation for this run: a second run on the same installation
// says so on the screen and stops with the run-time error 33 before it has
// written anything. The lock makes no file, so a run that is killed leaves
// nothing of it behind.
RunLock TakeInstallationLock(Run& run);

// Stops with the run-time error 15, naming the letter, when a file the run
// writes lies on a drive that is not mapped; with the run-time error 3,
// naming the file, when a path of the plan is refused (RefusedDosPath).
void RequireMappedDrives(const Host& host, const RunPlan& plan);

// The scratch copy of a dry run: while it lives, the run's host goes through
// an overlay volume (platform/overlay_volume.h) that sends every write into a
// temporary directory, which starts with a copy of every Telegard file of the
// plan; nothing outside that directory is written.
class ScratchCopy {
 public:
  // `keep`: the directory to write into and leave (--keep), else a new one
  // that goes with the copy.
  // The overlay is kept in `volumes` too (Run::volumes), so that a file
  // still open through it when the copy goes is closed through it.
  ScratchCopy(Host& host, const RunPlan& plan, std::vector<std::shared_ptr<Volume>>& volumes,
              const std::optional<std::string>& keep = {});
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
  bool keep_;
  std::shared_ptr<OverlayVolume> overlay_;
  std::vector<Entry> entries_;
};

}  // namespace korva
