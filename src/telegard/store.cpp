#include "telegard/store.h"
