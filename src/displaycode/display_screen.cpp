#include "displaycode/display_screen.h"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>

#include "displaycode/mci_table.h"
#include "displaycode/translate.h"

namespace korva {

namespace {

// PC colour number (0 to 7) to ANSI colour number, and back.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 8> kPcOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 VGA colours, PC colour order, for the nearest match of a colour
// given as RGB (a 256-colour or true-colour SGR).
constexpr std::array<std::array<int, 3>, 16> kVga = {{{0, 0, 0},
                                                      {0, 0, 170},
                                                      {0, 170, 0},
                                                      {0, 170, 170},
                                                      {170, 0, 0},
                                                      {170, 0, 170},
                                                      {170, 85, 0},
                                                      {170, 170, 170},
                                                      {85, 85, 85},
                                                      {85, 85, 255},
                                                      {85, 255, 85},
                                                      {85, 255, 255},
                                                      {255, 85, 85},
                                                      {255, 85, 255},
                                                      {255, 255, 85},
                                                      {255, 255, 255}}};

// Every PC character but the printable ASCII ones and the controls the
// terminal acts on goes to libvterm as a code point of the private use area,
// U+E000 plus the byte, which it draws one cell wide and hands back as it got it.
constexpr std::uint32_t kPrivateBase = 0xE000;

// The font marker that libvterm keeps per cell (SGR 11, alternative font 1)
// marks the cells of an MCI code; SGR 10 ends it.
constexpr unsigned kMciFont = 1;

constexpr char kEscape = 0x1b;
constexpr char kEndOfFile = 0x1a;  // Ctrl-Z: DOS's end of a text file, before a SAUCE record
constexpr char kFormFeed = 0x0c;

int PcColour(const VTermState* state, VTermColor colour, int default_colour) {
  if ((colour.type & VTERM_COLOR_DEFAULT_FG) != 0 && default_colour == 7) return 7;
  if ((colour.type & VTERM_COLOR_DEFAULT_BG) != 0 && default_colour == 0) return 0;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    const int idx = colour.indexed.idx;
    return idx < 8 ? kPcOfAnsi[static_cast<std::size_t>(idx)]
                   : 8 + kPcOfAnsi[static_cast<std::size_t>(idx - 8)];
  }
  vterm_state_convert_color_to_rgb(state, &colour);
  int best = 0;
  int best_distance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const auto& vga = kVga[static_cast<std::size_t>(i)];
    const int dr = vga[0] - colour.rgb.red, dg = vga[1] - colour.rgb.green,
              db = vga[2] - colour.rgb.blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < best_distance) best = i, best_distance = distance;
  }
  return best;
}

// A PC attribute from libvterm's colours and attributes: bold brightens the
// foreground, a bright background (SGR 100 to 107) or blink sets bit 7, as
// an ANSI-BBS terminal with bright backgrounds shows it; reverse swaps them.
std::uint8_t PcAttribute(const VTermState* state, VTermColor fg, VTermColor bg, bool bold,
                         bool blink, bool reverse) {
  int foreground = PcColour(state, fg, 7);
  int background = PcColour(state, bg, 0);
  if (bold && foreground < 8) foreground += 8;
  if (blink) background |= 8;
  if (reverse) std::swap(foreground, background);
  return static_cast<std::uint8_t>((foreground & 0x0f) | ((background & 0x07) << 4) |
                                   ((background & 0x08) != 0 ? 0x80 : 0));
}

