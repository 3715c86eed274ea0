// korvamci: rewrites display files, Renegade's MCI and colour codes into Telegard's.
#include "console/program.h"
#include "displaycode/korvamci.h"

int main(int argc, char** argv) {
  const korva::KorvaMciArguments arguments = korva::ParseKorvaMciArguments(argc, argv);
  return korva::RunOnTerminal(
      "korvamci", korva::PipeDialect::kKorvaMci,
      [&](korva::Console& console) { return korva::RunKorvaMci(console, arguments); });
}
