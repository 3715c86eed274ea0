// korvamci's previews: the display files that a file specification matches,
// drawn as Renegade shows them and, converted, as Telegard shows them.
// Nothing is converted and no display file is written.
//   korvamci --html OUT.html FILESPEC...  one self-contained page of them all
//   korvamci --preview FILESPEC...        each on the terminal, a key away
// The colours of caret codes come from the Renegade SCHEME.DAT in the
// current directory, as for the conversion.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/host/host.h"

namespace korva {

struct PreviewArguments {
  bool wanted = false;    // --html or --preview is on the command line
  std::string html;       // --html OUT.html: the page to write
  bool terminal = false;  // --preview
  std::vector<std::string> file_specs;
  std::string error;  // a bad command line, named
};

// The command line (argv[0] the program), read only for --html and
// --preview: `wanted` is false when neither is given.
PreviewArguments ParsePreviewArguments(int argc, const char* const* argv);

// Why the page cannot be written at `path` (a host path), or empty when it
// can: its directory must be writable, and the page, when it exists, an
// ordinary writable file.
std::string PageUnwritable(const Host& host, const std::string& path);

// The page of --html on the console: each file's name, a note for each that
// looks different (the first row and column), then the page written whole
// in one step. Returns the exit code: 0, or 1 for no SCHEME.DAT (with
// `complaint`) or a specification that matched no display file.
int RunPreviewPage(Console& console, const Host& host, const PreviewArguments& arguments,
                   std::string* complaint);

// --preview on the console: the first file converted, as Telegard shows it,
// rows 1 to 24 of it with a line under them that says which file and
// board it is and whether the two look different. Tab (or O) shows the
// original as Renegade does and back; the arrows, PgUp, PgDn, Home and End
// scroll a longer screen; Enter, Space or N go to the next file (past the
// last one, the end), P to the one before; Q or Esc ends. Returns 0, or 1 as
// RunPreviewPage does.
int RunPreviewTerminal(Console& console, const Host& host, const PreviewArguments& arguments,
                       std::string* complaint);

// korvamci's main for --html and --preview: the checks of the command line
// and of the page before anything is written (exit 2), then the run on the
// terminal.
int PreviewMain(const PreviewArguments& arguments);

}  // namespace korva
