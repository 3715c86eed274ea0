// The configuration stages: ConvertConfiguration copies the Renegade system
// settings into the loaded CONFIG.TG, builds the one record of NETWORK.DAT and
// saves both; UpdateSystemFile replaces the first record of SYSTEM.DAT when
// that file exists (it is never created). Both are declared with the other
// stages in convert/stages.h.
#pragma once

#include "platform/record.h"

namespace korva {

// SYSTEM.DAT: records of 408 bytes; the stage writes record 0 only, built
// from zero bytes (byte 0 is 2; bytes 1, 2 and the 32-bit integer at 3 come
// from RENEGADE.DAT 5900, 5901 and 5902).
using TelegardSystemRecord = Record<408>;

}  // namespace korva
