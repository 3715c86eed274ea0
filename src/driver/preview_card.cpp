#include "driver/preview_card.h"

#include "displaycode/menu_card_page.h"
#include "platform/host/error.h"
#include "platform/host/file.h"

namespace korva {

namespace {

void WarnOf(Run& run, const std::string& where, const std::vector<CardText>& texts) {
  for (const CardText& text : texts) {
    if (auto first = CardTextLooksDifferent(text, run.colour_scheme)) {
      run.report.Warn(where + text.label + ": looks different as Telegard draws it, first at row " +
                      std::to_string(first->row) + ", column " + std::to_string(first->column));
    }
  }
}

}  // namespace

void WarnOfLooksDifferent(Run& run) {
  run.report.Begin("preview");
  for (const MenuCard& menu : run.preview.menus) WarnOf(run, menu.name + ", ", menu.texts);
  WarnOf(run, "file ", run.preview.file_areas);
  WarnOf(run, "message ", run.preview.message_areas);
}

bool WritePreviewCard(Run& run, const std::string& directory) {
  const std::string html = MenuCardPageHtml(run.preview, run.colour_scheme);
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
