// Menus: a Renegade menu is a text file of one value per line; a Telegard
// menu, of the same file name, is a 575-byte header record followed directly
// by one 234-byte record per command, in the order of the Renegade file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/run.h"
#include "platform/host/file.h"
#include "renegade/menu_reader.h"
#include "telegard/menu.h"

namespace korva {

// Reads the Renegade menu `name` as the conversion does and writes nothing: a
// number line that holds no number raises the run-time error (106) that the
// conversion would stop with.
void ReadMenu(const Run& run, const std::string& name);

// Reads the 15 header lines and writes the header record.
// `card`, when given, gets the translated texts as read and as written.
void ConvertMenuHeader(const Run& run, MenuReader& menu, File& telegard_menu,
                       MenuCard* card = nullptr);
// Reads groups of seven lines until the end of the menu and writes one
// command record for each; any line after the last whole command, even an
// empty one, starts one more. Returns a warning for each command Telegard has
// no counterpart for (a code written as two blanks, an "OP" option written
// empty).
std::vector<std::string> ConvertMenuCommands(const Run& run, MenuReader& menu, File& telegard_menu,
                                             MenuCard* card = nullptr);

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
