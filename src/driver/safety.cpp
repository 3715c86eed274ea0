/*
 * Guards a conversion at its edges. It locks the installation against a second run, stops a plan
 * whose paths are refused or cannot be reached, and provides the directory that a dry run stages
 * into. The --keep directory is checked by one function that serves both an early refusal and the
 * moment the directory is put to use.
 */
#include "driver/safety.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "console/pipe.h"
#include "platform/host/clock.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/fileops.h"
#include "platform/host/text.h"

namespace korva {

// PruneSafetyFolders locks the same path, which is what keeps pruning and converting apart; change
// the two together.
std::string InstallationLockDirectory(const Run& run) {
  return run.telegard_path;
}

RunLock TakeInstallationLock(Run& run) {
  const std::string directory = InstallationLockDirectory(run);
  std::optional<RunLock> lock = RunLock::Take(run.host, directory);
  // The lock passes to the caller, who must keep the object for as long as the installation is to
  // stay locked.
  if (lock) return std::move(*lock);
  WritePipe(run.console,
            "|12Another korva run is converting into this Telegard installation:\r\n"
            "|12it holds " +
                directory +
                " locked.\r\n"
                "|12Nothing was changed. Run korva again when it has finished.\r\n");
  RaiseRuntimeError(kLockViolation, directory +
                                        " is held by another korva run on this Telegard "
                                        "installation; nothing was changed");
}

// Goes through the plan in order and stops at the first bad file. A refused path stops the run
// even if the file is only read.
void RequireMappedDrives(const Host& host, const RunPlan& plan) {
  for (const PlannedFile& file : plan.files) {
    // The areas' own paths are left out of the plan when refused (their
    // stage skips them); these come from the configurations.
    if (auto refused = RefusedDosPath(file.dos_path)) {
      RaiseRuntimeError(kPathNotFound, "the " + file.what + " " + ShownDosPath(file.dos_path) +
                                           " is refused: " + *refused + "; nothing was changed");
    }
    // A path that is not refused stands for a host path wherever its drive
    // is mapped.
    if (!file.written || !HasDriveLetter(file.dos_path) || DriveMapping(host, file.dos_path[0])) {
      continue;
    }
    std::string drive(1, UpperChar(file.dos_path[0]));
    RaiseRuntimeError(kInvalidDrive, "drive " + drive + ": is not mapped, and the run writes " +
                                         file.dos_path + " there (map it with --drive " + drive +
                                         "=DIR or KORVA_DRIVE_" + drive + "=DIR)");
  }
}

// The path is made absolute first, so the message names the directory that was really looked at.
std::optional<std::string> KeepDirectoryRefused(const Host& host, const std::string& keep) {
  const std::string directory = AbsoluteHostPath(keep);
  struct stat status;
  // A failed status is taken as "not there yet", which is no reason to refuse.
  if (host.volume().Status(directory, status) != 0) return std::nullopt;
  if (!S_ISDIR(status.st_mode)) return "--keep " + directory + ": it is no directory";
  std::vector<std::string> names;
  // A directory that cannot be listed is refused like a filled one, since it cannot be shown to be
  // empty.
  if (host.volume().ListDirectory(directory, names) != 0 || !names.empty()) {
    return "--keep " + directory +
           ": the directory must be empty, so that nothing in it is mistaken for the dry run's "
           "result";
  }
  return std::nullopt;
}

namespace {

std::string MadeScratchDirectory(const Host& host, const std::optional<std::string>& keep) {
  if (!keep) return MakeScratchDirectory(host, "korva-dry-run-");
  // Said before the run began (KeepDirectoryRefused); the directory may have
  // been filled since.
  if (auto refused = KeepDirectoryRefused(host, *keep)) RaiseRuntimeError(kAccessDenied, *refused);
  std::string directory = AbsoluteHostPath(*keep);
  MakeDirectories(host, directory);
  return directory;
}

}  // namespace

// If making the directory raises an error, the object never comes to exist and its destructor does
// not run, so a refused --keep directory is not deleted.
ScratchDirectory::ScratchDirectory(const Host& host, const std::optional<std::string>& keep)
    : host_(host), path_(MadeScratchDirectory(host, keep)), kept_(keep.has_value()) {}

// Uses the host by reference, so the Host must outlive this object.
ScratchDirectory::~ScratchDirectory() {
  if (kept_) return;
  // An exception that left a destructor would end the program, so a failed removal is dropped
  // here.
  try {
    RemoveTree(host_, path_);
  } catch (const RuntimeError&) {
    // Left in the temporary directory: the run has ended already.
  }
}

}  // namespace korva
