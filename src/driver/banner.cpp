/*
 * Draws the opening screen and asks whether to go on; ShowBanner comes first, as it sets the
 * window that later output is written in.
 */
#include "driver/banner.h"

#include "console/banner.h"
#include "console/pipe.h"
#include "platform/host/text.h"

namespace korva {

void ShowBanner(Console& console) {
  WriteBanner(console,
              "|15 KORVA - Renegade -> Telegard v3.0+ Conversion Utility                        ",
              "KORVA - the Renegade to Telegard v3.0 conversion utility",
              "Help and support: man korva, and the README in share/doc/korva");
  console.screen().SetWindow(1, 7, 80, 25);
}

bool ConfirmConversion(Console& console, bool answered) {
  WritePipe(console,
            "|15!WARNING! |07This utility will OVERWITE any existing Telegard setup with,\r\n"
            "|07information from your Renegade setup.  You MUST have installed Telegard v3.0,\r\n"
            "|07prior to using this program (ie. CONFIG.TG must have been created).\r\n\r\n"
            "|12Proceed with conversion? [Yes]: |15");
  // 'Y' skips the loop, so no key is read; zero matches none of the ending keys, so at least one
  // is.
  char key = answered ? 'Y' : '\0';
  // Other keys are passed over without a message. Enter leaves the loop and counts as the default,
  // Yes; only Esc and N abort.
  while (key != kEnter && key != kEsc && key != 'Y' && key != 'N') {
    key = UpperChar(console.ReadKey());
    // A two-part key (a zero and a scan code) is ignored whole: scan code 78
    // must not count as "N".
    if (key == '\0') console.ReadKey();
  }
  WritePipe(console, "\r\n\r\n");
  if (key == kEsc || key == 'N') {
    WritePipe(console, "|12Aborted.\r\n\r\n");
    return false;
  }
  return true;
}

}  // namespace korva
