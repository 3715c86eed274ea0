// Menus: a Renegade menu is a text file of one value per line; a Telegard
// menu, of the same file name, is a 575-byte header record followed directly
// by one 234-byte record per command, in the order of the Renegade file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/menu_reader.h"
#include "convert/run.h"
#include "platform/file.h"
#include "platform/record.h"

namespace korva {

class TelegardMenuHeader : public Record<575> {
 public:
  static constexpr std::size_t kHeaderText1 = 0, kHeaderText2 = 101, kHeaderText3 = 202,
                               kHeaderText4 = 303, kHeaderText5 = 316, kHeaderText6 = 329,
                               kHeaderText7 = 450, kHeaderText8 = 491, kHeaderText9 = 507;
  static constexpr std::size_t kHeaderNumber1 = 516, kHeaderNumber2 = 517;
  static constexpr std::size_t kHeaderColour1 = 518, kHeaderColour2 = 519, kHeaderColour3 = 520;
  static constexpr std::size_t kHeaderFlags = 524, kHeaderNoFive = 525;

  std::string headerText1() const { return Text(kHeaderText1); }
  std::string headerText2() const { return Text(kHeaderText2); }
  std::string headerText3() const { return Text(kHeaderText3); }
  std::string headerText4() const { return Text(kHeaderText4); }
  std::string headerText5() const { return Text(kHeaderText5); }
  std::string headerText6() const { return Text(kHeaderText6); }
  std::string headerText7() const { return Text(kHeaderText7); }
  std::string headerText8() const { return Text(kHeaderText8); }
  std::string headerText9() const { return Text(kHeaderText9); }
  std::uint8_t headerNumber1() const { return U8(kHeaderNumber1); }
  std::uint8_t headerNumber2() const { return U8(kHeaderNumber2); }
  std::uint8_t headerColour1() const { return U8(kHeaderColour1); }
  std::uint8_t headerColour2() const { return U8(kHeaderColour2); }
  std::uint8_t headerColour3() const { return U8(kHeaderColour3); }
  std::uint8_t headerFlags() const { return U8(kHeaderFlags); }
  std::uint8_t headerNoFive() const { return U8(kHeaderNoFive); }
};

class TelegardMenuCommand : public Record<234> {
 public:
  static constexpr std::size_t kCommandText1 = 0, kCommandText2 = 71, kCommandText3 = 123,
                               kCommandText4 = 138, kCommandCode = 179, kCommandOptions = 182;
  static constexpr std::size_t kCommandLetterFlag = 233;

  std::string commandText1() const { return Text(kCommandText1); }
  std::string commandText2() const { return Text(kCommandText2); }
  std::string commandText3() const { return Text(kCommandText3); }
  std::string commandText4() const { return Text(kCommandText4); }
  std::string commandCode() const { return Text(kCommandCode); }
  std::string commandOptions() const { return Text(kCommandOptions); }
  std::uint8_t commandLetterFlag() const { return U8(kCommandLetterFlag); }
};

// Reads the Renegade menu `name` as the conversion does and writes nothing: a
// number line that holds no number raises the run-time error (106) that the
// conversion would stop with.
void ReadMenu(const Run& run, const std::string& name);

// Reads the 15 header lines and writes the header record.
void ConvertMenuHeader(const Run& run, MenuReader& menu, File& telegard_menu);
// Reads groups of seven lines until the end of the menu and writes one
// command record for each; any line after the last whole command, even an
// empty one, starts one more. Returns a warning for each command Telegard has
// no counterpart for (a code written as two blanks, an "OP" option written
// empty).
std::vector<std::string> ConvertMenuCommands(const Run& run, MenuReader& menu, File& telegard_menu);

// The menus the stage converts, from the names the directory search found
// (in its order): Telegard's menu directory is searched ignoring case, so
// two names that differ only in case (MAIN.MNU and main.mnu) would write
// one Telegard menu. The first of them found is converted; each later one is
// a twin left as it is, with the name converted in its place.
struct MenuPlan {
  struct Twin {
    std::string left;
    std::string converted;
  };
  std::vector<std::string> converted;
  std::vector<Twin> twins;
};
MenuPlan PlanMenus(const std::vector<std::string>& found);

}  // namespace korva
