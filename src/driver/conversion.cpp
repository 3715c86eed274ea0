#include "driver/conversion.h"

#include "console/pipe.h"
#include "driver/banner.h"
#include "driver/setup.h"

namespace korva {

namespace {

using Stage = void (*)(Run&);

// The stages, in the order they run. Each clears the window and draws its own
// progress screen, and closes its files before the next begins.
constexpr Stage kStages[] = {
    nullptr,
};

}  // namespace

int RunConversion(Run& run) {
  run.sharing.StartUp();
  ShowBanner(run.console);
  if (!ConfirmConversion(run.console)) return 0;
  if (!SetUpInstallations(run)) return 0;
  for (Stage stage : kStages) {
    if (stage != nullptr) stage(run);
  }
  WritePipe(run.console, "|10*DONE*|07\r\n\r\n");
  ClearWindow(run.console);
  return 0;
}

}  // namespace korva
