/*
 * Draws pairs of display screens as HTML. PreviewPage::Add compares two screens, has Pane draw
 * each against the other, and appends finished markup to `index_` and `body_`; Html then puts the
 * title, style sheet, counts and both pieces together. Cell colours and marks travel as class
 * names, so what OpenRun writes must match the rules in `kStyle` and ColourRules. Html changes
 * nothing, so it can be called again after further screens are added.
 */
#include "displaycode/preview_page.h"

#include <array>

#include "console/cp437.h"

namespace korva {

namespace {

// The 16 VGA colours, PC colour order.
constexpr std::array<std::string_view, 16> kVgaColours = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff"};

// The marks' colours are none of the 16, so they stand out of any screen.
constexpr std::string_view kStyle =
    "body{background:#1c1c1c;color:#e0e0e0;font-family:sans-serif;margin:16px}"
    "h1{font-size:20px}h2{font-size:16px;margin:24px 0 6px}h3{font-size:13px;margin:4px 0}"
    "a{color:#8cf}.same{color:#8d8}.differs{color:#f88}"
    ".pair{display:flex;gap:24px;align-items:flex-start}.pair>div{flex:none;width:800px}"
    ".screen{background:#000;font:16px/19px 'DejaVu Sans Mono','Liberation Mono',monospace;"
    "white-space:pre;width:80ch;overflow:hidden}"
    ".row{height:19px;overflow:hidden}"
    ".row span{display:inline-block;height:19px;vertical-align:top}"
    ".m{box-shadow:inset 0 -3px 0 #00ff00}"
    ".d{box-shadow:inset 0 0 0 2px #ff0000}"
    ".d.m{box-shadow:inset 0 0 0 2px #ff0000,inset 0 -5px 0 #00ff00}"
    ".key .m,.key .d{display:inline-block;padding:0 4px;background:#000}";

// Rules f0 to f15 for text and b0 to b15 for backgrounds, numbered by table index: entry 1 makes
// f1 and b1, both #0000aa.
std::string ColourRules() {
  std::string rules;
  for (std::size_t i = 0; i < kVgaColours.size(); ++i) {
    rules += ".f" + std::to_string(i) + "{color:" + std::string(kVgaColours[i]) + "}";
    rules += ".b" + std::to_string(i) + "{background:" + std::string(kVgaColours[i]) + "}";
  }
  return rules;
}

// What neighbouring cells must share to sit in one span. The defaulted comparison covers every
// field, so a field added here also splits runs, but shows only if OpenRun writes it.
struct Look {
  std::uint8_t attr;
  bool mci;
  bool differs;
  bool operator==(const Look&) const = default;
};

// Background colour 0 to 15: bit 7 of the attribute is drawn as a bright
// background, as an ANSI-BBS terminal with bright backgrounds shows it.
int Background(std::uint8_t attr) {
  // For 0x9e the shift and mask leave 1 and bit 7 adds 8, giving background 9.
  return ((attr >> 4) & 0x07) | ((attr & 0x80) != 0 ? 8 : 0);
}

// Attribute 0x1e on an unmarked cell gives the classes "f14 b1". The caller must close the span.
void OpenRun(std::string& out, const Look& look) {
  out += "<span class=\"f" + std::to_string(look.attr & 0x0f) + " b" +
         std::to_string(Background(look.attr));
  if (look.mci) out += " m";
  if (look.differs) out += " d";
  out += "\">";
}

// Characters 0 and 255 count as blanks too; Pane writes them as a plain space, so no zero byte
// gets into the page.
bool ShownBlank(std::uint8_t ch) {
  return ch == ' ' || ch == 0 || ch == 0xff;
}

// One pane: rows of runs of cells that look alike. The blank cells on black
// that end a row, unmarked, are left to the screen's own black.
std::string Pane(const DisplayScreen& screen, const DisplayScreen& other, bool before, int rows) {
  std::string out = "<div class=\"screen\">";
  // CellsDiffer is always given Renegade's screen first, whichever pane is being drawn, so both
  // panes outline the same cells.
  const auto differs = [&](int column, int row) {
    return before ? CellsDiffer(screen, other, column, row)
                  : CellsDiffer(other, screen, column, row);
  };
  for (int row = 1; row <= rows; ++row) {
    out += "<div class=\"row\">";
    int last = DisplayScreen::kColumns;
    // Walks left from the last column to the last cell that must be drawn. A row with plain text
    // in columns 1 to 5 stops at 5; a wholly blank one reaches 0 and leaves an empty row, which
    // the style's fixed row height keeps in line with the other pane.
    while (last > 0) {
      const DisplayCell& cell = screen.At(last, row);
      if (!ShownBlank(cell.cell.ch) || Background(cell.cell.attr) != 0 || cell.mci ||
          differs(last, row)) {
        break;
      }
      --last;
    }
    // `current` starts as attribute 0 without marks, which a real cell can have too; without
    // `open`, such a cell at the start of a row would get no span.
    bool open = false;
    Look current{};
    for (int column = 1; column <= last; ++column) {
      const DisplayCell& cell = screen.At(column, row);
      const Look look{cell.cell.attr, cell.mci, differs(column, row)};
      if (!open || !(look == current)) {
        if (open) out += "</span>";
        OpenRun(out, look);
        open = true;
        current = look;
      }
      const std::uint8_t ch = cell.cell.ch;
      if (ShownBlank(ch)) {
        out += ' ';
      } else {
        const std::string_view glyph = Cp437ToUtf8(ch);
        // Only a one-byte glyph can be a character HTML reserves; the bytes of a longer UTF-8
        // sequence are all above 127.
        out += glyph.size() == 1 ? EscapeHtml(glyph) : std::string(glyph);
      }
    }
    if (open) out += "</span>";
    out += "</div>";
  }
  out += "</div>";
  return out;
}

}  // namespace

// The same rules Html embeds, for panes from ScreenPaneHtml that are placed in another page.
std::string PreviewStyle() {
  return std::string(kStyle) + ColourRules();
}

std::string ScreenPaneHtml(const DisplayScreen& screen, const DisplayScreen& other, bool before,
                           int rows) {
  return Pane(screen, other, before, rows);
}

// Works in one pass over the input, so the ampersand of a replacement is not escaped again.
// Apostrophes are copied unchanged, so the result suits text and double-quoted attributes.
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

PreviewPage::PreviewPage(std::string title, std::string note)
    : title_(std::move(title)), note_(std::move(note)) {}

void PreviewPage::Add(std::string_view name, const DisplayScreen& before,
                      const DisplayScreen& after) {
  // Counted before the id is made, so ids run from "s1" and stay unique even when two screens have
  // the same name.
  ++sections_;
  // Put together piece by piece: GCC 12's -O3 takes "s" + to_string for an
  // overlapping copy (-Wrestrict).
  std::string id = std::to_string(sections_);
  id.insert(id.begin(), 's');
  // Empty when the screens look the same; it decides the count, the status text and the section's
  // class together.
  const auto first = FirstDifference(before, after);
  std::string status;
  if (first) {
    ++different_;
    status = "<span class=\"differs\">looks different: first at row " + std::to_string(first->row) +
             ", column " + std::to_string(first->column) + "</span>";
  } else {
    status = "<span class=\"same\">looks the same</span>";
  }
  const std::string escaped = EscapeHtml(name);
  index_ += "<li><a href=\"#" + id + "\">" + escaped + "</a>: " + status + "</li>";
  // The taller screen sets the height of both panes: 25 and 40 rows give two panes of 40.
  const int rows = std::max(before.rows(), after.rows());
  body_ += "<section id=\"" + id + "\"" + (first ? " class=\"looks-different\"" : "") + "><h2>" +
           escaped + ": " + status + "</h2><div class=\"pair\"><div><h3>Renegade (before)</h3>" +
           Pane(before, after, true, rows) + "</div><div><h3>Telegard (after)</h3>" +
           Pane(after, before, false, rows) + "</div></div></section>\n";
}

// The title and note are escaped here because they are stored raw. `index_` and `body_` were
// escaped while being built; doing it again would show their markup as text.
std::string PreviewPage::Html() const {
  std::string out;
  out.reserve(body_.size() + index_.size() + 4096);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  out += EscapeHtml(title_);
  out += "</title><style>";
  out += kStyle;
  out += ColourRules();
  out += "</style></head><body><h1>";
  out += EscapeHtml(title_);
  out += "</h1><p>";
  out += EscapeHtml(note_);
  out +=
      "</p><p class=\"key\">Marks: <span class=\"d\">outlined</span> cells are drawn "
      "differently by the two boards; <span class=\"m\">underlined</span> cells are MCI "
      "codes, which each board replaces with its own text only as it shows the screen, so "
      "they are shown here as codes. A bright background stands for the blink bit.</p><p>";
  // Only a count of exactly 1 takes the singular, so an empty page says "0 screens".
  out += std::to_string(sections_) + (sections_ == 1 ? " screen, " : " screens, ") +
         std::to_string(different_) + " of them looking different.</p><ul>";
  out += index_;
  out += "</ul>\n";
  out += body_;
  out += "</body></html>\n";
  return out;
}

}  // namespace korva
