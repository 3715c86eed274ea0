// The plan's checks, one function each, in the order of the table --check
// prints: what stands in the way of each file and directory the run reads
// or writes, the cuts and refused paths, the Renegade version, the menus,
// the --area-format names and, for --check alone, what earlier runs left.

#include <algorithm>

#include "convert/menus.h"
#include "driver/check_parts.h"
#include "driver/safety.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/runlock.h"
#include "platform/host/text.h"

namespace korva::check {

namespace {

// What the checks of one plan share: the run and its plan, the table they
// write, and what one check leaves for a later one.
struct PlanCheck {
  Run& run;
  const RunPlan& plan;
  Table& table;
  std::set<char>& unmapped;        // drive letters found unmapped, listed at the end
  const bool for_run;              // the run's own check before it writes, not --check
  int cut_notes = 0;               // area directories cut to another one, counted at the end
  bool installation_busy = false;  // another korva run is converting into it

  void Clashes() { CheckClashes(table, plan); }
  void RenegadeDirectories() { CheckRenegadeDirectories(table, run, plan); }
  void Files();
  void Cuts();
  void RefusedAreas();
  void RenegadeVersion();
  void InstallationBusy();
  void DirectoriesWritten();
  void Menus();
  void AreaFormats();
  void EarlierRuns() { CheckEarlierRuns(run, plan, table); }
  void LastConversion() { CheckLastConversion(run, plan, table); }
  void UnmappedLetters();
  void CutNote();
};

enum class When { kAlways, kCheckOnly };

struct NamedCheck {
  const char* what;
  void (PlanCheck::*check)();
  When when;  // kCheckOnly: --check alone; the run has told it, or holds it, itself
};

// The clashes first, so that a file that clashes gets no other row.
constexpr NamedCheck kPlanChecks[] = {
    {"files the run would write over the ones it reads", &PlanCheck::Clashes, When::kAlways},
    {"Telegard directories that are Renegade's", &PlanCheck::RenegadeDirectories, When::kAlways},
    {"every planned file", &PlanCheck::Files, When::kAlways},
    {"directories Telegard's 40 characters cut", &PlanCheck::Cuts, When::kAlways},
    {"paths the host refuses", &PlanCheck::RefusedAreas, When::kAlways},
    {"the Renegade version EXTENDED.DAT fits", &PlanCheck::RenegadeVersion, When::kCheckOnly},
    {"another run converting into the installation", &PlanCheck::InstallationBusy,
     When::kCheckOnly},
    {"the directories written", &PlanCheck::DirectoriesWritten, When::kAlways},
    {"menus with a number line that holds no number", &PlanCheck::Menus, When::kAlways},
    {"--area-format names", &PlanCheck::AreaFormats, When::kAlways},
    {"what earlier runs left", &PlanCheck::EarlierRuns, When::kCheckOnly},
    {"the last conversion and what changed since", &PlanCheck::LastConversion, When::kCheckOnly},
    {"the unmapped drive letters", &PlanCheck::UnmappedLetters, When::kAlways},
    {"the count of area directories cut", &PlanCheck::CutNote, When::kAlways},
};

// Every planned file on a row, a message base's files on one when none of
// them is in the way.
void PlanCheck::Files() {
  std::set<std::string> seen;
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    PlannedFile file = plan.files[i];
    if (!seen.insert(UpperCase(file.dos_path)).second) continue;
    const std::size_t last = LastOfBase(plan, i);
    bool in_the_way = false;
    for (std::size_t j = i; j <= last; ++j) {
      // A link gets a row of its own too, to say where it leads.
      in_the_way = in_the_way || FileInTheWay(run.host, plan.files[j]) ||
                   IsLinkAt(run.host, plan.files[j].dos_path);
    }
    if (in_the_way || last == i) {
      // Each file of the base on a row of its own, to say which is in the way.
      for (std::size_t j = i; j <= last; ++j) CheckFile(table, plan.files[j], unmapped);
      i = last;
      continue;
    }
    bool any = false;
    for (std::size_t j = i; j <= last; ++j)
      any = any || FileExists(run.host, plan.files[j].dos_path);
    file.dos_path = file.dos_path.substr(0, file.dos_path.size() - 2) + "*";
    table.Row(any ? "replace" : "create", file.dos_path, file.what);
    i = last;
  }
}

void PlanCheck::Cuts() {
  // A file list directory that the 40 characters cut puts the list in
  // another place than its directory names: the run stops. An area
  // directory cut that way only points the area elsewhere.
  // One problem for each directory text, with every area it would move.
  std::vector<std::pair<const RunPlan::AreaCut*, std::string>> list_cuts;
  for (const RunPlan::AreaCut& area : plan.cuts) {
    if (area.cut.what != "file list directory") continue;
    auto same = std::find_if(list_cuts.begin(), list_cuts.end(),
                             [&](const auto& c) { return c.first->cut.whole == area.cut.whole; });
    if (same == list_cuts.end()) {
      list_cuts.emplace_back(&area, area.area);
    } else {
      same->second += ", " + area.area;
    }
  }
  for (const auto& [area, names] : list_cuts) {
    table.Fault(
        "CUT", area->cut.cut,
        "file list directory of " + names +
            ": Telegard keeps 40 characters, so the list would be written in another "
            "directory",
        "shorten " + area->cut.from + ", " + ShownDosPath(area->cut.whole) + ", to 40 characters",
        kPathNotFound);
  }
  for (const RunPlan::AreaCut& area : plan.cuts) {
    const std::string what = area.cut.what + " of " + area.area + ": Telegard keeps 40 characters";
    const std::string fix =
        "shorten " + area.cut.from + ", " + ShownDosPath(area.cut.whole) + ", to 40 characters";
    if (area.cut.what == "file list directory") {
      continue;
    } else {
      table.Row("CUT", area.cut.cut, what);
      table.text += Wrapped(std::string(kIndent, ' ') + "fix: ", fix, kIndent + 5);
      ++cut_notes;
    }
  }
}

void PlanCheck::RefusedAreas() {
  // A path of an area's own record that the host refuses: the area is
  // skipped. One from a configuration would skip every area: a problem.
  const TelegardConfig& tg = run.telegard.config();
  const RenegadeConfig& rg = run.renegade_config;
  struct ConfiguredPath {
    std::string path, what, fix;
  };
  const ConfiguredPath configured[] = {
      {tg.fileListPath(), "CONFIG.TG's file list path", "correct the file list path in CONFIG.TG"},
      {tg.messagePath(), "CONFIG.TG's message path", "correct the message path in CONFIG.TG"},
      {rg.messagePath(), "RENEGADE.DAT's message path", "correct the message path in RENEGADE.DAT"},
  };
  for (const RunPlan::RefusedArea& area : plan.refused) {
    if (!area.from_configuration) {
      table.Row("REFUSED", area.path.shown, area.what + ": skipped, " + area.path.reason, true);
      table.text +=
          Wrapped(std::string(kIndent, ' ') + "fix: ", "correct the path in the area's record",
                  kIndent + 5);
      continue;
    }
    for (const ConfiguredPath& c : configured) {
      if (auto reason = RefusedFileName(c.path + "X.JHR")) {
        table.Fault("REFUSED", c.path, c.what + ": " + *reason + "; every area would be skipped",
                    c.fix, kPathNotFound, true);
        break;
      }
    }
  }
}

void PlanCheck::RenegadeVersion() {
  // The Renegade version: which one EXTENDED.DAT fits. A run has told it
  // at its set-up already, and a line of the table stops no run.
  if (plan.files.empty()) return;
  const VersionFit fit = FitRenegadeVersions(run.host, run.renegade_config);
  std::string line = "Renegade version: EXTENDED.DAT (" + std::to_string(fit.lines) +
                     " lines) fits " + fit.Said() + ".";
  if (!fit.known) line = "Renegade version: EXTENDED.DAT cannot be read to tell.";
  // The version the run would take: the one given, else the one that
  // fits alone (the prompt's default), else 10-05.
  const int taken =
      run.answers.extended_lines ? *run.answers.extended_lines : fit.only().value_or(4);
  const std::string version = taken == 9 ? "10-31" : "10-05";
  if (fit.known && !fit.fits(taken)) {
    line += run.answers.extended_lines
                ? " --renegade-version " + version +
                      " does not: extended descriptions would be read wrong."
                : " The prompt offers 10-05: choose the version the board runs.";
    table.Warning("Renegade version: EXTENDED.DAT (" + std::to_string(fit.lines) + " lines) fits " +
                  fit.Said() + (fit.only() ? ", not " + version : "") +
                  (run.answers.extended_lines ? " (given with --renegade-version)" : "") +
                  ": the extended descriptions may be converted wrong.");
  }
  table.text += "\n";
  table.Line(line);
}

void PlanCheck::InstallationBusy() {
  // Another korva run converting into the installation, or writing into one
  // of its directories through another CONFIG.TG: a run started now would
  // stop. The run itself holds these.
  installation_busy = RunLock::Held(run.host, InstallationLockDirectory(run));
  if (installation_busy) {
    table.Fault("BUSY", InstallationLockDirectory(run), "another korva run is converting into it",
                "wait until that run has finished", kLockViolation);
  }
}

void PlanCheck::DirectoriesWritten() {
  table.text += "\nDirectories written:\n";
  for (const std::string& dir : plan.directories) {
    if (Unmapped(run.host, dir)) continue;  // said above
    if (auto refused = RefusedDosPath(dir)) {
      table.Fault("REFUSED", dir, "directory: " + *refused, "correct the directory in CONFIG.TG",
                  kPathNotFound, true);
      continue;
    }
    const PathProbe probe = ProbePath(run.host, dir);
    if (probe.too_long) {
      table.Fault("TOO LONG", dir, "directory: " + TooLongWhat(probe),
                  "use shorter directories, or map a drive letter nearer to them", kPathNotFound);
    } else if (probe.kind == PathProbe::kDirectory && probe.writable) {
      if (!for_run && !installation_busy &&
          DirectoryLocks::Held(run.host.volume(), probe.host_path)) {
        table.Fault("BUSY", dir, "directory: another korva run is writing into it",
                    "wait until that run has finished", kLockViolation);
      } else {
        table.Row("ok", dir, "directory");
      }
    } else if (probe.kind == PathProbe::kDirectory) {
      table.Fault("READ-ONLY", dir, "directory", "make the directory writable", kAccessDenied);
    } else {
      table.Fault("MISSING", dir, "directory", "create it, or correct the directory in CONFIG.TG",
                  kPathNotFound);
    }
  }
}

void PlanCheck::Menus() {
  // A menu with a number line that holds no number stops the run. (One
  // with a problem of its own, such as its size, is not read.)
  for (const PlannedFile& file : plan.files) {
    if (!file.renegade || file.what.rfind("Renegade menu ", 0) != 0 ||
        ProbePath(run.host, file.dos_path).kind != PathProbe::kFile ||
        table.problem_paths.contains(UpperCase(file.dos_path))) {
      continue;
    }
    try {
      ReadMenu(run, SplitDosPath(file.dos_path).second);
    } catch (const RuntimeError& error) {
      table.Fault("UNUSABLE", file.dos_path, error.detail(),
                  "correct the line: it must hold a number, or be empty", error.code());
    }
  }
}

void PlanCheck::AreaFormats() {
  // An --area-format name that names no message area.
  for (const std::string& name : UnknownAreaFormats(run, plan)) {
    table.Fault("UNKNOWN", name,
                "--area-format names no message area; the areas are " + MessageAreaList(plan),
                "give the base name of one of the areas", 2, true);
  }
}

void PlanCheck::UnmappedLetters() {
  if (!unmapped.empty()) {
    table.text += "\nUnmapped drive letters:";
    for (char letter : unmapped) table.text += std::string(" ") + letter + ":";
    table.text += "\n";
  }
}

void PlanCheck::CutNote() {
  if (cut_notes > 0) {
    table.text += "\n" + std::to_string(cut_notes) + " area director" +
                  (cut_notes == 1 ? "y is" : "ies are") +
                  " cut to another directory (CUT above).\n";
  }
}

}  // namespace

std::vector<std::string> UnknownAreaFormats(const Run& run, const RunPlan& plan) {
  std::vector<std::string> unknown;
  for (const auto& [name, key] : run.answers.area_formats) {
    bool named = false;
    for (const std::string& base : plan.message_bases) named = named || UpperCase(base) == name;
    if (!named) unknown.push_back(name);
  }
  return unknown;
}

std::string MessageAreaList(const RunPlan& plan) {
  std::string areas;
  for (const std::string& base : plan.message_bases)
    areas += (areas.empty() ? "" : ", ") + ShownDosPath(base);
  return areas;
}

void CheckPlan(Run& run, const RunPlan& plan, Table& table, std::set<char>& unmapped,
               bool for_run) {
  PlanCheck checks{run, plan, table, unmapped, for_run};
  for (const NamedCheck& named : kPlanChecks) {
    if (named.when == When::kAlways || !for_run) (checks.*named.check)();
  }
}

}  // namespace korva::check
