/*
 * Rewrites a menu command's strings in place by a first-match walk of the header's tables,
 * changing either the code or the option text, not both.
 */
#include "convert/menu_commands.h"

#include "telegard/menu.h"

namespace korva {

namespace {

constexpr std::size_t kCodeWidth = tg::menu_command::kCommandCode.capacity();
constexpr std::size_t kOptionsWidth = tg::menu_command::kCommandOptions.capacity();

std::string Cut(std::string_view text, std::size_t width) {
  return std::string(text.substr(0, width));
}

void TranslateOpOptions(std::string& options) {
  for (const OpOptionRow& row : OpOptionTable) {
    if (row.renegade == options) {
      options = Cut(row.telegard, kOptionsWidth);
      // Leaving here matters: "10" has just become "1", which a later row would turn into "3".
      return;
    }
  }
}

}  // namespace

void TranslateMenuCommand(std::string& code, std::string& options) {
  for (const MenuCommandRow& row : MenuCommandTable) {
    if (row.renegade != code) continue;
    if (row.translates_options) {
      TranslateOpOptions(options);
    } else {
      code = Cut(row.telegard, kCodeWidth);
    }
    return;
  }
}

}  // namespace korva
