// Display texts of any bytes drawn as Renegade and as Telegard show them,
// and put on a preview page.
//
// Input: 10 bytes of colour scheme entries (zero where the input is
// shorter), then the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "displaycode/display_screen.h"
#include "displaycode/preview_page.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  using korva::fuzz::Check;
  fuzz::Input input(data, size);
  ColourScheme scheme;
  for (int v = 0; v < 10; ++v) {
    scheme.SetU8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(v), input.Byte());
  }
  const std::string text = input.Rest();

  const DisplayScreen before = DrawDisplayText(text, DisplayBoard::kRenegade, scheme);
  const DisplayScreen after =
      DrawDisplayText(TranslateDisplayBuffer(text, scheme), DisplayBoard::kTelegard, scheme);
  for (const DisplayScreen* screen : {&before, &after}) {
    Check(screen->rows() >= DisplayScreen::kRows && screen->rows() <= kMostDisplayRows,
          "25 rows at least, and no more than are kept");
  }
  Check(!FirstDifference(before, before), "a screen looks like itself");

  // Where no character can start a code of either board, the two draw alike.
  if (text.find_first_of(std::string_view("|^%`~\x1b", 6)) == std::string::npos) {
    Check(!FirstDifference(before, DrawDisplayText(text, DisplayBoard::kTelegard, scheme)),
          "a text without codes is drawn alike by both boards");
  }

  // A text drawn straight into the cells gives the cells libvterm gives.
  for (DisplayBoard board : {DisplayBoard::kRenegade, DisplayBoard::kTelegard}) {
    if (const auto plain = DrawPlainText(text, board, scheme)) {
      Check(*plain == DrawThroughTerminal(text, board, scheme),
            "a plain text drawn straight into the cells as the terminal draws it");
    }
  }

  PreviewPage page("fuzz", "a page of one screen");
  page.Add(text, before, after);
  const std::string html = page.Html();
  Check(html.find("<script") == std::string::npos, "the page runs nothing, whatever the name");
  Check(page.sections() == 1 && page.different() == (FirstDifference(before, after) ? 1 : 0),
        "one section, counted as it looks");
  return 0;
}
