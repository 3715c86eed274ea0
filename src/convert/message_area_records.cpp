#include "convert/message_area_records.h"

#include "convert/message_conversion.h"
#include "displaycode/translate.h"

namespace korva {

namespace {

// Text fields copied from the Renegade record, each cut to the Telegard width.
struct TextCopy {
  std::size_t telegard_offset;
  std::size_t telegard_capacity;
  std::size_t renegade_offset;
  std::size_t renegade_capacity;
};
constexpr TextCopy kTextCopies[] = {
    {100, 40, 91, 20},
    {141, 40, 112, 20},
    {182, 40, 154, 20},
    {274, 50, 203, 50},
};

// Colour numbers of the Renegade record, written as the scheme's attributes.
struct ColourCopy {
  std::size_t telegard_offset;
  std::size_t renegade_offset;
};
constexpr ColourCopy kColourCopies[] = {
    {325, 256},
    {326, 255},
    {327, 256},
    {328, 257},
};

// Each Renegade flag bit that is set adds the Telegard bits of its row.
struct FlagRow {
  std::size_t renegade_offset;
  int renegade_bit;
  std::uint16_t telegard_bits;
};
constexpr FlagRow kAreaFlagTable[] = {
    {199, 1, 0x0001},  // bit 0
    {199, 0, 0x0002},  // bit 1
    {199, 4, 0x001C},  // bits 2, 3 and 4
    {200, 3, 0x0020},  // bit 5
    {199, 3, 0x0100},  // bit 8
};

// Renegade's area kinds as Telegard's; a kind not listed writes nothing.
struct KindRow {
  std::uint16_t renegade_kind;
  std::uint8_t telegard_kind;
};
constexpr KindRow kAreaKindTable[] = {
    {0, 1},  // local
    {1, 3},  // echomail
    {2, 3},  // the third kind, kept like echomail
};

}  // namespace

std::uint16_t MessageAreaFlags(const RenegadeMessageAreaRecord& area) {
  std::uint16_t flags = 0;
  for (const FlagRow& row : kAreaFlagTable) {
    if (area.BitAt(row.renegade_offset, row.renegade_bit)) flags |= row.telegard_bits;
  }
  return flags;
}

void BuildMessageAreaRecord(const Run& run, const RenegadeMessageAreaRecord& area,
                            MessageAreaRecord& record) {
  using namespace message_area;

  record.SetText(kAreaName, 40, TranslateColourCodes(area.areaName(), run.colour_scheme));
  record.SetText(kMessagePath, 40, run.telegard.config().messagePath());
  record.SetText(kBaseFileName, 8, area.baseFileName());
  record.SetU8(91, 0);
  for (const TextCopy& copy : kTextCopies) {
    record.SetTextAt(copy.telegard_offset, copy.telegard_capacity,
                     area.Field(copy.renegade_offset, copy.renegade_capacity));
  }
  record.SetText(223, 40, "%");
  record.SetU16(264, area.U16(175));
  record.SetU16(266, 0xFFFF);
  record.SetU16(kAreaFlags, MessageAreaFlags(area));
  for (const KindRow& row : kAreaKindTable) {
    if (area.areaKind() == row.renegade_kind) record.SetU8(kAreaKind, row.telegard_kind);
  }
  record.SetU8(272, static_cast<std::uint8_t>(area.U8(177) + 1));
  record.SetU8(273, 1);
  for (const ColourCopy& copy : kColourCopies) {
    record.SetU8At(copy.telegard_offset, run.colour_scheme.colour(area.U8At(copy.renegade_offset)));
  }
  record.SetU8(329, area.U8(258));
  record.SetU8(330, area.Bit(200, 1) ? 2 : 1);
  record.SetU32(335, area.U16(259));
}

MessageAreaRecord BuildEmailAreaRecord(Run& run, char choice) {
  MessageAreaRecord record;  // all zero when MAREAS.DAT has no record 0
  if (auto installed = run.telegard.ReadMessageAreaRecord(0)) record = *installed;
  record.SetText(message_area::kBaseFileName, 8, kEmailBaseName);
  const FormatKey& key = LookUpFormatKey(choice);
  record.SetU8(message_area::kBaseFormat, key.base_format);
  ConvertAreaMessages(run, key, kEmailBaseName, kEmailAreaKind);
  run.telegard.WriteMessageAreaRecord(0, record);
  return record;
}

}  // namespace korva
