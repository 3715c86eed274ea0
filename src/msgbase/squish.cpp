#include "msgbase/squish.h"
