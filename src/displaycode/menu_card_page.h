// The menu card page (PREVIEW.HTML): for every converted menu its texts,
// each drawn as Renegade shows it beside the converted text as Telegard
// shows it, and the file and message area names the same way. It is a card
// of the texts, not Telegard's menu screen, which Telegard builds from them
// as it runs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "displaycode/display_screen.h"
#include "displaycode/scheme.h"

namespace korva {

// One text of a menu or an area: what it is ("prompt", "key N: long
// description"), as Renegade holds it and as it was converted.
struct CardText {
  std::string label;
  std::string renegade;
  std::string telegard;
};

struct MenuCard {
  std::string name;  // the menu file's name
  std::vector<CardText> texts;
};

struct PreviewTexts {
  std::vector<MenuCard> menus;
  std::vector<CardText> file_areas;
  std::vector<CardText> message_areas;
};

// Where a text, drawn both ways, first differs (outside MCI codes).
std::optional<CellPosition> CardTextLooksDifferent(const CardText& text,
                                                   const ColourScheme& scheme);

// Told of each text that looks different: the menu's file name (empty for
// an area name), the text and where it first differs.
using LooksDifferent =
    std::function<void(const std::string& menu, const CardText& text, CellPosition first)>;

// The whole page; each text is drawn once, for the page and for `told`.
// Texts empty on both sides are left out.
std::string MenuCardPageHtml(const PreviewTexts& texts, const ColourScheme& scheme,
                             const LooksDifferent& told = {});
// `told` of each text that looks different, as MenuCardPageHtml tells,
// without making the page (for a run that keeps none).
void TellTextsThatLookDifferent(const PreviewTexts& texts, const ColourScheme& scheme,
                                const LooksDifferent& told);

}  // namespace korva
