#include "console/cp437.h"

#include <array>

namespace korva {

namespace {
// The PC character set (code page 437), glyph by glyph, as UTF-8.
constexpr std::array<const char8_t*, 256> kGlyphs{
    u8" ", u8"☺",  u8"☻", u8"♥", u8"♦", u8"♣", u8"♠", u8"•", u8"◘",  u8"○", u8"◙", u8"♂", u8"♀",
    u8"♪", u8"♫",  u8"☼", u8"►", u8"◄", u8"↕", u8"‼", u8"¶", u8"§",  u8"▬", u8"↨", u8"↑", u8"↓",
    u8"→", u8"←",  u8"∟", u8"↔", u8"▲", u8"▼", u8" ", u8"!", u8"\"", u8"#", u8"$", u8"%", u8"&",
    u8"'", u8"(",  u8")", u8"*", u8"+", u8",", u8"-", u8".", u8"/",  u8"0", u8"1", u8"2", u8"3",
    u8"4", u8"5",  u8"6", u8"7", u8"8", u8"9", u8":", u8";", u8"<",  u8"=", u8">", u8"?", u8"@",
    u8"A", u8"B",  u8"C", u8"D", u8"E", u8"F", u8"G", u8"H", u8"I",  u8"J", u8"K", u8"L", u8"M",
    u8"N", u8"O",  u8"P", u8"Q", u8"R", u8"S", u8"T", u8"U", u8"V",  u8"W", u8"X", u8"Y", u8"Z",
    u8"[", u8"\\", u8"]", u8"^", u8"_", u8"`", u8"a", u8"b", u8"c",  u8"d", u8"e", u8"f", u8"g",
    u8"h", u8"i",  u8"j", u8"k", u8"l", u8"m", u8"n", u8"o", u8"p",  u8"q", u8"r", u8"s", u8"t",
    u8"u", u8"v",  u8"w", u8"x", u8"y", u8"z", u8"{", u8"|", u8"}",  u8"~", u8"⌂", u8"Ç", u8"ü",
    u8"é", u8"â",  u8"ä", u8"à", u8"å", u8"ç", u8"ê", u8"ë", u8"è",  u8"ï", u8"î", u8"ì", u8"Ä",
    u8"Å", u8"É",  u8"æ", u8"Æ", u8"ô", u8"ö", u8"ò", u8"û", u8"ù",  u8"ÿ", u8"Ö", u8"Ü", u8"¢",
    u8"£", u8"¥",  u8"₧", u8"ƒ", u8"á", u8"í", u8"ó", u8"ú", u8"ñ",  u8"Ñ", u8"ª", u8"º", u8"¿",
    u8"⌐", u8"¬",  u8"½", u8"¼", u8"¡", u8"«", u8"»", u8"░", u8"▒",  u8"▓", u8"│", u8"┤", u8"╡",
    u8"╢", u8"╖",  u8"╕", u8"╣", u8"║", u8"╗", u8"╝", u8"╜", u8"╛",  u8"┐", u8"└", u8"┴", u8"┬",
    u8"├", u8"─",  u8"┼", u8"╞", u8"╟", u8"╚", u8"╔", u8"╩", u8"╦",  u8"╠", u8"═", u8"╬", u8"╧",
    u8"╨", u8"╤",  u8"╥", u8"╙", u8"╘", u8"╒", u8"╓", u8"╫", u8"╪",  u8"┘", u8"┌", u8"█", u8"▄",
    u8"▌", u8"▐",  u8"▀", u8"α", u8"ß", u8"Γ", u8"π", u8"Σ", u8"σ",  u8"µ", u8"τ", u8"Φ", u8"Θ",
    u8"Ω", u8"δ",  u8"∞", u8"φ", u8"ε", u8"∩", u8"≡", u8"±", u8"≥",  u8"≤", u8"⌠", u8"⌡", u8"÷",
    u8"≈", u8"°",  u8"∙", u8"·", u8"√", u8"ⁿ", u8"²", u8"■", u8" ",
};
// The same characters in ASCII: control glyphs, accented letters, box
// lines, blocks and Greek letters by their nearest plain character.
constexpr std::string_view kControlStandIns = " oovo**.ooomfdd*><|!PS_|^v><L-^v";
constexpr std::string_view kHighStandIns =
    "CueaaaaceeeiiiAA"  // 128
    "EaAooouuyOUcLYPf"  // 144
    "aiounNao?--%%!<>"  // 160
    ".:#|++++++|+++++"  // 176
    "++++-++++++++=++"  // 192
    "+++++++++++#_||"   // 208
    "-aBGpSsutFTOd8fe"  // 223: the upper half block, then Greek and the rest
    "n=+><||/~o..vn2#"  // 239
    " ";                // 255
// The lookups have no bounds check and rely on these sizes: codes 0 to 31 here, 128 to 255 below.
static_assert(kControlStandIns.size() == 32);
static_assert(kHighStandIns.size() == 128);
}  // namespace

char Cp437ToAscii(std::uint8_t ch) {
  if (ch < 32) return kControlStandIns[ch];
  // 127 lies between the two tables and is not printable ASCII, so it has its own case.
  if (ch == 127) return '^';
  if (ch < 127) return static_cast<char>(ch);
  return kHighStandIns[ch - 128];
}

std::string_view Cp437Glyph(std::uint8_t ch, bool utf8) {
  // Built on the first call and kept, since the view returned needs a character that outlives the
  // call; a view of a local one would dangle.
  static const auto kAscii = [] {
    std::array<char, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = Cp437ToAscii(static_cast<std::uint8_t>(c));
    return table;
  }();
  return utf8 ? Cp437ToUtf8(ch) : std::string_view(&kAscii[ch], 1);
}

std::string_view Cp437ToUtf8(std::uint8_t ch) {
  const char8_t* glyph = kGlyphs[ch];
  // The length is found by the glyph's terminating zero and is 1 to 3 bytes; code 0 maps to a
  // space, so its view is not empty.
  return std::string_view(reinterpret_cast<const char*>(glyph));
}

}  // namespace korva
