#include "driver/preview_card.h"

#include "displaycode/menu_card_page.h"
#include "platform/host/error.h"
#include "platform/host/file.h"

namespace korva {

std::string PreviewCardHtml(Run& run) {
  return MenuCardPageHtml(
      run.preview, run.colour_scheme,
      [&](const std::string& menu, const CardText& text, CellPosition first) {
        run.report.Warn((menu.empty() ? "" : menu + ", ") + text.label +
                        ": looks different as Telegard draws it, first at row " +
                        std::to_string(first.row) + ", column " + std::to_string(first.column));
      });
}

bool WritePreviewCard(Run& run, const std::string& directory, const std::string& html) {
  try {
    File file = File::Create(run.host, directory + kPreviewPageName, 1);
    file.Write(html.data(), html.size());
    file.Close();
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

}  // namespace korva