DisplayCell CellOf(const VTermState* state, const VTermScreenCell& in) {
  DisplayCell out;
  const std::uint32_t ch = in.chars[0];
  if (ch == 0) {
    out.cell.ch = ' ';
  } else if (ch < 0x80) {
    out.cell.ch = static_cast<std::uint8_t>(ch);
  } else if (ch >= kPrivateBase && ch <= kPrivateBase + 0xff) {
    out.cell.ch = static_cast<std::uint8_t>(ch - kPrivateBase);
  } else {
    out.cell.ch = '?';
  }
  out.cell.attr = PcAttribute(state, in.fg, in.bg, in.attrs.bold != 0, in.attrs.blink != 0,
                              in.attrs.reverse != 0);
  out.mci = in.attrs.font == kMciFont;
  return out;
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsRenegadeCode(std::string_view code) {
  for (const MciCodePair& row : MciCodeTable) {
    if (row.renegade == code) return true;
  }
  return false;
}

bool IsTelegardCode(std::string_view code) {
  for (const MciCodePair& row : MciCodeTable) {
    if (row.telegard == code) return true;
  }
  return false;
}

using Row = std::array<DisplayCell, DisplayScreen::kColumns>;

// libvterm driven as an 80 x 25 ANSI-BBS terminal, keeping the rows that
// scroll off its top.
class Terminal {
 public:
  Terminal() : vt_(vterm_new(DisplayScreen::kRows, DisplayScreen::kColumns), vterm_free) {
    vterm_set_utf8(vt_.get(), 1);
    screen_ = vterm_obtain_screen(vt_.get());
    state_ = vterm_obtain_state(vt_.get());
    callbacks_.sb_pushline = &Terminal::PushLine;
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
    // Bold brightens colours 0 to 7, as on the PC.
    vterm_state_set_bold_highbright(state_, 1);
  }

  void Raw(std::string_view bytes) {
    if (!bytes.empty()) vterm_input_write(vt_.get(), bytes.data(), bytes.size());
  }

  // One PC character shown (or a control the terminal acts on).
  void Character(std::uint8_t b) {
    if ((b >= 0x20 && b < 0x7f) || b == '\r' || b == '\n' || b == '\b' || b == '\t') {
      const char c = static_cast<char>(b);
      Raw(std::string_view(&c, 1));
      return;
    }
    if (b == 0x07) return;  // the bell rings; nothing is shown
    const std::uint32_t cp = kPrivateBase + b;
    const char utf8[3] = {static_cast<char>(0xe0 | (cp >> 12)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3f)),
                          static_cast<char>(0x80 | (cp & 0x3f))};
    Raw(std::string_view(utf8, 3));
  }

  // The attribute that characters are written in now.
  std::uint8_t Attribute() const {
    VTermValue fg, bg, bold, blink, reverse;
    vterm_state_get_penattr(state_, VTERM_ATTR_FOREGROUND, &fg);
    vterm_state_get_penattr(state_, VTERM_ATTR_BACKGROUND, &bg);
    vterm_state_get_penattr(state_, VTERM_ATTR_BOLD, &bold);
    vterm_state_get_penattr(state_, VTERM_ATTR_BLINK, &blink);
    vterm_state_get_penattr(state_, VTERM_ATTR_REVERSE, &reverse);
    return PcAttribute(state_, fg.color, bg.color, bold.boolean != 0, blink.boolean != 0,
                       reverse.boolean != 0);
  }

  void SetAttribute(std::uint8_t attribute) {
    const int fg = attribute & 0x0f;
    const int bg = (attribute >> 4) & 0x07;
    std::string sgr = "\x1b[0;";
    sgr += std::to_string(fg < 8 ? 30 + kAnsiOfPc[static_cast<std::size_t>(fg)]
                                 : 90 + kAnsiOfPc[static_cast<std::size_t>(fg - 8)]);
    sgr += ';';
    sgr += std::to_string(40 + kAnsiOfPc[static_cast<std::size_t>(bg)]);
    if ((attribute & 0x80) != 0) sgr += ";5";
    sgr += 'm';
    Raw(sgr);
  }

  void Mci(std::string_view code) {
    Raw("\x1b[11m");
    for (char c : code) Character(static_cast<std::uint8_t>(c));
    Raw("\x1b[10m");
  }

  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }

  DisplayScreen Finish() const {
    const int rows = static_cast<int>(scrolled_.size()) + DisplayScreen::kRows;
    DisplayScreen out(rows);
    int row = 1;
    for (const Row& kept : scrolled_) {
      for (int column = 1; column <= DisplayScreen::kColumns; ++column) {
        out.Mutable(column, row) = kept[static_cast<std::size_t>(column - 1)];
      }
      ++row;
    }
    for (int r = 0; r < DisplayScreen::kRows; ++r, ++row) {
      for (int c = 0; c < DisplayScreen::kColumns; ++c) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        out.Mutable(c + 1, row) = CellOf(state_, cell);
      }
    }
    return out;
  }

 private:
  static int PushLine(int cols, const VTermScreenCell* cells, void* user) {
    auto* self = static_cast<Terminal*>(user);
    Row row{};
    for (int c = 0; c < cols && c < DisplayScreen::kColumns; ++c) {
      row[static_cast<std::size_t>(c)] = CellOf(self->state_, cells[c]);
    }
    self->scrolled_.push_back(row);
    if (self->scrolled_.size() > kMostDisplayRows - DisplayScreen::kRows) {
      self->scrolled_.pop_front();
    }
    return 1;
  }

  std::unique_ptr<VTerm, void (*)(VTerm*)> vt_;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  std::deque<Row> scrolled_;
};

