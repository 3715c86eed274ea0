// korva's main sequence: start-up, banner, confirmation, set-up, the safety
// copy (or the dry run's scratch copy), the stages in their fixed order, the
// read-back, and the end of the run.
#pragma once

#include <optional>
#include <string>

#include "convert/run.h"

namespace korva {

struct RunSettings {
  bool dry_run = false;
  bool no_backup = false;
  bool read_back = true;
  std::optional<std::string> report_file;
};

// What the run has to say after its last screen (on standard output).
struct RunOutcome {
  std::string summary;
};

// Runs the whole conversion on the run's console; returns the exit code of an
// orderly end (0, or 1 when the read-back finds a mismatch). A failed file
// operation leaves it as a RuntimeError, after the report has been written.
int RunConversion(Run& run, const RunSettings& settings = {}, RunOutcome* outcome = nullptr);

}  // namespace korva
