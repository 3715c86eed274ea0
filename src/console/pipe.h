// The pipe-code writer: texts in which "|" and two digits change the colour
// of what follows. korva and korvamci each take the codes their own way (the
// console's dialect says which).
#pragma once

#include <string_view>

#include "console/console.h"

namespace korva {

void WritePipe(Console& console, std::string_view text);
// Moves to (column, row) of the output window, then WritePipe; a position
// outside the window leaves the cursor where it is.
void WritePipeAt(Console& console, int column, int row, std::string_view text);
// Writes a text as it stands, with no codes taken.
void WritePlain(Console& console, std::string_view text);
// Clears the output window.
void ClearWindow(Console& console);

}  // namespace korva
