// The configuration stages: ConvertConfiguration copies the Renegade system
// settings into the loaded CONFIG.TG, builds the one record of NETWORK.DAT and
// saves both; UpdateSystemFile replaces the first record of SYSTEM.DAT when
// that file exists (it is never created). Both are declared with the other
// stages in convert/stages.h.
#pragma once

#include "renegade/config.h"
#include "telegard/config.h"
#include "telegard/system.h"
