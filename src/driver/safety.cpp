#include "driver/safety.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "console/pipe.h"
#include "platform/clock.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileops.h"
#include "platform/text.h"

namespace korva {

namespace {

std::string Stamp(const DateTime& now) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u%02u%02u-%02u%02u%02u", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return text;
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void WriteText(const Host& host, const std::string& dos_path, const std::string& text) {
  File file = File::Create(host, dos_path, 1);
  file.Write(text.data(), text.size());
  file.Close();
}

}  // namespace

std::string InstallationLockFile(const Run& run) {
  return run.telegard_path + "KORVA.LCK";
}

RunLock TakeInstallationLock(Run& run) {
  std::string lock_file = InstallationLockFile(run);
  std::optional<RunLock> lock =
      RunLock::Take(run.host, lock_file, "korva run of " + Stamp(run.host.Now()));
  if (lock) return std::move(*lock);
  WritePipe(run.console,
            "|12Another korva run is converting into this Telegard installation:\r\n"
            "|12it holds " +
                lock_file +
                ".\r\n"
                "|12Nothing was changed. Run korva again when it has finished.\r\n");
  RaiseRuntimeError(kLockViolation, lock_file +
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
    if (!file.written || ResolveDosPath(host, file.dos_path)) continue;
    std::string drive(1, UpperChar(file.dos_path[0]));
    RaiseRuntimeError(kInvalidDrive, "drive " + drive + ": is not mapped, and the run writes " +
                                         file.dos_path + " there (map it with --drive " + drive +
                                         "=DIR or KORVA_DRIVE_" + drive + "=DIR)");
  }
}

namespace {

// A new folder in the Telegard main directory, never one that is there
// already: KORVA-stamp, else KORVA-stamp-2, -3 and so on. Its DOS and host
// paths, each with a trailing separator.
std::pair<std::string, std::string> NewSafetyFolder(const Run& run, const std::string& stamp) {
  auto main = ResolveDosPath(run.host, run.telegard_path);
  if (!main) RaiseRuntimeError(kInvalidDrive, "the Telegard drive is not mapped");
  std::string host_main = AbsoluteHostPath(*main);
  if (host_main.back() != '/') host_main += '/';
  for (int number = 1;; ++number) {
    std::string name = "KORVA-" + stamp;
    if (number > 1) name += '-' + std::to_string(number);
    if (MakeNewDirectory(run.host, host_main + name)) {
      return {run.telegard_path + name + "\\", host_main + name + "/"};
    }
  }
}

// The copies, RESTORE.TXT and RESTORE.SH, into the new folder.
void FillSafetyFolder(const Host& host_of_run, const RunPlan& plan, const std::string& stamp,
                      const std::string& folder, const std::string& host_folder) {
  std::string list;
  std::string script =
      "#!/bin/sh\n"
      "# Puts the Telegard installation back as it was before korva ran (" +
      stamp +
      ").\n"
      "set -e\n"
      "here=$(cd \"$(dirname \"$0\")\" && pwd)\n";
  std::vector<std::string> seen;
  int number = 0;
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    // Absolute, so that the script works from wherever it is run.
    std::string host = AbsoluteHostPath(*ResolveDosPath(host_of_run, file.dos_path));
    bool duplicate = false;
    for (const auto& s : seen) duplicate = duplicate || UpperCase(s) == UpperCase(host);
    if (duplicate) continue;
    seen.push_back(host);
    std::optional<std::string> link = SymbolicLinkText(host_of_run, host);
    bool there = HostFileSize(host_of_run, host) >= 0;  // a link: its target is there
    if (link) {
      // The run writes through the link: the link is made again as it was,
      // and its target gets its contents back, or goes when the run made it.
      if (!there) {
        std::string target = *link;
        if (target.empty() || target[0] != '/')
          target = host.substr(0, host.rfind('/') + 1) + target;
        script += "rm -f " + ShellQuote(target) + "  # made by the conversion, through a link\n";
      }
      script += "rm -f " + ShellQuote(host) + "\nln -s " + ShellQuote(*link) + " " +
                ShellQuote(host) + "\n";
    }
    if (there) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d-", ++number);
      std::string copy = std::string(name) + host.substr(host.find_last_of('/') + 1);
      CopyWholeFile(host_of_run, host, host_folder + copy);
      list += "  " + copy + "  was  " + file.dos_path + "  (" + host +
              (link ? ", a link to " + *link : std::string()) + ")\n";
      script += "cp \"$here\"/" + ShellQuote(copy) + " " + ShellQuote(host) + "\n";
    } else if (link) {
      list += "  (no copy)  " + file.dos_path + "  (" + host + ", a link to " + *link +
              ", which was not there)\n";
    } else {
      script += "rm -f " + ShellQuote(host) + "  # made by the conversion\n";
    }
  }
  WriteText(host_of_run, folder + "RESTORE.TXT",
            "These are the Telegard files as they were before korva converted the Renegade\n"
            "board over them (" +
                stamp +
                ").\n\n"
                "To put the installation back as it was, run:  sh RESTORE.SH\n"
                "in this folder. It copies each file back to its place and removes the files\n"
                "that the conversion made new. Or copy them back by hand:\n\n" +
                list);
  WriteText(host_of_run, folder + "RESTORE.SH", script);
}

}  // namespace

std::string MakeSafetyCopy(const Run& run, const RunPlan& plan) {
  RequireMappedDrives(run.host, plan);
  std::string stamp = Stamp(run.host.Now());
  auto [folder, host_folder] = NewSafetyFolder(run, stamp);
  try {
    FillSafetyFolder(run.host, plan, stamp, folder, host_folder);
  } catch (const RuntimeError&) {
    try {
      RemoveTree(run.host, host_folder);  // a copy that is not whole would only mislead
    } catch (const RuntimeError&) {
      // The error that stopped the copy is the one to report.
    }
    throw;
  }
  return folder;
}

ScratchCopy::ScratchCopy(Host& host, const RunPlan& plan)
    : host_(host),
      previous_(host.volume()),
      directory_(MakeScratchDirectory(host, "korva-dry-run-")),
      overlay_(host.volume(), directory_) {
  for (const PlannedFile& file : plan.files) {
    if (!file.written) continue;
    auto host_path = ResolveDosPath(host, file.dos_path);
    if (!host_path) continue;  // an unmapped drive stops the run on its own
    auto stand_in = overlay_.StandIn(*host_path);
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
  host.set_volume(overlay_);
}

ScratchCopy::~ScratchCopy() {
  host_.set_volume(previous_);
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
