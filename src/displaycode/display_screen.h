// A display text drawn as the board shows it: an 80-column screen of cells,
// each a PC character with a PC attribute, once as Renegade draws the text
// and once as Telegard does. ANSI escape sequences (colours, bright
// backgrounds, cursor moves, clearing, saving and restoring the cursor) are
// interpreted by libvterm, a terminal emulator, set up as an ANSI-BBS
// terminal; the board's own codes are taken here:
//   Renegade: pipe codes |00 to |23, caret codes ^0 to ^9 through SCHEME.DAT,
//             "%" and a code of the MCI table shown as it stands;
//   Telegard: the same pipe codes, backquote codes (a backquote and two
//             hexadecimal digits, the attribute itself), "~" and a code of
//             the MCI table shown as it stands.
// MCI codes expand only when the board runs, so their cells are marked; a
// field width given with one (Renegade's "%BN#20", Telegard's "~EL20~SA") is
// not drawn, so that the two boards' forms of a code take the same cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "displaycode/scheme.h"

namespace korva {

enum class DisplayBoard { kRenegade, kTelegard };

// One cell of a drawn display text.
struct DisplayCell {
  Cell cell;         // the PC character and attribute (bit 7: blink, or a bright background)
  bool mci = false;  // part of an MCI code, which the board replaces as it shows it
  bool operator==(const DisplayCell&) const = default;
};

class DisplayScreen {
 public:
  static constexpr int kColumns = Screen::kColumns;
  static constexpr int kRows = Screen::kRows;

  explicit DisplayScreen(int rows = kRows)
      : rows_(rows), cells_(static_cast<std::size_t>(rows * kColumns)) {}

  // 25 rows or more: the rows that scrolled off the top come first.
  int rows() const { return rows_; }
  // 1-based; a cell beyond the last row is a blank one.
  const DisplayCell& At(int column, int row) const {
    if (row < 1 || row > rows_ || column < 1 || column > kColumns) return kBlank;
    return cells_[static_cast<std::size_t>(row - 1) * kColumns +
                  static_cast<std::size_t>(column - 1)];
  }
  DisplayCell& Mutable(int column, int row) {
    return cells_[static_cast<std::size_t>(row - 1) * kColumns +
                  static_cast<std::size_t>(column - 1)];
  }
  // The characters of a row, as PC character bytes.
  std::string RowText(int row) const;

  bool operator==(const DisplayScreen&) const = default;

 private:
  static constexpr DisplayCell kBlank{};
  int rows_;
  std::vector<DisplayCell> cells_;
};

// The text drawn on an empty 80 x 25 screen (light grey on black), as the
// board would show it. A Ctrl-Z ends the text (what follows it, such as a
// SAUCE record, is not shown); a form feed clears the screen. At most
// `kMostRows` rows are kept, the last ones.
inline constexpr int kMostDisplayRows = 1000;
DisplayScreen DrawDisplayText(std::string_view text, DisplayBoard board,
                              const ColourScheme& scheme);
// The two ways DrawDisplayText draws, which give the same cells: a text
// without a byte the terminal acts on (ESC, form feed, CR, LF, backspace,
// tab) that fits the screen is drawn straight into the cells, most menu
// texts and area names among them (nullopt for any other text); every text
// can be drawn through libvterm.
std::optional<DisplayScreen> DrawPlainText(std::string_view text, DisplayBoard board,
                                           const ColourScheme& scheme);
DisplayScreen DrawThroughTerminal(std::string_view text, DisplayBoard board,
                                  const ColourScheme& scheme);

// Where two drawn screens first show different cells, apart from cells that
// are MCI codes on both sides: 1-based column and row.
struct CellPosition {
  int column = 0;
  int row = 0;
  bool operator==(const CellPosition&) const = default;
};
std::optional<CellPosition> FirstDifference(const DisplayScreen& before,
                                            const DisplayScreen& after);
// Where a display file's content, drawn as Renegade shows it, and its
// converted content, drawn as Telegard shows it, first differ.
std::optional<CellPosition> ConvertedLooksDifferent(std::string_view original,
                                                    const ColourScheme& scheme);
// Whether the cell at (column, row) counts as different, as FirstDifference judges.
bool CellsDiffer(const DisplayScreen& before, const DisplayScreen& after, int column, int row);

}  // namespace korva
