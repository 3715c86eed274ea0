#include "convert/run.h"
