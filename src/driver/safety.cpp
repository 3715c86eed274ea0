#include "driver/safety.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "console/pipe.h"
#include "platform/host/clock.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/fileops.h"
#include "platform/host/text.h"

namespace korva {

std::string InstallationLockDirectory(const Run& run) {
  return run.telegard_path;
}

RunLock TakeInstallationLock(Run& run) {
  const std::string directory = InstallationLockDirectory(run);
  std::optional<RunLock> lock = RunLock::Take(run.host, directory);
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

namespace {

// The directory a dry run writes into: --keep's, which must be empty (it is
// made when it is not there), or a new scratch directory.
std::string DryRunDirectory(const Host& host, const std::optional<std::string>& keep) {
  if (!keep) return MakeScratchDirectory(host, "korva-dry-run-");
  std::string directory = AbsoluteHostPath(*keep);
  MakeDirectories(host, directory);
  std::vector<std::string> names;
  if (host.volume().ListDirectory(directory, names) != 0 || !names.empty()) {
    RaiseRuntimeError(kAccessDenied, "--keep " + directory +
                                         ": the directory must be empty, so that nothing in "
                                         "it is mistaken for the dry run's result");
  }
  return directory;
}

}  // namespace

ScratchCopy::ScratchCopy(Host& host, const RunPlan& plan,
                         std::vector<std::shared_ptr<Volume>>& volumes,
                         const std::optional<std::string>& keep)
    : host_(host),
      previous_(host.volume()),
      directory_(DryRunDirectory(host, keep)),
      keep_(keep.has_value()),
      overlay_(std::make_shared<OverlayVolume>(host.volume(), directory_)) {
  volumes.push_back(overlay_);
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    auto host_path = ResolveDosPath(host, file.dos_path);
    if (!host_path) continue;  // an unmapped drive stops the run on its own
    auto stand_in = overlay_->StandIn(*host_path);
    if (!stand_in) continue;  // a path no host can name stops the run on its own
    bool duplicate = false;
    for (const Entry& e : entries_)
      duplicate = duplicate || UpperCase(e.stand_in) == UpperCase(*stand_in);
    if (duplicate) continue;
    long long size = HostFileSize(host, *host_path);
    if (size >= 0) {
      MakeDirectories(host, stand_in->substr(0, stand_in->find_last_of('/')));
      CopyWholeFile(host, *host_path, *stand_in);
    }
    entries_.push_back({file.dos_path, *stand_in, size});
  }
  host.set_volume(*overlay_);
}

ScratchCopy::~ScratchCopy() {
  host_.set_volume(previous_);
  if (keep_) return;
  try {
    RemoveTree(host_, directory_);
  } catch (const RuntimeError&) {
    // Left in the temporary directory: the run has ended already.
  }
}

std::vector<std::string> ScratchCopy::Written() const {
  std::vector<std::string> lines;
  for (const Entry& e : entries_) {
    long long size = HostFileSize(host_, e.stand_in);
    if (size < 0) continue;
    std::string how = e.size_before < 0 ? "new" : "replaced";
    lines.push_back(e.dos_path + "  " + std::to_string(size) + " bytes (" + how + ")");
  }
  return lines;
}

}  // namespace korva
