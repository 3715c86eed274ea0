// The Renegade board's display files (ANSI screens, prompts), which korva
// leaves to korvamci: the directories of the Renegade tree that hold them,
// and the korvamci command that converts them for this board.
#pragma once

#include <string>
#include <vector>

#include "convert/run.h"
#include "driver/warnings.h"

namespace korva {

struct DisplayFileDirectory {
  std::string dos_path;                 // with a trailing backslash
  std::string host_path;                // with a trailing slash
  std::vector<std::string> extensions;  // those found there, upper case: "ANS", "MSG"
  int files = 0;
  int warnings = 0;  // the warnings korvamci would give for them
};

// The directories under the Renegade main directory (a few levels deep)
// that hold display files, found by their extensions, in the order of the
// tree. `count_warnings` reads each file to count the warnings korvamci
// would give; otherwise `warnings` stays 0.
std::vector<DisplayFileDirectory> FindDisplayFileDirectories(const Run& run, bool count_warnings);

// The placeholder the command takes for Telegard's display file directory.
inline constexpr const char* kDisplayDirectoryPlaceholder = "TELEGARD-DISPLAY-DIR";

// The korvamci command for `found`, run in the directory of SCHEME.DAT (the
// Renegade data directory), one file specification for each extension of
// each directory, as shell lines within 80 columns, each but the last
// continued with a backslash (the first indented by two, the rest by four);
// empty when nothing was found.
std::string KorvaMciCommandLines(const Run& run, const std::vector<DisplayFileDirectory>& found);

// The lines that tell the sysop about the display files: their count, that
// the pass leaves them, the command and what its placeholder stands for.
std::string DisplayFilesNote(const Run& run, const std::vector<DisplayFileDirectory>& found);

// The run's ending: the note into the report's `body`, and on the last
// screen, when there is room, the note (without a report) or a line that
// points to the report's.
void TellOfDisplayFiles(const Run& run, RunEnding& ending, std::string& body);

// --check's lines: each directory holding display files with their count
// and the warnings korvamci would give for them, then the command.
std::vector<std::string> DisplayFilesCheckLines(const Run& run);

}  // namespace korva
