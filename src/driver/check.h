// The pre-flight check (korva --check): both configurations are read and
// every directory and file the run would use is resolved; a table says what
// resolves, what is missing and which drive letters are unmapped, with the
// option or variable that would fix each. Nothing is written.
#pragma once

#include <string>

#include "convert/run.h"

namespace korva {

struct CheckResult {
  std::string table;  // the text to print
  int problems = 0;   // 0: the run can go ahead
};

// Locates the installations (the answers, else the located defaults),
// loads RENEGADE.DAT, SCHEME.DAT and CONFIG.TG read-only into `run`, and
// checks the run's plan.
CheckResult CheckInstallations(Run& run);

}  // namespace korva
