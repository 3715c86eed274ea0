// The message area stage: MAREAS.DAT from MBASES.DAT, the e-mail area first,
// and each area's messages moved into a JAM or Squish base as the sysop
// chooses at the format prompt.
#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "convert/stages.h"

namespace korva {

void ConvertMessageAreas(Run& run) {
  Console& console = run.console;
  ShowMessageAreaScreen(console);
  // The last key pressed at the prompt; once it is one of the keys for all
  // remaining areas, no further prompt is shown.
  const FormatKey* choice = nullptr;

  File areas = File::OpenRead(run.renegade_config.dataDir() + "MBASES.DAT",
                              RenegadeMessageAreaRecord::kSize);
  std::int64_t count = areas.Size();
  run.telegard.OpenMessageAreas();

  ShowMessageAreaScreen(console);
  ShowEmailArea(console, count);
  choice = &LookUpFormatKey(ChooseBaseFormat(console));
  ShowMessageAreaScreen(console);
  ShowEmailArea(console, count);
  BuildEmailAreaRecord(run, choice->key);

  RenegadeMessageAreaRecord area;
  for (std::int64_t i = 0; i < count; ++i) {
    areas.ReadAt(i * static_cast<std::int64_t>(RenegadeMessageAreaRecord::kSize), area.data(),
                 RenegadeMessageAreaRecord::kSize);
    if (!choice->for_all_remaining) {
      ShowMessageArea(console, area, i, count);
      choice = &LookUpFormatKey(ChooseBaseFormat(console));
      ShowMessageAreaScreen(console);
    }
    ShowMessageArea(console, area, i, count);
    BuildMessageAreaRecord(run, area);
    MessageAreaRecord& record = run.telegard.message_area_record;
    record.SetU8(message_area::kBaseFormat, choice->base_format);
    ConvertAreaMessages(run, *choice, record.Text(message_area::kBaseFileName), area.areaKind());
    run.telegard.WriteMessageAreaRecord(static_cast<std::int32_t>(i + 1));
  }

  areas.Close();
  run.telegard.CloseMessageAreas();
}

}  // namespace korva
