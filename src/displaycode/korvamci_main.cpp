// korvamci: rewrites display files, Renegade's MCI and colour codes into Telegard's.
#include "console/program.h"

int main() {
  return korva::RunOnTerminal("korvamci", korva::PipeDialect::kKorvaMci,
                              [](korva::Console&) { return 0; });
}
