// korvamci: rewrites display files, Renegade's MCI and colour codes into Telegard's.
#include <cstdio>
#include <cstring>

#include "console/program.h"
#include "displaycode/korvamci.h"

namespace {

constexpr const char* kUsage =
    "Usage: korvamci FILESPEC\n"
    "Rewrites display files in place, turning Renegade's MCI codes (%BN) and caret\n"
    "colour codes (^3) into Telegard's; each file's original is kept as a .BAK copy.\n"
    "FILESPEC may hold the DOS wildcards * and ? (quote it for the shell), and a\n"
    "directory: korvamci 'C:\\RG\\TEXT\\*.ANS'. Renegade's SCHEME.DAT must be in the\n"
    "current directory.\n"
    "\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Exit codes: 0 done (or the syntax shown); 2 bad options; other numbers are DOS\n"
    "error numbers of a failed file operation.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "--", 2) == 0) {
    if (std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::puts("korvamci 1.0.0");
      return 0;
    }
    std::fprintf(stderr, "korvamci: unknown option '%s'\n%s", argv[1], kUsage);
    return 2;
  }
  const korva::KorvaMciArguments arguments = korva::ParseKorvaMciArguments(argc, argv);
  return korva::RunOnTerminal(
      "korvamci", korva::PipeDialect::kKorvaMci,
      [&](korva::Console& console) { return korva::RunKorvaMci(console, arguments); });
}
