// The menu card page korva leaves beside a run: PREVIEW.HTML, the converted
// menus' texts and the area names drawn as each board shows them.
#pragma once

#include <string>

#include "convert/run.h"
#include "driver/conversion.h"

namespace korva {

inline constexpr const char* kPreviewPageName = "PREVIEW.HTML";

// The page, and the run's one warning for the texts that look different.
struct PreviewCard {
  std::string html;     // empty when the run keeps no page
  std::string warning;  // empty when every text draws the same cells
};

// The page, from the texts the stages kept, and a warning for every menu
// text and area name whose converted form does not draw the same cells as
// the original (outside MCI codes): each named in the report with the menu
// or area, the text and the first differing row and column, all of them
// counted in one warning that says where they are shown (the page, the
// report, or --report when the run keeps neither).
PreviewCard PreviewCardOf(Run& run, bool page_kept, bool reported);

// The "preview" stage of the run, timed in the report: the card of the run
// that `settings` describe.
PreviewCard PreviewStage(Run& run, const RunSettings& settings);

// Writes the page `html` as PREVIEW.HTML into the host directory
// `directory` (ending in '/') through the run's volume. False when it could
// not be written.
bool WritePreviewCard(Run& run, const std::string& directory, const std::string& html);

// Writes the card into `directory` (a host directory; `shown` is how the
// sysop knows it), a warning when it cannot be written.
void LeavePreviewCard(Run& run, std::string directory, const std::string& shown,
                      const PreviewCard& card);

}  // namespace korva
