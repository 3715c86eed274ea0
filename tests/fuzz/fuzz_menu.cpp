// A Renegade menu file of arbitrary bytes, read line by line and converted by
// the menu stage into a Telegard menu.
//
// Input: the whole menu file.
//
// The menu either converts, into a header record and one command record for
// every seven lines after the header, or stops with the run-time error 106
// (a number line that holds no number) with the Telegard menu holding whole
// records only. Any other failure, or other records, is a fault.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/menus.h"
#include "convert/stages.h"
#include "displaycode/translate.h"
#include "fuzz_support.h"
#include "platform/host/error.h"
#include "renegade/menu_reader.h"

namespace {

using korva::fuzz::Check;

// The lines of a menu file as Renegade reads them: the file ends at its first
// character 26; CR LF, a lone CR and a lone LF each end a line.
std::vector<std::string> Lines(std::string content) {
  content = content.substr(0, content.find('\x1a'));
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    char c = content[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A number line: blanks, an optional sign and digits (what follows them is
// ignored); an empty line is 0. Nothing when the line holds no number. The
// value is kept to its low 8 bits.
std::optional<std::uint8_t> NumberLine(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  bool negative = line[at] == '-';
  if (line[at] == '-' || line[at] == '+') ++at;
  if (at >= line.size() || line[at] < '0' || line[at] > '9') return std::nullopt;
  unsigned value = 0;
  for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
    value = (value * 10u + static_cast<unsigned>(line[at] - '0')) & 0xFFu;
  }
  return static_cast<std::uint8_t>(negative ? (0u - value) & 0xFFu : value);
}

// The board, with a colour scheme whose entry v holds v XOR 5Ah.
korva::fuzz::ScratchBoard& Board() {
  static korva::fuzz::ScratchBoard board;
  static const bool scheme_set = [] {
    for (int v = 0; v < korva::ColourScheme::kColourCount; ++v) {
      board.run.colour_scheme.SetU8At(
          korva::ColourScheme::kColoursOffset + static_cast<std::size_t>(v),
          static_cast<std::uint8_t>(v ^ 0x5A));
    }
    return true;
  }();
  (void)scheme_set;
  return board;
}

std::string Line(const std::vector<std::string>& lines, std::size_t index, std::size_t width) {
  return index < lines.size() ? lines[index].substr(0, width) : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  const std::string content(reinterpret_cast<const char*>(data), size);
  fuzz::ScratchBoard& board = Board();
  const std::string renegade_menu = board.Host("RG/MENUS/FUZZ.MNU");
  const std::string telegard_menu = board.Host("TG/MENUS/FUZZ.MNU");
  fuzz::WriteHostFile(renegade_menu, content);

  const std::vector<std::string> lines = Lines(content);
  bool numbers_valid = true;
  for (std::size_t k = 9; k < 14; ++k) {
    numbers_valid = numbers_valid && NumberLine(Line(lines, k, std::string::npos)).has_value();
  }

  int error = 0;
  try {
    ConvertMenus(board.run);
  } catch (const RuntimeError& e) {
    error = e.code();
  }
  board.run.report.stages.clear();
  const std::string written = fuzz::ReadHostFile(telegard_menu);

  if (!numbers_valid) {
    Check(error == 106, "a number line without a number stops the run with error 106");
    Check(written.empty(), "the menu stops before its header record is written");
    return 0;
  }
  Check(error == 0, "a menu whose number lines hold numbers converts");
  const std::size_t commands = lines.size() > 15 ? (lines.size() - 15 + 6) / 7 : 0;
  Check(written.size() == TelegardMenuHeader::kSize + commands * TelegardMenuCommand::kSize,
        "a header record and one command record per seven lines after the header");

  TelegardMenuHeader header;
  header.CopyBytes(0, reinterpret_cast<const std::uint8_t*>(written.data()), header.size());
  Check(header.headerText1() ==
            CapText(TranslateDisplayCodes(Line(lines, 0, 100), board.run.colour_scheme))
                .substr(0, 100),
        "line 1 translated and cut to 100");
  Check(header.headerText4() == Line(lines, 3, 12), "line 4 as read, cut to 12");
  Check(header.headerText9() == Line(lines, 8, 8), "line 9 as read, cut to 8");
  Check(header.headerNumber1() == *NumberLine(Line(lines, 9, std::string::npos)),
        "line 10's number, its low 8 bits");
  Check(header.headerColour3() ==
            board.run.colour_scheme.colour(*NumberLine(Line(lines, 13, std::string::npos))),
        "line 14's colour from the scheme");
  for (std::size_t c = 0; c < commands; ++c) {
    TelegardMenuCommand command;
    command.CopyBytes(
        0,
        reinterpret_cast<const std::uint8_t*>(written.data() + TelegardMenuHeader::kSize +
                                              c * TelegardMenuCommand::kSize),
        command.size());
    const std::size_t first = 15 + 7 * c;
    Check(command.commandText4() == Line(lines, first + 3, 40),
          "command line 4 as read, cut to 40");
    const std::string flags = Line(lines, first + 6, 255);
    std::uint8_t letter = 0;
    for (char ch : flags) letter = ch == 'H' ? 2 : ch == 'U' ? 1 : letter;
    Check(command.commandLetterFlag() == letter, "the last H or U of line 7 decides");
  }
  return 0;
}
