// Keeping the Telegard installation safe: the lock that lets one run at a
// time convert into it, and the scratch directory that a dry run stages its
// files into instead of beside their places (driver/staging.h).
#pragma once

#include <optional>
#include <string>

#include "convert/plan.h"
#include "convert/run.h"
#include "platform/host/host.h"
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

// Why --keep DIR cannot take a dry run's files: DIR is there and is not an
// empty directory, so that something in it could be mistaken for the dry
// run's result. Nothing when it can (it is made when it is not there).
std::optional<std::string> KeepDirectoryRefused(const Host& host, const std::string& keep);

// The directory a dry run stages its files into (driver/staging.h): --keep's,
// which must be empty (it is made when it is not there) and stays, or a new
// one under the temporary directory that goes with this.
class ScratchDirectory {
 public:
  ScratchDirectory(const Host& host, const std::optional<std::string>& keep);
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  ~ScratchDirectory();

  const std::string& path() const { return path_; }
  bool kept() const { return kept_; }

 private:
  const Host& host_;
  std::string path_;
  bool kept_;
};

}  // namespace korva
