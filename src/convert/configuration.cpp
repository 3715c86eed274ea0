#include "convert/stages.h"

namespace korva {

// Not yet built: the stage does nothing.
void ConvertConfiguration(Run&) {}
void UpdateSystemFile(Run&) {}

}  // namespace korva
