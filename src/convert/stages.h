// The conversion stages, each one operation on the run's state. They run in
// the order of kConversionStages; each clears the output window, draws its
// progress screen and closes its files before the next begins.
#pragma once

#include "convert/run.h"

namespace korva {

void ConvertConfiguration(Run& run);  // CONFIG.TG, NETWORK.DAT
void UpdateSystemFile(Run& run);      // SYSTEM.DAT, when it exists
void ConvertUsers(Run& run);          // USERS.DAT
void ConvertFileAreas(Run& run);      // FAREAS.DAT and every area's file list
void ConvertMessageAreas(Run& run);   // MAREAS.DAT and the message bases
void ConvertHistory(Run& run);        // HISTORY.DAT
void ConvertMenus(Run& run);          // the menu files

struct Stage {
  const char* name;
  void (*run)(Run&);
};
inline constexpr Stage kConversionStages[] = {
    {"configuration", ConvertConfiguration},
    {"system file", UpdateSystemFile},
    {"users", ConvertUsers},
    {"file areas", ConvertFileAreas},
    {"message areas", ConvertMessageAreas},
    {"history", ConvertHistory},
    {"menus", ConvertMenus},
};

}  // namespace korva
