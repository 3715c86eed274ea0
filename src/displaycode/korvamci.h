// korvamci: converts display files, Renegade's MCI and caret colour codes
// turned into Telegard's: in place, keeping the original of each file as a
// ".BAK" copy beside it, or into another directory (--into), the original
// left as it is. The colours come from the Renegade SCHEME.DAT in the
// current directory.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/host.h"

namespace korva {

struct KorvaMciArguments {
  // The file specifications (DOS wildcards allowed), every argument that is
  // no option: a shell expands an unquoted *.ANS into many names.
  std::vector<std::string> file_specs;
  // --into DIR: each converted file is written into DIR under its own name,
  // the original left as it is; empty, the files are rewritten in place.
  std::string into;
  bool dry_run = false;  // --dry-run: nothing written, what would change shown
  bool strict = false;   // --strict: a run with warnings ends with exit code 3
  bool help = false;     // -h, --help
  bool version = false;  // --version
  std::string error;     // a bad option, named; empty when the line is good
};

// The command line (argv[0] the program). Arguments that begin with "-" are
// options, up to a "--"; every other non-empty one is a file specification.
KorvaMciArguments ParseKorvaMciArguments(int argc, const char* const* argv);

// The usage text of --help.
const char* KorvaMciUsage();

// Why the --into directory cannot take the converted files (it is not
// there, is no directory, cannot be written, or holds the files of a file
// specification itself), in a line for standard error; empty when it can, or
// when there is no --into. Looked at before anything is written.
std::string IntoDirectoryError(const Host& host, const KorvaMciArguments& arguments);

// The exit code of a run with warnings under --strict.
inline constexpr int kExitWarnings = 3;

// The whole run on the console: banner, then the syntax text (no file
// specification, or no SCHEME.DAT in the current directory) or the
// conversion of every file that each specification matches. Returns the exit
// code: 0 when it did all it was asked (or showed the syntax for no
// specification at all); 1 when there is no SCHEME.DAT, or a specification
// matched no file, which the screen says. A failed file operation raises the
// run-time error.
//
// A file is never left half written: it is opened for reading and writing
// first (a read-only file stops the run before anything is touched), its
// backup is made, and only then does the converted content, written to a
// new file beside it, take its place in one step. The backup is the
// original file itself under a second name (a copy where the file system
// has no second names), so that what a program holding the file open goes
// on writing into it is kept there. Files and backups lie in the directory
// that the file specification names.
//
// No backup is ever deleted or overwritten: a file's backup is its base name
// with ".BAK" (".bak" for a name written in lower case), or when that name
// is taken (by an earlier run, or by another file of the same base name) the
// first free one of ".BK1" to ".BK9" and ".B10" to ".B99", which the screen
// names. Names with one of these extensions are passed over, and so is the
// SCHEME.DAT the run reads, which is only ever read, and every other .DAT
// file (Renegade's data files are records, which a rewrite would shift):
// each is named with a note.
//
// A file that another program changes while it is converted (its size,
// modification time or identity differ, just before the new content takes
// its place, from when it was read) is read again, up to a few times; then it
// is left as it is with a note, and the exit code is 1. A file that changes
// after that check, as its new content takes its place, keeps the converted
// content of what was read; its backup holds the original with the late
// changes, which a note names, and the exit code is 1.
//
// After each file a line gives the MCI and colour codes translated and the
// number of warnings, each warning named under it by line and column (see
// displaycode/display_check.h); the run ends with the count of files and
// warnings. Warnings leave the exit code 0, unless `strict`, which makes it 3.
//
// With `into`, each file is read only and its converted content written into
// that directory under its own name; a file already there is kept under the
// backup name rule above, in that directory. With `dry_run` nothing is
// written: each file's line says what would change. A bad --into directory
// (IntoDirectoryError) gives exit code 2 before anything is read or written.
//
// Without SCHEME.DAT, `complaint` (when given) receives the line for
// standard error that names the directory looked in; with a bad --into
// directory, the reason.
int RunKorvaMci(Console& console, const Host& host, const KorvaMciArguments& arguments,
                std::string* complaint = nullptr);

}  // namespace korva
