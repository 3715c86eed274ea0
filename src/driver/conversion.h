// korva's main sequence: start-up, banner, confirmation, set-up, the staging
// (beside the files, or a dry run's under a scratch directory), the stages in
// their fixed order, the read-back, the commit (or the dry run's discarding),
// and the end of the run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "convert/run.h"

namespace korva {

struct RunSettings {
  bool dry_run = false;
  bool no_backup = false;
  // --remove-leftovers: the other format's files of the bases the run
  // writes go in its commit (kept in the safety folder).
  bool remove_leftovers = false;
  bool unsafe_io = false;  // --unsafe-io: the staged files are not synced before the journal
  // --dry-run --keep DIR: the dry run's converted files are left in DIR.
  std::optional<std::string> keep_directory;
  bool read_back = true;
  std::optional<std::string> report_file;
  // The arguments korva was given (without the program's name), for the
  // head of the report. korva takes no secret on its command line.
  std::vector<std::string> command_line;
  // When korva started, for the report's time of its options; none: when
  // the run is begun.
  std::optional<std::chrono::steady_clock::time_point> started;
};

// What the run has to say after its last screen.
struct RunOutcome {
  std::string summary;         // on standard output
  std::string complaint;       // why the run did not start, one line for standard error
  std::string ending;          // how it ended, the report's last line(s)
  bool report_failed = false;  // the --report file could not be written
};

// Runs the whole conversion on the run's console; returns the exit code of an
// orderly end: 0 when it did all it was asked or the sysop said N; 1 when the
// read-back finds a mismatch; 2, 3 or 15 when an installation is not there
// (a missing file, directory, drive: the DOS error numbers), 2 when --yes
// has no answer for a question. A failed file operation, or the end of
// scripted keys, leaves it as a RuntimeError or InputEnded. The report is
// written on every one of these endings.
int RunConversion(Run& run, const RunSettings& settings = {}, RunOutcome* outcome = nullptr);

}  // namespace korva
