// The menu card page korva leaves beside a run: PREVIEW.HTML, the converted
// menus' texts and the area names drawn as each board shows them.
#pragma once

#include <string>

#include "convert/run.h"

namespace korva {

inline constexpr const char* kPreviewPageName = "PREVIEW.HTML";

// The page, from the texts the stages kept, and a warning for every menu
// text and area name whose converted form does not draw the same cells as
// the original (outside MCI codes), naming the menu or area, the text and
// the first differing row and column.
std::string PreviewCardHtml(Run& run);

// Writes the page `html` as PREVIEW.HTML into the host directory
// `directory` (ending in '/') through the run's volume. False when it could
// not be written.
bool WritePreviewCard(Run& run, const std::string& directory, const std::string& html);

}  // namespace korva
