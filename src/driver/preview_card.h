// The menu card page korva leaves beside a run: PREVIEW.HTML, the converted
// menus' texts and the area names drawn as each board shows them.
#pragma once

#include <string>

#include "convert/run.h"

namespace korva {

inline constexpr const char* kPreviewPageName = "PREVIEW.HTML";

// A warning for every menu text and area name whose converted form does not
// draw the same cells as the original (outside MCI codes), naming the menu
// or area, the text and the first differing row and column.
void WarnOfLooksDifferent(Run& run);

// Writes PREVIEW.HTML into the host directory `directory` (ending in '/')
// through the run's volume. False when it could not be written.
bool WritePreviewCard(Run& run, const std::string& directory);

}  // namespace korva