// An escape sequence from `at` (an ESC): a control sequence (ESC "[",
// parameter and intermediate bytes, a final byte) or ESC, intermediate
// bytes and a final byte. `length` is what it takes of the text; `whole`
// is false for an ESC that starts no complete sequence (the text ends, or a
// byte that cannot stand there comes first), which is dropped so that
// libvterm is never left inside a sequence that the text goes on to fill.
struct Escape {
  std::size_t length = 1;
  bool whole = false;
};

Escape EscapeAt(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  const bool control = end < text.size() && text[end] == '[';
  if (control) {
    ++end;
    while (end < text.size() && text[end] >= 0x30 && text[end] <= 0x3f) ++end;  // parameters
  }
  while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2f) ++end;  // intermediates
  const char lowest = control ? 0x40 : 0x30;
  if (end < text.size() && text[end] >= lowest && text[end] <= 0x7e) {
    return {end + 1 - at, true};
  }
  return {control ? end - at : 1, false};
}

// ANSI-BBS terminals know neither the string sequences (DCS, OSC, PM, APC
// and SOS, which would swallow the text after them) nor REP (ESC [ n b),
// which libvterm 0.1.4 repeats without end when no character came before it,
// nor an ESC with intermediate bytes (character set designations): libvterm
// reads ESC & [ as the start of a control sequence, so the text after it
// could make a REP of it. Nor a control sequence of more arguments than
// libvterm 0.1.4 keeps room for (16; its parser writes past them, and
// crashes), counting both separators, ";" and the sub-parameters' ":".
constexpr std::size_t kMostArguments = 16;

bool Unsupported(std::string_view sequence) {
  if (sequence.size() == 2)
    return std::string_view("P]^_X").find(sequence[1]) != std::string_view::npos;
  if (sequence[1] != '[') return true;
  const auto separators = static_cast<std::size_t>(
      std::count_if(sequence.begin(), sequence.end(), [](char c) { return c == ';' || c == ':'; }));
  if (separators >= kMostArguments) return true;
  return sequence.back() == 'b';
}

