#include "displaycode/menu_card_page.h"

#include "displaycode/preview_page.h"

namespace korva {

namespace {

struct Drawn {
  DisplayScreen renegade;
  DisplayScreen telegard;
};

Drawn DrawBoth(const CardText& text, const ColourScheme& scheme) {
  return {DrawDisplayText(text.renegade, DisplayBoard::kRenegade, scheme),
          DrawDisplayText(text.telegard, DisplayBoard::kTelegard, scheme)};
}

// The rows a text takes: its last row with a character on either side.
int RowsUsed(const Drawn& drawn) {
  int used = 1;
  const int rows = std::max(drawn.renegade.rows(), drawn.telegard.rows());
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= DisplayScreen::kColumns; ++column) {
      const auto blank = [](const DisplayCell& c) { return c.cell.ch == ' ' || c.cell.ch == 0; };
      if (!blank(drawn.renegade.At(column, row)) || !blank(drawn.telegard.At(column, row))) {
        used = row;
        break;
      }
    }
  }
  return used;
}

// One text: a row of the card's table, Renegade's drawing beside Telegard's.
std::string TextRow(const std::string& menu, const CardText& text, const ColourScheme& scheme,
                    int& different, const LooksDifferent& told) {
  const Drawn drawn = DrawBoth(text, scheme);
  const auto first = FirstDifference(drawn.renegade, drawn.telegard);
  if (first && told) told(menu, text, *first);
  const int rows = RowsUsed(drawn);
  std::string status;
  if (first) {
    ++different;
    status = "<span class=\"differs\">looks different: first at row " + std::to_string(first->row) +
             ", column " + std::to_string(first->column) + "</span>";
  } else {
    status = "<span class=\"same\">looks the same</span>";
  }
  return std::string("<tr") + (first ? " class=\"looks-different\"" : "") + "><th>" +
         EscapeHtml(text.label) + "<br>" + status + "</th><td class=\"renegade\">" +
         ScreenPaneHtml(drawn.renegade, drawn.telegard, true, rows) +
         "</td><td class=\"telegard\">" +
         ScreenPaneHtml(drawn.telegard, drawn.renegade, false, rows) + "</td></tr>\n";
}

std::string Table(const std::string& id, const std::string& menu, const std::string& heading,
                  const std::vector<CardText>& texts, const ColourScheme& scheme, int& different,
                  int& count, const LooksDifferent& told) {
  std::string out = "<section id=\"" + id + "\" class=\"card\"><h2>" + EscapeHtml(heading) +
                    "</h2><table><tr><th></th><th>Renegade</th><th>Telegard</th></tr>\n";
  for (const CardText& text : texts) {
    if (text.renegade.empty() && text.telegard.empty()) continue;
    ++count;
    out += TextRow(menu, text, scheme, different, told);
  }
  return out + "</table></section>\n";
}

constexpr std::string_view kCardStyle =
    "table{border-collapse:collapse}td,th{vertical-align:top;padding:2px 8px;text-align:left}"
    "th{font-size:12px;font-weight:normal;width:220px}"
    // Whole pixels for each pane, so that both draw a text alike.
    "td{width:784px;min-width:784px}";

}  // namespace

std::optional<CellPosition> CardTextLooksDifferent(const CardText& text,
                                                   const ColourScheme& scheme) {
  const Drawn drawn = DrawBoth(text, scheme);
  return FirstDifference(drawn.renegade, drawn.telegard);
}

std::string MenuCardPageHtml(const PreviewTexts& texts, const ColourScheme& scheme,
                             const LooksDifferent& told) {
  int different = 0;
  int count = 0;
  std::string index;
  std::string body;
  int number = 0;
  auto add = [&](const std::string& menu, const std::string& heading,
                 const std::vector<CardText>& list) {
    // Put together piece by piece: GCC 12's -O3 takes "c" + to_string for an
    // overlapping copy (-Wrestrict).
    std::string id = std::to_string(++number);
    id.insert(id.begin(), 'c');
    const int before = different;
    body += Table(id, menu, heading, list, scheme, different, count, told);
    index +=
        "<li><a href=\"#" + id + "\">" + EscapeHtml(heading) + "</a>" +
        (different > before ? " <span class=\"differs\">(" + std::to_string(different - before) +
                                  " looking different)</span>"
                            : "") +
        "</li>";
  };
  for (const MenuCard& menu : texts.menus) add(menu.name, "Menu " + menu.name, menu.texts);
  if (!texts.file_areas.empty()) add("", "File area names", texts.file_areas);
  if (!texts.message_areas.empty()) add("", "Message area names", texts.message_areas);

  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>korva: the converted menus and area names</title><style>";
  out += PreviewStyle();
  out += kCardStyle;
  out +=
      "</style></head><body><h1>korva: the converted menus and area names</h1><p>Each menu's "
      "texts (its titles, its prompt, each command's keys and descriptions) and each area's "
      "name, drawn with their colours as Renegade shows them, beside the converted text as "
      "Telegard shows it. This is a card of the menus' texts, not Telegard's menu screen: "
      "Telegard lays its generic menu out from these texts as it runs.</p>"
      "<p class=\"key\">Marks: <span class=\"d\">outlined</span> cells are drawn differently "
      "by the two boards; <span class=\"m\">underlined</span> cells are MCI codes, which each "
      "board replaces with its own text only as it shows them.</p><p>";
  out += std::to_string(texts.menus.size()) + " menus, " + std::to_string(count) + " texts, " +
         std::to_string(different) + " of them looking different.</p><ul>" + index + "</ul>\n";
  out += body;
  out += "</body></html>\n";
  return out;
}

}  // namespace korva
