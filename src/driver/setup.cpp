#include "driver/setup.h"

#include "console/editline.h"
#include "console/pipe.h"
#include "platform/dirsearch.h"
#include "platform/environment.h"
#include "platform/record.h"
#include "platform/text.h"

namespace korva {

namespace {

constexpr std::string_view kPathCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890~!@#$%^&()-_{}.?*:\\";

std::string AskPath(Console& console, std::string_view prompt, const std::string& initial,
                    const std::optional<std::string>& answer) {
  WritePipe(console, prompt);
  if (answer) {
    // Answered on the command line: shown in the field's colour, not asked.
    WritePlain(console, UpperCase(*answer));
    return CapText(UpperCase(*answer));
  }
  EditLineField field;
  field.allowed = kPathCharacters;
  field.max_length = 60;
  field.column = console.screen().WhereX();
  field.row = console.screen().WhereY();
  field.field_attribute = 11;
  field.initial_attribute = 11;
  field.fill_char = ' ';
  field.masked = false;
  field.upper_case = true;
  return EditLine(console, initial, field);
}

void ChooseVersion(Run& run) {
  WritePipe(run.console,
            "|07Which version of Renegade are you running?  If you do not select the proper\r\n"
            "|07version number, the file area conversion may not work properly.  Warning:\r\n"
            "|07using this with versions later than the ones listed may result in the\r\n"
            "|07conversion not being made properly.\r\n\r\n"
            "|03(|111|03) Version 10-05 Exp or earlier (5-line descriptions)\r\n"
            "|03(|112|03) Version 10-31 Exp           (10-line descriptions)\r\n\r\n"
            "|12Selection? [10-05]: |15");
  char key = run.answers.extended_lines ? (*run.answers.extended_lines == 9 ? '2' : '1') : '\0';
  while (key != kEnter && key != '1' && key != '2') {
    key = UpperChar(run.console.ReadKey());
    if (key == '\0') run.console.ReadKey();  // a two-part key is ignored whole
  }
  if (key == '2') {
    WritePipe(run.console, "10-31\r\n");
    run.extended_lines_per_file = 9;
  } else {
    WritePipe(run.console, "10-05\r\n");
    run.extended_lines_per_file = 4;
  }
  WritePipe(run.console, "\r\n");
}

}  // namespace

std::string LocateInstallation(std::initializer_list<std::string_view> variables,
                               std::string_view marker_file) {
  for (std::string_view variable : variables) {
    std::string candidate = AddBackslash(EnvironmentVariable(variable));
    if (FileExists(candidate + std::string(marker_file))) return candidate;
  }
  return ProgramDirectory();
}

bool SetUpInstallations(Run& run) {
  Console& console = run.console;
  run.telegard_path = LocateInstallation({"TELEGARD", "TG", "BBS"}, "CONFIG.TG");
  run.renegade_path = LocateInstallation({"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT");

  run.renegade_path =
      AskPath(console, "|03Renegade path: |11", run.renegade_path, run.answers.renegade_path);
  WritePipe(console, "\r\n");
  run.telegard_path =
      AskPath(console, "|03Telegard path: |11", run.telegard_path, run.answers.telegard_path);
  WritePipe(console, "\r\n\r\n");
  ChooseVersion(run);

  run.renegade_path = AddBackslash(run.renegade_path);
  run.telegard_path = AddBackslash(run.telegard_path);
  if (!FileExists(run.renegade_path + "RENEGADE.DAT")) {
    WritePipe(console,
              "|12Aborted - " + run.renegade_path + "RENEGADE.DAT does not exist.\r\n\r\n");
    return false;
  }
  if (!FileExists(run.telegard_path + "CONFIG.TG")) {
    WritePipe(console, "|12Aborted - " + run.telegard_path + "CONFIG.TG does not exist.\r\n\r\n");
    return false;
  }

  // The Renegade installation is only ever read: a board on read-only media
  // converts as well as any other.
  run.renegade_config_file =
      File::OpenRead(run.renegade_path + "RENEGADE.DAT", RenegadeConfig::kSize);
  run.renegade_config_file.Seek(0);
  run.renegade_config_file.Read(run.renegade_config.data(), 1);

  File scheme = File::OpenRead(run.renegade_config.dataDir() + "SCHEME.DAT", ColourScheme::kSize);
  scheme.Seek(0);
  scheme.Read(run.colour_scheme.data(), 1);
  scheme.Close();
  return true;
}

}  // namespace korva
