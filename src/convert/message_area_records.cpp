#include "convert/message_area_records.h"

#include "convert/configuration_copy.h"
#include "convert/message_conversion.h"
#include "displaycode/translate.h"

namespace korva {

namespace {

using namespace rows;
namespace tg_area = tg::message_area;
namespace rg_area = rg::message_area;

// Text fields copied from the Renegade record, each cut to its own field and
// then to the Telegard one.
constexpr CopyRow kTextCopies[] = {
    CutText(tg_area::kAccess, rg_area::kAccess),
    CutText(tg_area::kPostAccess, rg_area::kPostAccess),
    CutText(tg_area::kSysopAccess, rg_area::kSysopAccess),
    CutText(tg_area::kOrigin, rg_area::kOrigin),
};
static_assert(RowsFit(kTextCopies, RenegadeMessageAreaRecord::kSize, MessageAreaRecord::kSize));

// Colour numbers of the Renegade record, written as the scheme's attributes.
struct ColourCopy {
  Field telegard;
  Field renegade;
};
constexpr ColourCopy kColourCopies[] = {
    {tg_area::kTextColour, rg_area::kTextColour},
    {tg_area::kQuoteColour, rg_area::kQuoteColour},
    {tg_area::kTearColour, rg_area::kTextColour},
    {tg_area::kOriginColour, rg_area::kOriginColour},
};

// Each Renegade flag bit that is set adds the Telegard bits of its row.
struct FlagRow {
  Field renegade;
  int renegade_bit;
  std::uint16_t telegard_bits;
};
constexpr FlagRow kAreaFlagTable[] = {
    {rg_area::kAreaFlags, 1, 0x0001},   // bit 0
    {rg_area::kAreaFlags, 0, 0x0002},   // bit 1
    {rg_area::kAreaFlags, 4, 0x001C},   // bits 2, 3 and 4
    {rg_area::kAreaFlags2, 3, 0x0020},  // bit 5
    {rg_area::kAreaFlags, 3, 0x0100},   // bit 8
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
    if (area.BitAt(row.renegade.offset, row.renegade_bit)) flags |= row.telegard_bits;
  }
  return flags;
}

void BuildMessageAreaRecord(const Run& run, const RenegadeMessageAreaRecord& area,
                            MessageAreaRecord& record) {
  using namespace tg_area;

  record.SetText(kAreaName.offset, kAreaName.capacity(),
                 TranslateColourCodes(area.areaName(), run.colour_scheme));
  record.SetText(kMessagePath.offset, kMessagePath.capacity(), run.telegard.config().messagePath());
  record.SetText(kBaseFileName.offset, kBaseFileName.capacity(), area.baseFileName());
  record.SetText(kPassword.offset, kPassword.capacity(), "");
  ApplyCopyRows(kTextCopies, area, record);
  record.SetText(kNameAccess.offset, kNameAccess.capacity(), "%");
  record.SetU16(kMaxMessages.offset, area.U16(rg_area::kMaxMessages.offset));
  record.SetU16(kMaxDays.offset, 0xFFFF);
  record.SetU16(kAreaFlags.offset, MessageAreaFlags(area));
  for (const KindRow& row : kAreaKindTable) {
    if (area.areaKind() == row.renegade_kind) record.SetU8(kAreaKind.offset, row.telegard_kind);
  }
  record.SetU8(kAnonymous.offset,
               static_cast<std::uint8_t>(area.U8(rg_area::kAnonymous.offset) + 1));
  record.SetU8(kNetworkKind.offset, 1);
  for (const ColourCopy& copy : kColourCopies) {
    record.SetU8At(copy.telegard.offset, run.colour_scheme.colour(area.U8At(copy.renegade.offset)));
  }
  record.SetU8(kAka.offset, area.U8(rg_area::kAka.offset));
  record.SetU8(kNetmailKind.offset, area.Bit(rg_area::kAreaFlags2.offset, 1) ? 2 : 1);
  record.SetU32(kMessageLimit.offset, area.U16(rg_area::kMessageLimit.offset));
}

MessageAreaRecord BuildEmailAreaRecord(Run& run, char choice) {
  MessageAreaRecord record;  // all zero when MAREAS.DAT has no record 0
  if (auto installed = run.telegard.ReadMessageAreaRecord(0)) record = *installed;
  record.SetText(tg_area::kBaseFileName.offset, tg_area::kBaseFileName.capacity(), kEmailBaseName);
  const FormatKey& key = LookUpFormatKey(choice);
  record.SetU8(tg_area::kBaseFormat.offset, key.base_format);
  ConvertAreaMessages(run, key, kEmailBaseName, kEmailAreaKind);
  run.telegard.WriteMessageAreaRecord(0, record);
  return record;
}

}  // namespace korva
