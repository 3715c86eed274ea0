// The user list stage: every Renegade user from record 1 on becomes the
// Telegard user one record lower (Renegade keeps record 0 for itself).
// ConvertUsers is declared with the other stages in convert/stages.h.
#pragma once

#include "platform/record.h"

namespace korva {

// A Renegade user: 1567 bytes, the name (a counted string of 36) first.
using RenegadeUserRecord = Record<1567>;

}  // namespace korva
