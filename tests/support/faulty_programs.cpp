// korva and korvamci on a volume that fills up, for the end-to-end tests of
// a full disk: KORVA_DISK_SPACE gives the bytes the run may still write. The
// programs themselves are the real ones; only the volume beneath differs.
// The disk that fills up is the one of drive C: (KORVA_DRIVE_C), when mapped.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/program.h"
#include "displaycode/korvamci.h"
#include "driver/program.h"
#include "platform/environment.h"
#include "platform/host.h"
#include "support/fault_volume.h"

int main(int argc, char** argv) {
  korva::testing::FaultVolume volume;
  if (const char* space = std::getenv("KORVA_DISK_SPACE")) volume.space_left = std::atoll(space);
  // The board's drive is the disk that fills up; a report elsewhere is not on it.
  if (const char* drive = std::getenv("KORVA_DRIVE_C")) volume.disk_directory = drive;
  std::string name = argv[0];
  name = name.substr(name.find_last_of('/') + 1);
  if (name.rfind("korvamci", 0) == 0) {
    const korva::KorvaMciArguments arguments = korva::ParseKorvaMciArguments(argc, argv);
    const korva::Host host(korva::ReadHostSettings(), volume);
    return korva::RunOnTerminal(
        "korvamci", korva::PipeDialect::kKorvaMci,
        [&](korva::Console& console) { return korva::RunKorvaMci(console, host, arguments); });
  }
  return korva::KorvaMain(std::vector<std::string>(argv + 1, argv + argc),
                          korva::ReadHostSettings(), volume);
}
