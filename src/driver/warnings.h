// The run's warnings at its end: counted on the last screen, listed in the
// log (standard output) and in the report. A run with warnings still did all
// it was asked: they change nothing of its exit code.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/run.h"

namespace korva {

// The most lines of one list the last screen shows when the report holds it
// too: more warnings than this are grouped by kind, a longer dry run's list
// of files is left to the report.
inline constexpr std::size_t kLongestListShown = 10;

// The rows the last screen has for the ending: rows 8 to 24, under the
// banner, the emptied window's first row and the line korva leaves before
// the ending, with the cursor on row 25 after it.
inline constexpr std::size_t kEndingRows = 17;

// What the run says after its last screen, around its warnings.
struct RunEnding {
  std::string before;  // lines above the warnings (a dry run's short list)
  std::string after;   // lines below them: the read-back, where the old files are
  bool dry_run = false;
  // Where the report is kept ("the report FILE"); empty when there is none,
  // and then every list is shown whole.
  std::string report_place;
  // Lines that go at the end of `after` only while the ending fits the last
  // screen (kEndingRows): the first of them that fits, else none; the report
  // has them all.
  std::vector<std::string> if_room;
  // A warning that the list on the last screen leaves to the report (or,
  // without one, to --report) when that makes the ending fit.
  std::string spare_warning;
};

// The run's closing text (for the last screen and the log): `before`, the
// warnings, `after`, and their count ("The run finished with 3 warnings."),
// so that the last screen ends with the count even when the list is longer
// than the screen. Each warning is on lines within 80 columns; more than
// kLongestListShown are grouped by kind with a count each when the report
// lists them. Without warnings: `before` and `after`.
std::string EndingText(const RunReport& report, const RunEnding& ending);

// A line of the ending as lines within 80 columns, broken at blanks, the
// further ones indented by four, as a listed warning's are.
std::string EndingLine(const std::string& text);

// What a warning is about, without the file, area or command it names: the
// warnings of one kind read the same but for those.
std::string WarningKind(const std::string& warning);

// `text` as lines within 79 columns, each ended by "\n": `first_indent`
// blanks before the first, `indent` before each further one, broken at
// blanks (a word longer than a line, such as a long path, keeps a line of
// its own).
std::string LinesOf(std::string_view text, std::size_t first_indent, std::size_t indent);

// The report's list of the warnings, under a heading of its own; nothing
// when there are none.
void WriteWarnings(std::ostream& out, const RunReport& report);

}  // namespace korva
