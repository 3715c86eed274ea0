// korvamci: converts display files, Renegade's MCI and colour codes into Telegard's.
#include <cstdio>
#include <string>

#include "console/program.h"
#include "displaycode/korvamci.h"
#include "displaycode/preview.h"
#include "platform/host/environment.h"
#include "platform/host/host.h"

int main(int argc, char** argv) {
  // --html and --preview show the files, converting none.
  if (const auto preview = korva::ParsePreviewArguments(argc, argv); preview.wanted) {
    return korva::PreviewMain(preview);
  }
  const korva::KorvaMciArguments arguments = korva::ParseKorvaMciArguments(argc, argv);
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "korvamci: %s\nTry 'korvamci --help'.\n", arguments.error.c_str());
    return 2;
  }
  if (arguments.help) {
    std::fputs(korva::KorvaMciUsage(), stdout);
    return 0;
  }
  if (arguments.version) {
    std::fputs(korva::VersionText("korvamci").c_str(), stdout);
    return 0;
  }
  // The environment is read here, once (the drive map); the run is handed it.
  std::string refused;
  const korva::Host host(korva::ReadHostSettings(refused));
  if (!refused.empty()) {
    std::fprintf(stderr, "korvamci: %s\n", refused.c_str());
    return 2;
  }
  // A bad --into directory stops the run before anything is read or written.
  if (!arguments.file_specs.empty()) {
    if (const std::string why = korva::IntoDirectoryError(host, arguments); !why.empty()) {
      std::fprintf(stderr, "korvamci: %s\n", why.c_str());
      return 2;
    }
  }
  std::string complaint;
  const int code =
      korva::RunOnTerminal("korvamci", korva::PipeDialect::kKorvaMci, [&](korva::Console& console) {
        return korva::RunKorvaMci(console, host, arguments, &complaint);
      });
  if (!complaint.empty()) std::fprintf(stderr, "korvamci: %s\n", complaint.c_str());
  return code;
}