// The pipe codes of korvamci's writer: "|" with a digit 0-2 and a digit 0-9.
// 0-15 set the foreground and clear blink, 16-23 the background, 24-29 are
// taken and do nothing.
template <typename Pen>
bool PipeCode(std::string_view text, std::size_t at, Pen& pen) {
  if (text[at] != '|' || at + 2 >= text.size() || text[at + 1] < '0' || text[at + 1] > '2' ||
      !IsDigit(text[at + 2])) {
    return false;
  }
  const int v = (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
  const std::uint8_t attribute = pen.Attribute();
  if (v <= 15) {
    pen.SetAttribute(static_cast<std::uint8_t>((attribute & 0x70) | v));
  } else if (v <= 23) {
    pen.SetAttribute(static_cast<std::uint8_t>((attribute & 0x8f) | ((v - 16) << 4)));
  }
  return true;
}

// The length of the board's own code at `at`, drawn with `pen` (the terminal,
// or the cells themselves), or 0 for a character that starts none.
template <typename Pen>
std::size_t BoardCode(std::string_view text, std::size_t at, DisplayBoard board,
                      const ColourScheme& scheme, Pen& pen) {
  if (PipeCode(text, at, pen)) return 3;
  const char c = text[at];
  if (board == DisplayBoard::kRenegade) {
    if (c == '^' && at + 1 < text.size() && IsDigit(text[at + 1])) {
      pen.SetAttribute(scheme.colour(text[at + 1] - '0'));
      return 2;
    }
    if (c == '%' && at + 2 < text.size() && IsRenegadeCode(text.substr(at + 1, 2))) {
      // A "#nn" suffix (a field width) belongs to the code; it is not drawn,
      // so that the code takes as many cells as Telegard's "~ELnn~XX" does.
      pen.Mci(text.substr(at, 3));
      return at + 5 < text.size() && text[at + 3] == '#' ? 6 : 3;
    }
    return 0;
  }
  if (c == '`' && at + 2 < text.size() && IsHex(text[at + 1]) && IsHex(text[at + 2])) {
    pen.SetAttribute(
        static_cast<std::uint8_t>(HexValue(text[at + 1]) * 16 + HexValue(text[at + 2])));
    return 3;
  }
  if (c == '~' && at + 2 < text.size()) {
    const std::string_view code = text.substr(at + 1, 2);
    if (code == "EL" && at + 4 < text.size() && IsDigit(text[at + 3]) && IsDigit(text[at + 4])) {
      // A field width, "~EL" and two digits, for the code after it: drawn
      // as that code alone, as Renegade's "%XX#nn" is.
      if (at + 7 < text.size() && text[at + 5] == '~' && IsTelegardCode(text.substr(at + 6, 2))) {
        pen.Mci(text.substr(at + 5, 3));
        return 8;
      }
      pen.Mci(text.substr(at, 3));
      return 5;
    }
    if (IsTelegardCode(code)) {
      pen.Mci(text.substr(at, 3));
      return 3;
    }
  }
  return 0;
}

// The bytes the terminal acts on rather than shows (DrawDisplayText reads
// Ctrl-Z itself, and the bell shows nothing on either path).
constexpr std::string_view kTerminalControls = "\x1b\x0c\r\n\b\t";

// The pen of a text that needs no terminal: one line of characters and the
// boards' own codes, no control byte, drawn straight into the cells as the
// terminal draws them (from the top left, wrapping at column 80, in light
// grey on black until a code says otherwise). A text that runs past the
// screen's last cell, which the terminal would scroll, overflows.
class CellPen {
 public:
  std::uint8_t Attribute() const { return attribute_; }
  void SetAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  void Mci(std::string_view code) {
    mci_ = true;
    for (char c : code) Character(static_cast<std::uint8_t>(c));
    mci_ = false;
  }
  void Character(std::uint8_t b) {
    if (b == 0x07) return;  // the bell rings; nothing is shown
    if (next_ >= kCells) {
      overflowed_ = true;
      return;
    }
    screen_.Mutable(next_ % DisplayScreen::kColumns + 1, next_ / DisplayScreen::kColumns + 1) =
        DisplayCell{Cell{b, attribute_}, mci_};
    ++next_;
  }
  bool overflowed() const { return overflowed_; }
  DisplayScreen Finish() { return std::move(screen_); }

 private:
  static constexpr int kCells = DisplayScreen::kColumns * DisplayScreen::kRows;
  DisplayScreen screen_;
  std::uint8_t attribute_ = 0x07;
  bool mci_ = false;
  int next_ = 0;
  bool overflowed_ = false;
};

}  // namespace

