// The run's warnings at its end: counted on the last screen, listed in the
// log (standard output) and in the report. A run with warnings still did all
// it was asked: they change nothing of its exit code.
#pragma once

#include <ostream>
#include <string>

#include "convert/run.h"

namespace korva {

// The end of the last screen and of the log: each warning on a line of its
// own, then the count ("The run finished with 3 warnings."); nothing when
// there are none. `dry_run` names the dry run in the count.
std::string WarningsSummary(const RunReport& report, bool dry_run);

// The report's list of the warnings, under a heading of its own; nothing
// when there are none.
void WriteWarnings(std::ostream& out, const RunReport& report);

}  // namespace korva
