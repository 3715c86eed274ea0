#include "driver/preview_card.h"

#include <chrono>

#include "displaycode/menu_card_page.h"
#include "platform/host/error.h"
#include "platform/host/file.h"

namespace korva {

PreviewCard PreviewCardOf(Run& run, bool page_kept, bool reported) {
  int different = 0;
  const LooksDifferent told = [&](const std::string& menu, const CardText& text,
                                  CellPosition first) {
    const std::string where = (menu.empty() ? "" : menu + ", ") + text.label;
    ++different;
    run.report.Say("Looks different: " + where + ", first at row " + std::to_string(first.row) +
                   ", column " + std::to_string(first.column));
  };
  PreviewCard card;
  // A run that keeps no page (--no-backup, a dry run without --keep) is
  // told of the texts without one being made.
  if (page_kept) {
    card.html = MenuCardPageHtml(run.preview, run.colour_scheme, told);
  } else {
    TellTextsThatLookDifferent(run.preview, run.colour_scheme, told);
  }
  // One warning for them all, so that the last screen keeps its rows; the
  // report lists each, and the page shows them.
  if (different > 0) {
    const std::string shown = page_kept && reported ? std::string(kPreviewPageName) + ", the report"
                              : page_kept           ? std::string(kPreviewPageName)
                              : reported            ? std::string("listed in the report")
                                                    : std::string("--report lists them");
    card.warning = std::to_string(different) +
                   (different == 1 ? " text looks different as Telegard draws it ("
                                   : " texts look different as Telegard draws them (") +
                   shown + ")";
    run.report.Warn(card.warning);
  }
  return card;
}

PreviewCard PreviewStage(Run& run, const RunSettings& settings) {
  run.report.Begin("preview");
  const auto started = std::chrono::steady_clock::now();
  // A run keeps the page in its safety folder, a dry run with --keep in its
  // directory; the report is --report's, or the safety folder's.
  const bool folder = !settings.dry_run && !settings.no_backup;
  PreviewCard card =
      PreviewCardOf(run, settings.dry_run ? settings.keep_directory.has_value() : folder,
                    settings.report_file.has_value() || folder);
  run.report.stages.back().seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The texts are drawn: the memory the stages kept them in goes back
  // before the read-back and the commit.
  run.preview = PreviewTexts{};
  return card;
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

void LeavePreviewCard(Run& run, std::string directory, const std::string& shown,
                      const PreviewCard& card) {
  if (directory.empty()) return;
  if (directory.back() != '/') directory += '/';
  if (!WritePreviewCard(run, directory, card.html)) {
    run.report.Warn("the menu card " + shown + kPreviewPageName + " could not be written");
  }
}

}  // namespace korva
