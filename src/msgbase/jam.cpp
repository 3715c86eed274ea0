#include "msgbase/jam.h"
