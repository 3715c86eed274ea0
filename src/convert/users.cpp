#include "convert/stages.h"

namespace korva {

// Not yet built: the stage does nothing.
void ConvertUsers(Run&) {}

}  // namespace korva
