#include "driver/conversion.h"

#include "console/pipe.h"
#include "convert/stages.h"
#include "driver/banner.h"
#include "driver/setup.h"

namespace korva {

int RunConversion(Run& run) {
  run.sharing.StartUp();
  ShowBanner(run.console);
  if (!ConfirmConversion(run.console, run.answers.proceed)) return 0;
  if (!SetUpInstallations(run)) return 0;
  for (Stage stage : kConversionStages) stage(run);
  WritePipe(run.console, "|10*DONE*|07\r\n\r\n");
  ClearWindow(run.console);
  return 0;
}

}  // namespace korva
