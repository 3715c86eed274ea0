#include "driver/check.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "convert/menus.h"
#include "convert/plan.h"
#include "driver/safety.h"
#include "driver/setup.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/environment.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/probe.h"
#include "platform/text.h"

namespace korva {

namespace {

class Table {
 public:
  explicit Table(const Host& host_in) : host(host_in) {}
  // A row: what is at the DOS path, what the file is, and the host path it
  // stands for; a problem adds what would fix it. A refused path stands for
  // no host path.
  void Row(const std::string& status, const std::string& path, const std::string& what,
           const std::string& fix = {}, bool refused = false) {
    auto host_path = refused ? std::nullopt : ResolveDosPath(host, path);
    char line[1024];
    std::snprintf(line, sizeof line, "  %-9s %-36s %-30s %s\n", status.c_str(), path.c_str(),
                  what.c_str(),
                  host_path                         ? host_path->c_str()
                  : refused || RefusedDosPath(path) ? "(refused)"
                                                    : "(drive not mapped)");
    text += line;
    if (!fix.empty()) text += "            fix: " + fix + "\n";
  }
  const Host& host;
  std::string text{};
};

// What stops the run from writing the file at `probe`, in words; empty when
// nothing does (a missing directory is said in the directories' rows).
struct WriteProblem {
  std::string status, what, fix;
};
std::optional<WriteProblem> ProblemWriting(const PathProbe& probe) {
  switch (probe.kind) {
    case PathProbe::kDirectory:
      return WriteProblem{"BLOCKED", "a directory has the file's name",
                          "move the directory out of the way"};
    case PathProbe::kOther:
      return WriteProblem{"BLOCKED", "no ordinary file has the file's name",
                          "move it out of the way"};
    case PathProbe::kFile:
      if (probe.writable) return std::nullopt;
      return WriteProblem{"READ-ONLY", "the file cannot be written", "make it writable"};
    case PathProbe::kMissing:
      if (probe.directory_writable) return std::nullopt;
      return WriteProblem{"READ-ONLY", "its directory takes no new file",
                          "make the directory writable"};
    default:
      return std::nullopt;
  }
}

std::string DriveFix(char letter) {
  std::string l(1, UpperChar(letter));
  return "map the drive: --drive " + l + "=DIR or KORVA_DRIVE_" + l + "=DIR";
}

// One entry of the table: unmapped drive, present, or missing.
void CheckFile(Table& table, CheckResult& result, const PlannedFile& file,
               std::set<char>& unmapped) {
  if (HasDriveLetter(file.dos_path) && !DriveMapping(table.host, file.dos_path[0])) {
    unmapped.insert(UpperChar(file.dos_path[0]));
    table.Row("UNMAPPED", file.dos_path, file.what, DriveFix(file.dos_path[0]));
    ++result.problems;
    return;
  }
  if (file.written) {
    if (auto problem = ProblemWriting(ProbePath(table.host, file.dos_path))) {
      table.Row(problem->status, file.dos_path, file.what + ": " + problem->what, problem->fix);
      ++result.problems;
      return;
    }
  }
  bool exists = FileExists(table.host, file.dos_path);
  if (exists) {
    table.Row(file.written ? "replace" : "ok", file.dos_path, file.what);
  } else if (file.written && !file.required) {
    table.Row("create", file.dos_path, file.what);
  } else if (!file.required) {
    table.Row("absent", file.dos_path, file.what + " (skipped)");
  } else {
    table.Row("MISSING", file.dos_path, file.what,
              file.renegade ? "copy it from the Renegade board, or correct --renegade"
                            : "install Telegard v3.0 there, or correct --telegard");
    ++result.problems;
  }
}

// The variables that offer an installation, in the order the set-up tries
// them: one on an unmapped drive would be passed over, and a later one or the
// program's own directory offered instead.
void CheckVariables(Table& table, CheckResult& result,
                    std::initializer_list<std::string_view> variables, const std::string& marker,
                    std::set<char>& unmapped) {
  for (std::string_view variable : variables) {
    const std::string value = table.host.settings.Variable(variable);
    const std::string candidate = AddBackslash(value) + marker;
    if (FileExists(table.host, candidate)) return;
    if (HasDriveLetter(value) && !DriveMapping(table.host, value[0])) {
      unmapped.insert(UpperChar(value[0]));
      table.Row("UNMAPPED", candidate, "from " + std::string(variable) + ", passed over",
                DriveFix(value[0]));
      ++result.problems;
    }
  }
}

}  // namespace

CheckResult CheckInstallations(Run& run) {
  CheckResult result;
  Table table(run.host);
  run.renegade_path =
      AddBackslash(run.answers.renegade_path
                       ? UpperCase(*run.answers.renegade_path)
                       : LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"));
  run.telegard_path =
      AddBackslash(run.answers.telegard_path
                       ? UpperCase(*run.answers.telegard_path)
                       : LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG"));
  table.text = "Renegade: " + run.renegade_path + "\nTelegard: " + run.telegard_path + "\n\n";

  std::set<char> unmapped;
  if (!run.answers.renegade_path) {
    CheckVariables(table, result, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT", unmapped);
  }
  if (!run.answers.telegard_path) {
    CheckVariables(table, result, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG", unmapped);
  }
  bool renegade_there = FileExists(run.host, run.renegade_path + "RENEGADE.DAT");
  bool telegard_there = FileExists(run.host, run.telegard_path + "CONFIG.TG");
  if (!renegade_there || !telegard_there) {
    if (!renegade_there) {
      CheckFile(table, result, {run.renegade_path + "RENEGADE.DAT", "Renegade configuration"},
                unmapped);
    }
    if (!telegard_there) {
      CheckFile(table, result,
                {run.telegard_path + "CONFIG.TG", "Telegard configuration", false, true, false},
                unmapped);
    }
    result.table = table.text + "\nThe run cannot go ahead: " + std::to_string(result.problems) +
                   " problem(s).\n";
    return result;
  }
  try {
    File renegade =
        File::OpenRead(run.host, run.renegade_path + "RENEGADE.DAT", RenegadeConfig::kSize);
    renegade.Read(run.renegade_config.data(), 1);
  } catch (const RuntimeError& error) {
    table.Row("UNUSABLE", run.renegade_path + "RENEGADE.DAT", error.detail());
    ++result.problems;
  }
  try {
    File scheme =
        File::OpenRead(run.host, run.renegade_config.dataDir() + "SCHEME.DAT", ColourScheme::kSize);
    scheme.Read(run.colour_scheme.data(), 1);
  } catch (const RuntimeError& error) {
    table.Row("UNUSABLE", run.renegade_config.dataDir() + "SCHEME.DAT", error.detail());
    ++result.problems;
  }
  try {
    File file = File::OpenRead(run.host, run.telegard_path + "CONFIG.TG", TelegardConfig::kSize);
    TelegardConfig config;
    file.Read(config.data(), 1);
    run.telegard.SetTelegardConfig(config);
  } catch (const RuntimeError& error) {
    table.Row("UNUSABLE", run.telegard_path + "CONFIG.TG", error.detail());
    ++result.problems;
  }

  RunPlan plan = PlanRun(run);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    PlannedFile file = plan.files[i];
    if (!seen.insert(UpperCase(file.dos_path)).second) continue;
    // The files of one message base are one row: BASE.J* or BASE.SQ*.
    std::size_t last = i;
    while (last + 1 < plan.files.size() && plan.files[last + 1].written && file.written &&
           plan.files[last + 1].what == file.what) {
      ++last;
    }
    bool member_problem = false;
    for (std::size_t j = i + 1; j <= last; ++j) {
      const PlannedFile& member = plan.files[j];
      member_problem =
          member_problem ||
          (HasDriveLetter(member.dos_path) && !DriveMapping(run.host, member.dos_path[0])) ||
          ProblemWriting(ProbePath(run.host, member.dos_path)).has_value();
    }
    if (member_problem || ProblemWriting(ProbePath(run.host, file.dos_path))) {
      // Each file of the base on a row of its own, to say which is in the way.
      for (std::size_t j = i; j <= last; ++j) CheckFile(table, result, plan.files[j], unmapped);
      i = last;
      continue;
    }
    if (last > i) {
      bool any = false;
      for (std::size_t j = i; j <= last; ++j)
        any = any || FileExists(run.host, plan.files[j].dos_path);
      file.dos_path = file.dos_path.substr(0, file.dos_path.size() - 2) + "*";
      table.Row(any ? "replace" : "create", file.dos_path, file.what);
      i = last;
      continue;
    }
    CheckFile(table, result, file, unmapped);
  }
  // Not a problem that stops the run, but the area ends up pointing elsewhere.
  for (const RunPlan::AreaCut& area : plan.cuts) {
    table.Row(
        "CUT", ShownDosPath(area.cut.cut),
        area.cut.what + " of " + area.area + ": Telegard keeps 40 characters",
        "shorten " + area.cut.from + ", " + ShownDosPath(area.cut.whole) + ", to 40 characters");
  }
  // Not a problem that stops the run either: the area is skipped.
  for (const RunPlan::RefusedArea& area : plan.refused) {
    table.Row("REFUSED", area.path.shown, area.what + ": skipped, " + area.path.reason,
              "correct the path in the area's record", true);
  }
  // A run converting into the installation now: a run started now would stop.
  if (RunLock::Held(run.host, InstallationLockFile(run))) {
    table.Row("BUSY", InstallationLockFile(run), "another korva run is converting into it",
              "wait until that run has finished");
    ++result.problems;
  }
  table.text += "\nDirectories written:\n";
  for (const std::string& dir : plan.directories) {
    if (HasDriveLetter(dir) && !DriveMapping(run.host, dir[0])) continue;  // said above
    const PathProbe probe = ProbePath(run.host, dir);
    if (probe.kind == PathProbe::kDirectory && probe.writable) {
      table.Row("ok", dir, "directory");
    } else if (probe.kind == PathProbe::kDirectory) {
      table.Row("READ-ONLY", dir, "directory", "make the directory writable");
      ++result.problems;
    } else {
      table.Row("MISSING", dir, "directory", "create it, or correct the directory in CONFIG.TG");
      ++result.problems;
    }
  }
  // A menu with a number line that holds no number stops the run.
  for (const PlannedFile& file : plan.files) {
    if (!file.renegade || file.what.rfind("Renegade menu ", 0) != 0 ||
        !FileExists(run.host, file.dos_path)) {
      continue;
    }
    try {
      ReadMenu(run, SplitDosPath(file.dos_path).second);
    } catch (const RuntimeError& error) {
      table.Row("UNUSABLE", file.dos_path, error.detail(),
                "correct the line: it must hold a number, or be empty");
      ++result.problems;
    }
  }
  if (!unmapped.empty()) {
    table.text += "\nUnmapped drive letters:";
    for (char letter : unmapped) table.text += std::string(" ") + letter + ":";
    table.text += "\n";
  }
  if (!plan.cuts.empty()) {
    std::string count = std::to_string(plan.cuts.size());
    table.text += "\n" + count + " file area director" +
                  (plan.cuts.size() == 1 ? "y is" : "ies are") +
                  " cut to another directory (CUT above).\n";
  }
  table.text +=
      result.problems == 0
          ? "\nThe run can go ahead.\n"
          : "\nThe run cannot go ahead: " + std::to_string(result.problems) + " problem(s).\n";
  result.table = table.text;
  return result;
}

}  // namespace korva
