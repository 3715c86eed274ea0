// korvamci: rewrites display files in place, Renegade's MCI and caret colour
// codes turned into Telegard's, keeping the original of each file as a
// ".BAK" copy beside it. The colours come from the Renegade SCHEME.DAT in the
// current directory.
#pragma once

#include <optional>
#include <string>

#include "console/console.h"

namespace korva {

struct KorvaMciArguments {
  // The file specification (DOS wildcards allowed); none when not given.
  std::optional<std::string> file_spec;
};

// The command line (argv[0] the program): the first argument is the file
// specification, further ones are ignored; an empty argument counts as none.
KorvaMciArguments ParseKorvaMciArguments(int argc, const char* const* argv);

// The whole run on the console: banner, then the syntax text (no file
// specification, or no SCHEME.DAT in the current directory) or the
// conversion of every matching file. Returns the exit code (0); a failed file
// operation raises the run-time error.
//
// A file is never left half written: it is opened for reading and writing
// first (a read-only file stops the run before anything is touched), its
// backup is written and closed, and only then does the converted content,
// written to a new file beside it, take its place in one step. Files and
// backups lie in the directory that the file specification names.
//
// A file's backup is its base name with ".BAK"; when an earlier file of the
// same run already took that name (NEWS.ANS, then NEWS.ASC), the later one's
// backup is its whole name with ".BAK" (NEWS.ASC.BAK), said on the screen.
// Names ending in ".BAK" are passed over, and so is the SCHEME.DAT the run
// reads, which is only ever read.
int RunKorvaMci(Console& console, const KorvaMciArguments& arguments);

}  // namespace korva
