// The pre-flight check (korva --check): both configurations are read and
// every directory and file the run would use is resolved; a table says what
// resolves, what is missing and which drive letters are unmapped, with the
// option or variable that would fix each. Nothing is written.
//
// The run makes the same checks once its questions before the message areas
// are answered (RequireRunCanGoAhead): what --check would call a problem
// stops the run there, before anything is written.
#pragma once

#include <optional>
#include <string>

#include "convert/plan.h"
#include "convert/run.h"
#include "platform/host/runlock.h"

namespace korva {

struct CheckResult {
  std::string table;  // the text to print
  int problems = 0;   // 0: the run can go ahead
};

// Locates the installations (the answers, else the located defaults),
// loads RENEGADE.DAT, SCHEME.DAT and CONFIG.TG read-only into `run`, and
// checks the run's plan. A fault the run would stop on with the run-time
// error (a record file too large to hold) is the run-time error here too.
CheckResult CheckInstallations(Run& run);

// For a run whose set-up is done and whose plan is made: every check of
// --check on the plan. When one finds a problem, the problems are written on
// the screen and into the report, each with what fixes it, and the run stops
// with the run-time error of the first (nothing has been written). Otherwise
// the directories the run writes into are locked for as long as the result
// is kept (a dry run writes none of them and takes no lock): another run
// writing into one of them, through whatever CONFIG.TG, is a problem (33).
[[nodiscard]] DirectoryLocks RequireRunCanGoAhead(Run& run, const RunPlan& plan, bool dry_run);

// Before a run reads anything: what the command line asks that the run
// could not do, from the installations the command line or the environment
// names (as --check finds them): a --report file that names a file of
// either installation in any case, a --keep directory inside a directory of
// either installation (or leading into one), an --area-format name that
// names no message area. The complaint for the exit code 2, or nothing.
std::optional<std::string> RefusedCommandLine(
    Run& run, const std::optional<std::string>& report_file,
    const std::optional<std::string>& keep_directory = {});

// A size as the check shows it: "1,234,567 bytes".
std::string BytesText(long long bytes);

}  // namespace korva
