// The system history stage: every Renegade HISTORY.DAT record becomes the
// Telegard history record of the same number. ConvertHistory is declared with
// the other stages in convert/stages.h.
#pragma once

#include "renegade/history.h"
#include "telegard/history.h"
