#include "driver/preview_card.h"

#include "displaycode/menu_card_page.h"
#include "platform/host/error.h"
#include "platform/host/file.h"

namespace korva {

std::string PreviewCardHtml(Run& run) {
  int different = 0;
  std::string html = MenuCardPageHtml(
      run.preview, run.colour_scheme,
      [&](const std::string& menu, const CardText& text, CellPosition first) {
        const std::string where = (menu.empty() ? "" : menu + ", ") + text.label;
        ++different;
        run.report.Say("Looks different: " + where + ", first at row " + std::to_string(first.row) +
                       ", column " + std::to_string(first.column));
      });
  // One warning for them all, so that the last screen keeps its rows; the
  // report lists each, and the page shows them.
  if (different > 0) {
    run.report.Warn(std::to_string(different) + (different == 1 ? " text looks" : " texts look") +
                    " different as Telegard draws it (" + kPreviewPageName + ", the report)");
  }
  return html;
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
