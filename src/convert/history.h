// The system history stage: every Renegade HISTORY.DAT record becomes the
// Telegard history record of the same number. ConvertHistory is declared with
// the other stages in convert/stages.h.
#pragma once

#include "platform/record.h"

namespace korva {

// A day of the Renegade system history: 45 bytes, headed by its date text
// (a counted string of 8 at offset 0).
using RenegadeHistoryRecord = Record<45>;

}  // namespace korva
