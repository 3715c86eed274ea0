#include "driver/check.h"

#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "convert/plan.h"
#include "driver/setup.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"

namespace korva {

namespace {

class Table {
 public:
  void Row(const std::string& status, const std::string& path, const std::string& what,
           const std::string& fix = {}) {
    char line[512];
    std::snprintf(line, sizeof line, "  %-9s %-36s %s\n", status.c_str(), path.c_str(),
                  what.c_str());
    text += line;
    if (fix.empty()) return;
    // A problem also names the host path it was looked for at.
    auto host = ResolveDosPath(path);
    if (host && *host != path) text += "            looked for: " + *host + "\n";
    text += "            fix: " + fix + "\n";
  }
  std::string text;
};

bool DirectoryExists(const std::string& dos_path) {
  auto host = ResolveDosPath(dos_path);
  struct stat st;
  return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DriveFix(char letter) {
  std::string l(1, UpperChar(letter));
  return "map the drive: --drive " + l + "=DIR or KORVA_DRIVE_" + l + "=DIR";
}

// One entry of the table: unmapped drive, present, or missing.
void CheckFile(Table& table, CheckResult& result, const PlannedFile& file,
               std::set<char>& unmapped) {
  if (HasDriveLetter(file.dos_path) && !DriveMapping(file.dos_path[0])) {
    unmapped.insert(UpperChar(file.dos_path[0]));
    table.Row("UNMAPPED", file.dos_path, file.what, DriveFix(file.dos_path[0]));
    ++result.problems;
    return;
  }
  bool exists = FileExists(file.dos_path);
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

}  // namespace

CheckResult CheckInstallations(Run& run) {
  CheckResult result;
  Table table;
  run.renegade_path = AddBackslash(
      run.answers.renegade_path ? UpperCase(*run.answers.renegade_path)
                                : LocateInstallation({"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"));
  run.telegard_path = AddBackslash(
      run.answers.telegard_path ? UpperCase(*run.answers.telegard_path)
                                : LocateInstallation({"TELEGARD", "TG", "BBS"}, "CONFIG.TG"));
  table.text = "Renegade: " + run.renegade_path + "\nTelegard: " + run.telegard_path + "\n\n";

  std::set<char> unmapped;
  bool renegade_there = FileExists(run.renegade_path + "RENEGADE.DAT");
  bool telegard_there = FileExists(run.telegard_path + "CONFIG.TG");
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
    File renegade = File::OpenRead(run.renegade_path + "RENEGADE.DAT", RenegadeConfig::kSize);
    renegade.Read(run.renegade_config.data(), 1);
  } catch (const RuntimeError& error) {
    table.Row("UNUSABLE", run.renegade_path + "RENEGADE.DAT", error.detail());
    ++result.problems;
  }
  try {
    File scheme = File::OpenRead(run.renegade_config.dataDir() + "SCHEME.DAT", ColourScheme::kSize);
    scheme.Read(run.colour_scheme.data(), 1);
  } catch (const RuntimeError& error) {
    table.Row("UNUSABLE", run.renegade_config.dataDir() + "SCHEME.DAT", error.detail());
    ++result.problems;
  }
  try {
    File file = File::OpenRead(run.telegard_path + "CONFIG.TG", TelegardConfig::kSize);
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
    if (last > i) {
      bool any = false;
      for (std::size_t j = i; j <= last; ++j) any = any || FileExists(plan.files[j].dos_path);
      file.dos_path = file.dos_path.substr(0, file.dos_path.size() - 2) + "*";
      table.Row(any ? "replace" : "create", file.dos_path, file.what);
      i = last;
      continue;
    }
    CheckFile(table, result, file, unmapped);
  }
  table.text += "\nDirectories written:\n";
  for (const std::string& dir : plan.directories) {
    if (HasDriveLetter(dir) && !DriveMapping(dir[0])) continue;  // said above
    if (DirectoryExists(dir)) {
      table.Row("ok", dir, "directory");
    } else {
      table.Row("MISSING", dir, "directory", "create it, or correct the directory in CONFIG.TG");
      ++result.problems;
    }
  }
  if (!unmapped.empty()) {
    table.text += "\nUnmapped drive letters:";
    for (char letter : unmapped) table.text += std::string(" ") + letter + ":";
    table.text += "\n";
  }
  table.text +=
      result.problems == 0
          ? "\nThe run can go ahead.\n"
          : "\nThe run cannot go ahead: " + std::to_string(result.problems) + " problem(s).\n";
  result.table = table.text;
  return result;
}

}  // namespace korva
