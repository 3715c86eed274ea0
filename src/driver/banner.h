// The start of korva: the banner, the warning and the confirmation.
#pragma once

#include "console/console.h"

namespace korva {

// The banner in rows 1 to 5; every later screen is drawn in the output
// window below it, rows 7 to 25.
void ShowBanner(Console& console);
// The warning and "Proceed with conversion?". True to go on; false after
// "Aborted." (an orderly end of the run). `answered`: --yes was given, and
// nothing is asked.
bool ConfirmConversion(Console& console, bool answered = false);

}  // namespace korva
