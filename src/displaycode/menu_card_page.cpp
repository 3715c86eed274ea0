#include "displaycode/menu_card_page.h"

#include <string_view>
#include <unordered_map>
#include <utility>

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

// A text drawn both ways, as the card shows it: where the two first differ
// and the two panes, Renegade's and Telegard's.
struct DrawnText {
  std::optional<CellPosition> first;
  std::string panes;
};

// The panes are made only for a page (`panes`).
DrawnText DrawText(const CardText& text, const ColourScheme& scheme, bool panes) {
  const Drawn drawn = DrawBoth(text, scheme);
  DrawnText out{FirstDifference(drawn.renegade, drawn.telegard), {}};
  if (panes) {
    const int rows = RowsUsed(drawn);
    out.panes = "<td class=\"renegade\">" +
                ScreenPaneHtml(drawn.renegade, drawn.telegard, true, rows) +
                "</td><td class=\"telegard\">" +
                ScreenPaneHtml(drawn.telegard, drawn.renegade, false, rows) + "</td>";
  }
  return out;
}

// Each distinct text is drawn once: menus repeat their commands' texts. The
// texts are looked up where they stand, in the PreviewTexts drawn, which
// outlive the drawings.
class Drawings {
 public:
  Drawings(const ColourScheme& scheme, bool panes) : scheme_(scheme), panes_(panes) {}
  const DrawnText& Of(const CardText& text) {
    auto [at, added] = drawn_.try_emplace({text.renegade, text.telegard});
    if (added) at->second = DrawText(text, scheme_, panes_);
    return at->second;
  }

 private:
  using Texts = std::pair<std::string_view, std::string_view>;
  struct Hash {
    std::size_t operator()(const Texts& texts) const {
      const std::size_t a = std::hash<std::string_view>{}(texts.first);
      return a ^ (std::hash<std::string_view>{}(texts.second) + 0x9e3779b97f4a7c15ULL + (a << 6) +
                  (a >> 2));
    }
  };
  const ColourScheme& scheme_;
  const bool panes_;
  std::unordered_map<Texts, DrawnText, Hash> drawn_;
};

// One menu's texts, or the file or message areas' names: a section of the
// card, with each text's drawing once it is drawn.
struct Section {
  std::string id;
  std::string menu;  // the menu's file name; empty for the area names
  std::string heading;
  const std::vector<CardText>* texts;
  std::vector<const DrawnText*> drawn;  // those of the texts shown, in their order
  int different = 0;
};

// A section's table, Renegade's drawing of each text beside Telegard's,
// added to `out`.
void AddTable(std::string& out, const Section& section) {
  out += "<section id=\"";
  out += section.id;
  out += "\" class=\"card\"><h2>";
  out += EscapeHtml(section.heading);
  out += "</h2><table><tr><th></th><th>Renegade</th><th>Telegard</th></tr>\n";
  std::size_t n = 0;
  for (const CardText& text : *section.texts) {
    if (text.renegade.empty() && text.telegard.empty()) continue;
    const DrawnText& drawn = *section.drawn[n++];
    out += drawn.first ? "<tr class=\"looks-different\"><th>" : "<tr><th>";
    out += EscapeHtml(text.label);
    out += "<br>";
    if (drawn.first) {
      out += "<span class=\"differs\">looks different: first at row " +
             std::to_string(drawn.first->row) + ", column " + std::to_string(drawn.first->column) +
             "</span>";
    } else {
      out += "<span class=\"same\">looks the same</span>";
    }
    out += "</th>";
    out += drawn.panes;
    out += "</tr>\n";
  }
  out += "</table></section>\n";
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

namespace {

// The card's sections: each menu's, then the file areas' and the message
// areas' when there are any.
std::vector<Section> SectionsOf(const PreviewTexts& texts) {
  std::vector<Section> sections;
  auto add = [&](const std::string& menu, const std::string& heading,
                 const std::vector<CardText>& list) {
    // Put together piece by piece: GCC 12's -O3 takes "c" + to_string for an
    // overlapping copy (-Wrestrict).
    std::string id = std::to_string(sections.size() + 1);
    id.insert(id.begin(), 'c');
    sections.push_back({std::move(id), menu, heading, &list, {}, 0});
  };
  for (const MenuCard& menu : texts.menus) add(menu.name, "Menu " + menu.name, menu.texts);
  if (!texts.file_areas.empty()) add("", "File area names", texts.file_areas);
  if (!texts.message_areas.empty()) add("", "Message area names", texts.message_areas);
  return sections;
}

struct Totals {
  int count = 0;             // the texts shown
  int different = 0;         // those of them that look different
  std::size_t bytes = 8192;  // about the page's size
};

// Each text of the sections drawn (each distinct one once) and told of.
Totals DrawSections(std::vector<Section>& sections, Drawings& drawings,
                    const LooksDifferent& told) {
  Totals totals;
  for (Section& section : sections) {
    for (const CardText& text : *section.texts) {
      if (text.renegade.empty() && text.telegard.empty()) continue;
      const DrawnText& drawn = drawings.Of(text);
      section.drawn.push_back(&drawn);
      ++totals.count;
      if (drawn.first) {
        ++section.different;
        if (told) told(section.menu, text, *drawn.first);
      }
      totals.bytes += drawn.panes.size() + text.label.size() + 128;
    }
    totals.different += section.different;
    totals.bytes += 2 * section.heading.size() + 192;
  }
  return totals;
}

}  // namespace

void TellTextsThatLookDifferent(const PreviewTexts& texts, const ColourScheme& scheme,
                                const LooksDifferent& told) {
  std::vector<Section> sections = SectionsOf(texts);
  Drawings drawings(scheme, false);
  DrawSections(sections, drawings, told);
}

std::string MenuCardPageHtml(const PreviewTexts& texts, const ColourScheme& scheme,
                             const LooksDifferent& told) {
  // Each text drawn and told of, and the page's size, so that it is then
  // written out in one piece of memory.
  std::vector<Section> sections = SectionsOf(texts);
  Drawings drawings(scheme, true);
  const Totals totals = DrawSections(sections, drawings, told);
  const int count = totals.count;
  const int different = totals.different;
  const std::size_t bytes = totals.bytes;

  std::string out;
  out.reserve(bytes);
  out +=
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
         std::to_string(different) + " of them looking different.</p><ul>";
  for (const Section& section : sections) {
    out += "<li><a href=\"#";
    out += section.id;
    out += "\">";
    out += EscapeHtml(section.heading);
    out += "</a>";
    if (section.different > 0) {
      out += " <span class=\"differs\">(" + std::to_string(section.different) +
             " looking different)</span>";
    }
    out += "</li>";
  }
  out += "</ul>\n";
  for (const Section& section : sections) AddTable(out, section);
  out += "</body></html>\n";
  return out;
}

}  // namespace korva
