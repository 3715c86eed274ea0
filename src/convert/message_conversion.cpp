#include "convert/message_conversion.h"

#include <stdexcept>

#include "console/pipe.h"
#include "platform/text.h"

namespace korva {

namespace {

// The condition of a row of an attribute table.
enum class When : std::uint8_t {
  kStatus,        // the messageStatus bit is set
  kNetAttribute,  // a netmail message whose netAttributes bit is set
  kAreaKind,      // a public area (not the e-mail area) of this Renegade kind
};

struct AttributeRow {
  When when;
  unsigned bit_or_kind;
  std::uint32_t value;
};

// JAM attribute bits of the published format.
constexpr AttributeRow kJamAttributeTable[] = {
    {When::kStatus, message_status::kNetmail, 0x02000000},  // MSG_TYPENET
    {When::kNetAttribute, 8, 0x00000001},                   // MSG_LOCAL
    {When::kNetAttribute, 5, 0x00000002},                   // MSG_INTRANSIT
    {When::kNetAttribute, 0, 0x00000004},                   // MSG_PRIVATE
    {When::kNetAttribute, 7, 0x00000020},                   // MSG_KILLSENT
    {When::kNetAttribute, 9, 0x00000080},                   // MSG_HOLD
    {When::kNetAttribute, 1, 0x00000100},                   // MSG_CRASH
    {When::kNetAttribute, 11, 0x00001000},                  // MSG_FILEREQUEST
    {When::kNetAttribute, 4, 0x00002000},                   // MSG_FILEATTACH
    {When::kNetAttribute, 6, 0x00040000},                   // MSG_ORPHAN
    {When::kStatus, message_status::kDeleted, 0x80000000},  // MSG_DELETED
    {When::kStatus, message_status::kPrivate, 0x00000004},  // MSG_PRIVATE
    {When::kStatus, message_status::kSent, 0x00000010},     // MSG_SENT
    {When::kAreaKind, 0, 0x00800000},                       // MSG_TYPELOCAL
    {When::kAreaKind, 1, 0x01000000},                       // MSG_TYPEECHO
};

// Squish attr bits of the published message header. Squish bases get no
// area type bits, and deleted messages are not written at all.
constexpr AttributeRow kSquishAttributeTable[] = {
    {When::kNetAttribute, 8, 0x0100},                   // MSGLOCAL
    {When::kNetAttribute, 5, 0x0020},                   // MSGFWD
    {When::kNetAttribute, 0, 0x0001},                   // MSGPRIVATE
    {When::kNetAttribute, 7, 0x0080},                   // MSGKILL
    {When::kNetAttribute, 9, 0x0200},                   // MSGHOLD
    {When::kNetAttribute, 1, 0x0002},                   // MSGCRASH
    {When::kNetAttribute, 11, 0x0800},                  // MSGFRQ
    {When::kNetAttribute, 4, 0x0010},                   // MSGFILE
    {When::kNetAttribute, 6, 0x0040},                   // MSGORPHAN
    {When::kStatus, message_status::kPrivate, 0x0001},  // MSGPRIVATE
    {When::kStatus, message_status::kSent, 0x0008},     // MSGSENT
};

std::uint32_t MapAttributes(std::span<const AttributeRow> table,
                            const RenegadeMessageHeader& header, bool typed_area,
                            std::uint16_t area_kind) {
  bool netmail = header.Has(message_status::kNetmail);
  std::uint32_t attributes = 0;
  for (const AttributeRow& row : table) {
    bool applies = false;
    switch (row.when) {
      case When::kStatus:
        applies = header.Has(static_cast<std::uint8_t>(row.bit_or_kind));
        break;
      case When::kNetAttribute:
        applies = netmail && ((header.netAttributes() >> row.bit_or_kind) & 1) != 0;
        break;
      case When::kAreaKind:
        applies = typed_area && area_kind == row.bit_or_kind;
        break;
    }
    if (applies) attributes |= row.value;
  }
  return attributes;
}

std::string Number(std::int64_t n) {
  return NumberToText(static_cast<std::int32_t>(n));
}

// The lines of the format prompt, rows 7 to 17 of the window.
struct PromptLine {
  int row;
  std::string_view text;
};
constexpr PromptLine kPromptLines[] = {
    {7, "|07Please choose a message base format to convert this area to.  JAM is supported"},
    {8, "|07by GEcho, among other echomail tossers, and Squish is supported by Squish"},
    {9, "|07(free), among others.  Several readers and other utility programs support both"},
    {10, "|07formats.  If you choose not to convert the area, the area setup will still be"},
    {11, "|07converted, but all the messages in that area will be lost."},
    {13, "|03(J)AM                                (1) Convert ALL remaining areas to JAM"},
    {14, "|03(S)quish                             (2) Convert ALL remaining areas to Squish"},
    {15, "|03(D)on't convert this area            (3) Don't convert any of remaining areas"},
    {17, "|07Choose: |15"},
};

void ShowAreaLines(Console& console, std::string_view name, std::string_view number,
                   std::int64_t count, std::string_view base_name) {
  WritePipeAt(console, 12, 3, "|15" + PadRight(name, ' ', 40));
  WritePipeAt(console, 12, 4, "|15" + PadLeft(number, ' ', 5));
  WritePipeAt(console, 18, 4, "|15" + PadRight(Number(count), ' ', 5));
  WritePipeAt(console, 38, 4, "|15" + PadRight(base_name, ' ', 8));
}

}  // namespace

const FormatKey* FindFormatKey(char key) {
  for (const FormatKey& row : kFormatKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

const FormatKey& LookUpFormatKey(char key) {
  const FormatKey* row = FindFormatKey(key);
  if (row == nullptr) throw std::logic_error("not a key of the format prompt");
  return *row;
}

std::string AddressText(const FidoAddress& address) {
  return NumberToText(address.zone) + ":" + NumberToText(address.net) + "/" +
         NumberToText(address.node) + "." + NumberToText(address.point);
}

std::uint32_t JamAttributes(const RenegadeMessageHeader& header, std::string_view base_name,
                            std::uint16_t area_kind) {
  return MapAttributes(kJamAttributeTable, header, base_name != kEmailBaseName, area_kind);
}

std::uint32_t SquishAttributes(const RenegadeMessageHeader& header) {
  return MapAttributes(kSquishAttributeTable, header, false, 0);
}

void ShowMessageAreaScreen(Console& console) {
  ClearWindow(console);
  WritePipeAt(console, 1, 1, "|03Processing: |11Converting message areas");
  WritePipeAt(console, 1, 3, "|07Area      |08[                                        ]");
  WritePipeAt(console, 1, 4, "|07Area #    |08[     |07/     |08]   |07File      |08[        ]");
  WritePipeAt(console, 1, 5, "|07Message # |08[     |07/     |08]");
}

void ShowMessageArea(Console& console, const RenegadeMessageAreaRecord& area, std::int64_t number,
                     std::int64_t count) {
  ShowAreaLines(console, StripColourCodes(area.areaName()), Number(number + 1), count,
                area.baseFileName());
  WritePipeAt(console, 12, 5, "|15     ");
  WritePipeAt(console, 18, 5, "|15     ");
}

void ShowEmailArea(Console& console, std::int64_t count) {
  ShowAreaLines(console, "Private Messages", "0", count, kEmailBaseName);
}

char ChooseBaseFormat(Console& console) {
  for (const PromptLine& line : kPromptLines) WritePipeAt(console, 1, line.row, line.text);
  for (;;) {
    char key = UpperChar(console.ReadKey());
    // An extended key (a zero and its scan code) is ignored whole: its scan
    // code is never taken for one of the six keys (F10 sends 68, a "D", and
    // Delete 83, an "S").
    if (key == '\0') {
      console.ReadKey();
      continue;
    }
    if (FindFormatKey(key) != nullptr) return key;
  }
}

}  // namespace korva

namespace korva {

void ConvertAreaMessages(Run& run, const FormatKey& key, std::string_view name,
                         std::uint16_t area_kind) {
  switch (key.target) {
    case TargetFormat::kJam:
      ConvertAreaToJam(run, name, area_kind);
      break;
    case TargetFormat::kSquish:
      ConvertAreaToSquish(run, name);
      break;
    case TargetFormat::kNone:
      break;
  }
}

// TEMPORARY until the writers land.
void ConvertAreaToJam(Run&, std::string_view, std::uint16_t) {}
void ConvertAreaToSquish(Run&, std::string_view) {}

}  // namespace korva
