#include "convert/menus.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "console/pipe.h"
#include "convert/menu_commands.h"
#include "convert/stages.h"
#include "displaycode/translate.h"
#include "platform/host/dirsearch.h"
#include "platform/host/text.h"

namespace korva {

namespace {

// How a line of the menu file is taken into its field.
enum class Take {
  kText,        // kept as read, up to the field's width
  kTranslated,  // read up to the width, then its MCI and colour codes translated
  kNumber,      // a number; the field keeps its low 8 bits
  kColour,      // a colour number; the field keeps the scheme's attribute for it
  kFlags,       // header flag letters
};

// A line of the menu file and the field it goes into; a text is read up to
// the field's capacity.
struct MenuLine {
  Field field;
  Take take;
  std::size_t width() const;
};

// The flag letters' line is read up to a counted string's length.
constexpr std::size_t kFlagLineWidth = kMaxText;

std::size_t MenuLine::width() const {
  switch (take) {
    case Take::kText:
    case Take::kTranslated:
      return field.capacity();
    case Take::kFlags:
      return kFlagLineWidth;
    default:
      return 0;
  }
}

namespace header = tg::menu_header;
namespace command = tg::menu_command;

// The 15 header lines, in their order.
constexpr MenuLine kHeaderLines[] = {
    {header::kHeaderText1, Take::kTranslated}, {header::kHeaderText2, Take::kTranslated},
    {header::kHeaderText3, Take::kTranslated}, {header::kHeaderText4, Take::kText},
    {header::kHeaderText5, Take::kText},       {header::kHeaderText6, Take::kTranslated},
    {header::kHeaderText7, Take::kText},       {header::kHeaderText8, Take::kText},
    {header::kHeaderText9, Take::kText},       {header::kHeaderNumber1, Take::kNumber},
    {header::kHeaderNumber2, Take::kNumber},   {header::kHeaderColour1, Take::kColour},
    {header::kHeaderColour2, Take::kColour},   {header::kHeaderColour3, Take::kColour},
    {header::kHeaderFlags, Take::kFlags},
};

static_assert(std::size(kHeaderLines) == rg::menu::kHeaderLines);

// The first six lines of a command; the seventh holds its letter flag.
constexpr MenuLine kCommandLines[] = {
    {command::kCommandText1, Take::kTranslated}, {command::kCommandText2, Take::kTranslated},
    {command::kCommandText3, Take::kText},       {command::kCommandText4, Take::kText},
    {command::kCommandCode, Take::kText},        {command::kCommandOptions, Take::kTranslated},
};
static_assert(std::size(kCommandLines) + 1 == rg::menu::kCommandLines);

// Flag letters of the header's last line, each character on its own, upper
// case only; every other character has no effect.
struct FlagLetter {
  char letter;
  std::uint8_t flag;    // bit value in headerFlags
  bool clears_no_five;  // headerNoFive becomes 0
};
constexpr FlagLetter kHeaderFlagLetters[] = {
    {'C', 1, false},  {'D', 2, false},  {'F', 4, false}, {'N', 8, false},
    {'P', 16, false}, {'T', 32, false}, {'5', 0, true},
};

// The command's letter flag: the last of these letters on its line decides.
struct LetterFlag {
  char letter;
  std::uint8_t value;
};
constexpr LetterFlag kCommandLetterFlags[] = {
    {'H', 2},
    {'U', 1},
};

// Renegade's global-title command text; Telegard calls it TITLE.
constexpr std::string_view kGlobalTitle = "GTITLE";
constexpr std::string_view kTitle = "TITLE";

// The code a command with no Telegard counterpart is written with.
constexpr std::string_view kNoCounterpart = "  ";

constexpr const char* kMenuPattern = "*.MNU";
constexpr int kNameColumn = 7;
constexpr int kNameRow = 3;
constexpr std::int16_t kNameWidth = 12;

std::uint8_t ApplyFlagLetters(std::string_view line, std::uint8_t& no_five) {
  std::uint8_t flags = 0;
  no_five = 1;
  for (char c : line) {
    for (const FlagLetter& row : kHeaderFlagLetters) {
      if (row.letter != c) continue;
      flags = static_cast<std::uint8_t>(flags | row.flag);
      if (row.clears_no_five) no_five = 0;
    }
  }
  return flags;
}

std::uint8_t LetterFlagOf(std::string_view line) {
  std::uint8_t value = 0;
  for (char c : line) {
    for (const LetterFlag& row : kCommandLetterFlags) {
      if (row.letter == c) value = row.value;
    }
  }
  return value;
}

// Reads one line into its field. A translated text is stored as read first
// and then replaced by its translation, cut to the field's width, so bytes of
// the field behind a shorter translation keep what was read there.
// `original`, when given, gets a translated text as read, for the menu card.
template <std::size_t N>
void TakeLine(const Run& run, MenuReader& menu, const MenuLine& line, Record<N>& record,
              std::string* original = nullptr) {
  switch (line.take) {
    case Take::kText:
    case Take::kTranslated:
      record.SetTextAt(line.field.offset, line.width(), menu.ReadText(line.width()));
      if (line.take == Take::kTranslated) {
        if (original != nullptr) *original = record.TextAt(line.field.offset);
        record.SetTextAt(
            line.field.offset, line.width(),
            TranslateDisplayCodes(record.TextAt(line.field.offset), run.colour_scheme));
      }
      break;
    case Take::kNumber:
      record.SetU8At(line.field.offset, static_cast<std::uint8_t>(menu.ReadNumber()));
      break;
    case Take::kColour: {
      // A number beyond the scheme's 200 colours (200 to 255) names no entry:
      // the scheme gives light grey on black, the colour of plain text, so
      // the menu still converts and stays readable.
      auto number = static_cast<std::uint8_t>(menu.ReadNumber());
      record.SetU8At(line.field.offset, run.colour_scheme.colour(number));
      break;
    }
    case Take::kFlags: {
      std::uint8_t no_five = 1;
      record.SetU8At(line.field.offset, ApplyFlagLetters(menu.ReadText(line.width()), no_five));
      record.SetU8At(header::kHeaderNoFive.offset, no_five);  // header lines only
      break;
    }
  }
}

// The whole menu, read in one go; menus are a few kilobytes.
std::string MenuContent(const Run& run, const std::string& name, File& renegade_menu) {
  renegade_menu = File::OpenRead(run.host, run.renegade_config.menuPath() + name, 1);
  std::string content(static_cast<std::size_t>(renegade_menu.SizeInBytes()), '\0');
  content.resize(renegade_menu.ReadSome(content.data(), content.size()));
  return content;
}

void ConvertMenu(Run& run, const std::string& name) {
  File renegade_menu;
  std::string content = MenuContent(run, name, renegade_menu);
  File telegard_menu = File::Create(run.host, run.telegard.config().menuPath() + name, 1);
  telegard_menu.HoldWrites(true);  // the new menu goes out in one write
  MenuReader menu(std::move(content), name);
  MenuCard card{name, {}};
  ConvertMenuHeader(run, menu, telegard_menu, &card);
  std::vector<std::string> warnings = ConvertMenuCommands(run, menu, telegard_menu, &card);
  run.preview.menus.push_back(std::move(card));
  renegade_menu.Close();
  telegard_menu.Close();
  for (std::string& warning : warnings) run.report.Warn(name + ": " + std::move(warning));
}

}  // namespace

void ReadMenu(const Run& run, const std::string& name) {
  File renegade_menu;
  MenuReader menu(MenuContent(run, name, renegade_menu), name);
  renegade_menu.Close();
  auto take = [&](const MenuLine& line) {
    if (line.take == Take::kNumber || line.take == Take::kColour) {
      menu.ReadNumber();
    } else {
      menu.ReadText(line.width());
    }
  };
  for (const MenuLine& line : kHeaderLines) take(line);
  while (!menu.AtEnd()) {
    for (const MenuLine& line : kCommandLines) take(line);
    menu.ReadText(kFlagLineWidth);
  }
}

// A menu that ends before its fifteenth header line still converts: the
// missing lines read as empty texts and zero numbers, and the menu gets its
// header record and no commands.
void ConvertMenuHeader(const Run& run, MenuReader& menu, File& telegard_menu, MenuCard* card) {
  TelegardMenuHeader header;
  for (const MenuLine& line : kHeaderLines) {
    std::string original;
    TakeLine(run, menu, line, header, &original);
    if (card == nullptr || line.take != Take::kTranslated) continue;
    const bool prompt = line.field.offset == header::kHeaderText6.offset;
    const int title = static_cast<int>(&line - kHeaderLines) + 1;
    card->texts.push_back({prompt ? "prompt" : "title " + std::to_string(title), original,
                           header.TextAt(line.field.offset)});
  }
  telegard_menu.Write(header.data(), header.size());
}

namespace {

// A command as a warning names it: its number in the menu, then its keys,
// its description (the long one, else the short one) and its Renegade code,
// so that the sysop finds it in Telegard's menu editor.
std::string CommandNamed(int number, const TelegardMenuCommand& command,
                         const std::string& renegade) {
  std::string named = "command " + std::to_string(number) + " (";
  if (const std::string keys = command.commandText3(); !keys.empty()) {
    named += "key " + keys + ", ";
  }
  std::string description = StripColourCodes(command.commandText1());
  if (description.empty()) description = StripColourCodes(command.commandText2());
  if (!description.empty()) named += "\"" + description + "\", ";
  return named + renegade + ")";
}

}  // namespace

std::vector<std::string> ConvertMenuCommands(const Run& run, MenuReader& menu, File& telegard_menu,
                                             MenuCard* card) {
  std::vector<std::string> warnings;
  for (int number = 1; !menu.AtEnd(); ++number) {
    TelegardMenuCommand command;
    std::string long_description, short_description;
    for (const MenuLine& line : kCommandLines) {
      std::string original;
      TakeLine(run, menu, line, command, &original);
      if (line.field.offset == command::kCommandText1.offset) long_description = original;
      if (line.field.offset == command::kCommandText2.offset) short_description = original;
    }
    using namespace tg::menu_command;
    if (card != nullptr) {
      const std::string keys =
          "command " + std::to_string(number) + ", key " + command.commandText3() + ": ";
      card->texts.push_back({keys + "long description", long_description, command.commandText1()});
      card->texts.push_back(
          {keys + "short description", short_description, command.commandText2()});
    }
    if (command.commandText3() == kGlobalTitle) {
      command.SetText(kCommandText3.offset, kCommandText3.capacity(), kTitle);
    }
    std::string code = command.commandCode();
    std::string options = command.commandOptions();
    const std::string renegade_code = code, renegade_options = options;
    TranslateMenuCommand(code, options);
    if (code == kNoCounterpart && renegade_code != kNoCounterpart) {
      warnings.push_back(CommandNamed(number, command, renegade_code) +
                         " has no Telegard counterpart: its code was left blank; give it a "
                         "Telegard command in Telegard's menu editor");
    } else if (options.empty() && !renegade_options.empty()) {
      warnings.push_back(CommandNamed(number, command, renegade_code + " " + renegade_options) +
                         " has no Telegard counterpart: its option was left empty; set it in "
                         "Telegard's menu editor");
    }
    command.SetText(kCommandCode.offset, kCommandCode.capacity(), code);
    command.SetText(kCommandOptions.offset, kCommandOptions.capacity(), options);
    command.SetU8(kCommandLetterFlag.offset, LetterFlagOf(menu.ReadText(kFlagLineWidth)));
    telegard_menu.Write(command.data(), command.size());
  }
  return warnings;
}

MenuPlan PlanMenus(const std::vector<std::string>& found) {
  MenuPlan plan;
  std::map<std::string, std::string> first_by_upper_case;
  for (const std::string& name : found) {
    auto [first, added] = first_by_upper_case.emplace(UpperCase(name), name);
    if (added) {
      plan.converted.push_back(name);
    } else {
      plan.twins.push_back({name, first->second});
    }
  }
  return plan;
}

void ConvertMenus(Run& run) {
  ClearWindow(run.console);
  WritePipeAt(run.console, 1, 1, "|03Processing: |11Converting menu files (*.MNU)");
  WritePipeAt(run.console, 1, 3, "|07Menu |08[            ]");
  int converted = 0;
  const MenuPlan plan =
      PlanMenus(FindFiles(run.host, run.renegade_config.menuPath() + kMenuPattern));
  for (const std::string& name : plan.converted) {
    WritePipeAt(run.console, kNameColumn, kNameRow, "|15" + PadRight(name, ' ', kNameWidth));
    ConvertMenu(run, name);
    ++converted;
  }
  run.report.Say(std::to_string(converted) + " menus converted");
  for (const MenuPlan::Twin& twin : plan.twins) {
    run.report.Warn(twin.left + ": not converted, its name differs only in case from " +
                    twin.converted + ", converted into the same Telegard menu");
  }
}

}  // namespace korva
