// The user list stage: every Renegade user from record 1 on becomes the
// Telegard user one record lower (Renegade keeps record 0 for itself).
// ConvertUsers is declared with the other stages in convert/stages.h.
#pragma once

#include "renegade/user.h"
#include "telegard/user.h"
