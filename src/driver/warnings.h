// The run's warnings at its end: counted on the last screen, listed in the
// log (standard output) and in the report. A run with warnings still did all
// it was asked: they change nothing of its exit code.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "convert/run.h"

namespace korva {

// The run's closing text (`summary`, for the last screen and the log) with
// the warnings: their list before it, each warning on lines within 80
// columns, and their count after it ("The run finished with 3 warnings."),
// so that the last screen ends with the count and the run's own closing
// lines even when the list is longer than the screen. `dry_run` names the
// dry run in the count. The summary as it is when there are none.
std::string WithWarnings(const RunReport& report, const std::string& summary, bool dry_run);

// `text` as lines within 79 columns, each ended by "\n": `first_indent`
// blanks before the first, `indent` before each further one, broken at
// blanks (a word longer than a line, such as a long path, keeps a line of
// its own).
std::string LinesOf(std::string_view text, std::size_t first_indent, std::size_t indent);

// The report's list of the warnings, under a heading of its own; nothing
// when there are none.
void WriteWarnings(std::ostream& out, const RunReport& report);

}  // namespace korva