std::string DisplayScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= kColumns; ++column)
    text += static_cast<char>(At(column, row).cell.ch);
  return text;
}

std::optional<DisplayScreen> DrawPlainText(std::string_view text, DisplayBoard board,
                                           const ColourScheme& scheme) {
  text = text.substr(0, text.find(kEndOfFile));
  if (text.find_first_of(kTerminalControls) != std::string_view::npos) return std::nullopt;
  CellPen pen;
  for (std::size_t at = 0; at < text.size() && !pen.overflowed();) {
    if (const std::size_t length = BoardCode(text, at, board, scheme, pen); length > 0) {
      at += length;
    } else {
      pen.Character(static_cast<std::uint8_t>(text[at++]));
    }
  }
  if (pen.overflowed()) return std::nullopt;
  return pen.Finish();
}

DisplayScreen DrawDisplayText(std::string_view text, DisplayBoard board,
                              const ColourScheme& scheme) {
  if (std::optional<DisplayScreen> plain = DrawPlainText(text, board, scheme)) {
    return std::move(*plain);
  }
  return DrawThroughTerminal(text, board, scheme);
}

DisplayScreen DrawThroughTerminal(std::string_view text, DisplayBoard board,
                                  const ColourScheme& scheme) {
  // The text ends at a Ctrl-Z, which no code takes as one of its
  // characters (a "#nn" suffix would).
  text = text.substr(0, text.find(kEndOfFile));
  Terminal terminal;
  VTermPos saved{0, 0};
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == kEscape) {
      const Escape escape = EscapeAt(text, at);
      const std::string_view sequence = text.substr(at, escape.length);
      at += escape.length;
      // ANSI.SYS's save and restore (ESC [s, ESC [u) and its clear, which
      // also homes the cursor; the rest is libvterm's.
      if (!escape.whole || Unsupported(sequence)) {
        continue;
      } else if (sequence == "\x1b[s") {
        saved = terminal.Cursor();
      } else if (sequence == "\x1b[u") {
        terminal.Raw("\x1b[" + std::to_string(saved.row + 1) + ";" + std::to_string(saved.col + 1) +
                     "H");
      } else {
        terminal.Raw(sequence);
        if (sequence == "\x1b[2J") terminal.Raw("\x1b[H");
      }
      continue;
    }
    if (c == kFormFeed) {
      terminal.Raw("\x1b[2J\x1b[H");
      ++at;
      continue;
    }
    if (const std::size_t length = BoardCode(text, at, board, scheme, terminal); length > 0) {
      at += length;
      continue;
    }
    terminal.Character(static_cast<std::uint8_t>(c));
    ++at;
  }
  return terminal.Finish();
}

bool CellsDiffer(const DisplayScreen& before, const DisplayScreen& after, int column, int row) {
  const DisplayCell& a = before.At(column, row);
  const DisplayCell& b = after.At(column, row);
  if (a.mci && b.mci) return false;
  return a != b;
}

std::optional<CellPosition> FirstDifference(const DisplayScreen& before,
                                            const DisplayScreen& after) {
  if (before == after) return std::nullopt;
  const int rows = std::max(before.rows(), after.rows());
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= DisplayScreen::kColumns; ++column) {
      if (CellsDiffer(before, after, column, row)) return CellPosition{column, row};
    }
  }
  return std::nullopt;
}

std::optional<CellPosition> ConvertedLooksDifferent(std::string_view original,
                                                    const ColourScheme& scheme) {
  return FirstDifference(
      DrawDisplayText(original, DisplayBoard::kRenegade, scheme),
      DrawDisplayText(TranslateDisplayBuffer(original, scheme), DisplayBoard::kTelegard, scheme));
}

}  // namespace korva
