/*
 * Looks over an installation pair before anything is converted, once as a printable table and once
 * as a gate that a run must pass. Both ways hand a plan to CheckPlan, which gathers what it finds
 * in a Table, and the problems collected there decide the outcome. The table way first finds the
 * installations and loads their configurations, since the plan is made from them. The gate is
 * given a finished plan, and adds directory locks that the caller then holds.
 */
#include "driver/check.h"

#include <set>
#include <string>

#include "console/pipe.h"
#include "driver/check_parts.h"
#include "driver/display_files.h"
#include "driver/setup.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/lookup_cache.h"
#include "platform/host/text.h"

namespace korva {

using check::CheckFile;
using check::CheckPlan;
using check::CheckVariables;
using check::kWidth;
using check::LoadRecord;
using check::Locate;
using check::Problem;
using check::Table;
using check::Wrapped;

// "1,234,567 bytes".
std::string BytesText(long long bytes) {
  // Commas are placed by the digits still to come: 1234567 has seven, so one goes in before index
  // 1 (six left) and one before index 4 (three left). The test for i > 0 keeps 123456 from
  // starting with a comma.
  const std::string digits = std::to_string(bytes);
  std::string grouped;
  // Room for the digits, a comma for every three of them, and the six characters of " bytes".
  grouped.reserve(digits.size() + digits.size() / 3 + 6);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  grouped.append(bytes == 1 ? " byte" : " bytes");
  return grouped;
}

// A path given in the answers wins, and only without one is the installation searched for. The
// closing backslash matters: callers append file names straight to these paths.
void check::Locate(Run& run) {
  run.renegade_path =
      AddBackslash(run.answers.renegade_path
                       ? InstallationPath(*run.answers.renegade_path)
                       : LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"));
  run.telegard_path =
      AddBackslash(run.answers.telegard_path
                       ? InstallationPath(*run.answers.telegard_path)
                       : LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG"));
}

namespace {

CheckResult Check(Run& run) {
  CachedLookups cached(run.host);
  Table table(run.host);
  Locate(run);
  table.text = "Renegade: " + run.renegade_path + "\nTelegard: " + run.telegard_path + "\n";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (auto mapped = DriveMapping(run.host, letter)) {
      table.text += Wrapped("Drive " + std::string(1, letter) + ": ", *mapped, 10);
    }
  }
  table.text += "(A host path is shown where it is not the drive's directory and the path.)\n\n";

  std::set<char> unmapped;
  // The variables matter only when the path was not given, as only then does Locate search by
  // these names.
  if (!run.answers.renegade_path) {
    CheckVariables(table, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT", unmapped);
  }
  if (!run.answers.telegard_path) {
    CheckVariables(table, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG", unmapped);
  }
  const std::string renegade_marker = run.renegade_path + "RENEGADE.DAT";
  const std::string telegard_marker = run.telegard_path + "CONFIG.TG";
  bool renegade_there = FileExists(run.host, renegade_marker);
  bool telegard_there = FileExists(run.host, telegard_marker);
  if (!renegade_there) CheckFile(table, {renegade_marker, "Renegade configuration"}, unmapped);
  if (!telegard_there) {
    CheckFile(table, {telegard_marker, "Telegard configuration", false, true, false}, unmapped);
  }
  if (renegade_there && telegard_there) {
    const bool renegade_loaded = LoadRecord(table, renegade_marker, run.renegade_config);
    // This path comes out of the loaded configuration, so it is used below only when
    // renegade_loaded is true.
    const std::string scheme = run.renegade_config.dataDir() + "SCHEME.DAT";
    // The result is not tested: the plan is checked even when the colour scheme fails to load.
    if (renegade_loaded) LoadRecord(table, scheme, run.colour_scheme);
    TelegardConfig config;
    const bool telegard_loaded = LoadRecord(table, telegard_marker, config);
    // Must come before PlanRun, which works from the configurations held in the run.
    if (telegard_loaded) run.telegard.SetTelegardConfig(config);
    if (renegade_loaded && telegard_loaded) {
      CheckPlan(run, PlanRun(run), table, unmapped, false);
      for (const std::string& line : DisplayFilesCheckLines(run)) table.Line(line);
    } else {
      // Without both configurations there is no plan, but RENEGADE.DAT alone is enough to tell
      // where the colour scheme lies.
      if (renegade_loaded) CheckFile(table, {scheme, "Renegade colour scheme"}, unmapped);
      table.Line("The files of the run are checked once both configurations can be read.");
    }
  }
  return {table.text + table.Ending(), static_cast<int>(table.problems.size())};
}

}  // namespace

CheckResult CheckInstallations(Run& run) {
  return WithOneWayOut([&] { return Check(run); }, "the check");
}

DirectoryLocks RequireRunCanGoAhead(Run& run, const RunPlan& plan, bool dry_run) {
  Table table(run.host);
  table.shows = false;
  std::set<char> unmapped;
  {
    // The cached lookups end with this block, before any lock is taken.
    CachedLookups cached(run.host);
    CheckPlan(run, plan, table, unmapped, true);
  }
  DirectoryLocks locks(run.host.volume());
  // Locks are tried only once the plan has passed. The loop goes on after a refusal, so every busy
  // directory is listed; a directory that does not resolve is passed over here.
  if (!dry_run && table.problems.empty()) {
    for (const std::string& dir : plan.directories) {
      auto host_path = ResolveDosPath(run.host, dir);
      if (host_path && !locks.Take(*host_path)) {
        table.Fault("BUSY", dir, "directory: another korva run is writing into it",
                    "wait until that run has finished", kLockViolation);
      }
    }
  }
  // Returning hands the locks to the caller; for a dry run the object holds none.
  if (table.problems.empty()) return locks;
  const std::size_t count = table.problems.size();
  // Lines of 79 columns: one of 80 would leave the cursor past the edge.
  auto screen_lines = [](const std::string& first, const std::string& text, std::size_t indent) {
    std::string lines = Wrapped(first, text, indent, kWidth - 1);
    std::string out;
    // Each line feed becomes a carriage return and line feed, so the next line starts at the left
    // edge of the screen.
    for (char c : lines) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  WritePipe(run.console, "|12");
  WritePlain(run.console, screen_lines("",
                                       "The run cannot go ahead: " + std::to_string(count) +
                                           " problem(s), as korva --check says. Nothing "
                                           "was written.",
                                       0));
  for (const Problem& p : table.problems) {
    const std::string said = p.status + " " + ShownDosPath(p.path) + ": " + p.what;
    WritePipe(run.console, "|12");
    WritePlain(run.console, screen_lines("", said, 2));
    WritePipe(run.console, "|07");
    WritePlain(run.console, screen_lines("  fix: ", p.fix, 7));
    run.report.Say("Problem: " + said + " (fix: " + p.fix + ")");
  }
  // There is at least one problem here, as an empty list returned above. The first one found gives
  // the error its code, whatever the others are.
  const Problem& first = table.problems.front();
  RaiseRuntimeError(first.code, std::to_string(count) +
                                    " problem(s) found before writing, the "
                                    "first: " +
                                    ShownDosPath(first.path) + ": " + first.what +
                                    "; nothing was changed");
}

}  // namespace korva
