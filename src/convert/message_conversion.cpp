#include "convert/message_conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <vector>

#include "console/pipe.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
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
    {When::kStatus, message_status::kNetmail, jam_attribute::kTypeNet},
    {When::kNetAttribute, 8, jam_attribute::kLocal},
    {When::kNetAttribute, 5, jam_attribute::kInTransit},
    {When::kNetAttribute, 0, jam_attribute::kPrivate},
    {When::kNetAttribute, 7, jam_attribute::kKillSent},
    {When::kNetAttribute, 9, jam_attribute::kHold},
    {When::kNetAttribute, 1, jam_attribute::kCrash},
    {When::kNetAttribute, 11, jam_attribute::kFileRequest},
    {When::kNetAttribute, 4, jam_attribute::kFileAttach},
    {When::kNetAttribute, 6, jam_attribute::kOrphan},
    {When::kStatus, message_status::kDeleted, jam_attribute::kDeleted},
    {When::kStatus, message_status::kPrivate, jam_attribute::kPrivate},
    {When::kStatus, message_status::kSent, jam_attribute::kSent},
    {When::kAreaKind, 0, jam_attribute::kTypeLocal},
    {When::kAreaKind, 1, jam_attribute::kTypeEcho},
};

// Squish attr bits of the published message header. Squish bases get no
// area type bits, and deleted messages are not written at all.
constexpr AttributeRow kSquishAttributeTable[] = {
    {When::kNetAttribute, 8, squish_attribute::kLocal},
    {When::kNetAttribute, 5, squish_attribute::kForward},
    {When::kNetAttribute, 0, squish_attribute::kPrivate},
    {When::kNetAttribute, 7, squish_attribute::kKill},
    {When::kNetAttribute, 9, squish_attribute::kHold},
    {When::kNetAttribute, 1, squish_attribute::kCrash},
    {When::kNetAttribute, 11, squish_attribute::kFileRequest},
    {When::kNetAttribute, 4, squish_attribute::kFile},
    {When::kNetAttribute, 6, squish_attribute::kOrphan},
    {When::kStatus, message_status::kPrivate, squish_attribute::kPrivate},
    {When::kStatus, message_status::kSent, squish_attribute::kSent},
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

// ProperCase in place: the first character and every one after a space upper
// case, the others lower case. The conversion proper-cases into the slots'
// and fields' own storage, so that a message makes no new strings.
void ProperCaseChars(char* chars, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    chars[i] = (i == 0 || chars[i - 1] == ' ') ? UpperChar(chars[i]) : LowerChar(chars[i]);
  }
}

void AssignProperCase(CountedString& slot, std::string_view text) {
  slot.assign(text);
  ProperCaseChars(slot.data(), slot.size());
}

void ProperCaseField(std::uint8_t* field, std::size_t width, std::size_t length) {
  ProperCaseChars(reinterpret_cast<char*>(field), std::min(width, length));
}

// AddressText into a buffer: returns the length (at most 23 characters).
std::size_t FormatAddress(const FidoAddress& address, std::array<char, 24>& out) {
  char* at = out.data();
  char* end = out.data() + out.size();
  const std::uint16_t parts[] = {address.zone, address.net, address.node, address.point};
  const char separators[] = {':', '/', '.'};
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) *at++ = separators[i - 1];
    at = std::to_chars(at, end, parts[i]).ptr;
  }
  return static_cast<std::size_t>(at - out.data());
}

void AssignAddressText(CountedString& slot, const FidoAddress& address) {
  std::array<char, 24> text;
  slot.assign(text.data(), FormatAddress(address, text));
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
  std::array<char, 24> text;
  return std::string(text.data(), FormatAddress(address, text));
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

namespace {

void ShowMessageCounter(Console& console, std::int64_t number, std::int64_t count) {
  WritePipeAt(console, 12, 5, "|15" + PadLeft(Number(number + 1), ' ', 5));
  WritePipeAt(console, 18, 5, "|15" + PadRight(Number(count), ' ', 5));
}

SquishAddress ToSquish(const FidoAddress& a) {
  SquishAddress out;
  out.zone = a.zone;
  out.net = a.net;
  out.node = a.node;
  out.point = a.point;
  return out;
}

}  // namespace

void ConvertAreaToJam(Run& run, std::string_view name, std::uint16_t area_kind) {
  std::string renegade_base = run.renegade_config.messagePath() + std::string(name);
  if (!RenegadeMessageBase::Exists(renegade_base)) {
    run.report.Say(std::string(name) + ": skipped, its base files are missing");
    return;
  }
  RenegadeMessageBase base;
  base.Open(renegade_base);
  JamBase& jam = run.jam;
  jam.CreateJamBase(run.telegard.config().messagePath() + std::string(name));
  std::int64_t count = base.MessageCount();
  long deleted = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const RenegadeMessageHeader& message = base.ReadMessageHeader(i);
    ShowMessageCounter(run.console, i, count);
    if (message.Has(message_status::kDeleted)) ++deleted;
    jam.header.Clear();
    jam.subfields.Clear();
    jam.header.dateWritten = message.dateWritten();
    jam.header.passwordCrc = 0xFFFFFFFF;
    AssignProperCase(jam.subfields[JamSlot::kSenderName], message.senderName());
    AssignProperCase(jam.subfields[JamSlot::kFtsKludge], message.senderSecondName());
    AssignProperCase(jam.subfields[JamSlot::kReceiverName], message.receiverName());
    jam.subfields[JamSlot::kSubject].assign(message.subject());
    if (message.Has(message_status::kNetmail)) {
      AssignAddressText(jam.subfields[JamSlot::kOAddress], message.senderAddress());
      AssignAddressText(jam.subfields[JamSlot::kDAddress], message.receiverAddress());
    }
    jam.header.attribute = JamAttributes(message, name, area_kind);
    // The whole stored text: JAM keeps text lengths in 32 bits, so even the
    // longest Renegade text (65,535 bytes) goes over complete.
    jam.header.txtLen = message.textLength();
    jam.AllocJamText();
    base.ReadMessageText(message, jam.text_data(), jam.text_size());
    jam.WriteJamMessage();
    jam.FreeJamText();
  }
  base.Close();
  jam.CloseJamBase();
  run.report.bases.push_back({std::string(name), 'J', static_cast<long>(count)});
  run.report.Say(std::string(name) + ": JAM, " + std::to_string(count) + " messages written, " +
                 std::to_string(count - deleted) + " of them not deleted");
}

void ConvertAreaToSquish(Run& run, std::string_view name) {
  std::string renegade_base = run.renegade_config.messagePath() + std::string(name);
  if (!RenegadeMessageBase::Exists(renegade_base)) {
    run.report.Say(std::string(name) + ": skipped, its base files are missing");
    return;
  }
  RenegadeMessageBase base;
  base.Open(renegade_base);
  long written = 0, deleted = 0;
  SquishBase& squish = run.squish;
  squish.CreateSquishBase(run.telegard.config().messagePath() + std::string(name));
  std::int64_t count = base.MessageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    const RenegadeMessageHeader& message = base.ReadMessageHeader(i);
    if (message.Has(message_status::kDeleted)) {
      ++deleted;  // Squish keeps no deleted messages
      continue;
    }
    ShowMessageCounter(run.console, i, count);
    SquishMessageHeader& header = squish.header;
    header.Clear();
    header.date_written = UnixToSquishStamp(message.dateWritten());
    header.date_arrived = header.date_written;
    header.SetFrom(message.senderName());
    ProperCaseField(header.from.data(), header.from.size(), message.senderName().size());
    header.SetTo(message.receiverName());
    ProperCaseField(header.to.data(), header.to.size(), message.receiverName().size());
    header.SetSubject(message.subject());
    header.SetFtscDate(message.originDate());
    if (message.Has(message_status::kNetmail)) {
      header.orig = ToSquish(message.senderAddress());
      header.dest = ToSquish(message.receiverAddress());
    }
    header.attr = SquishAttributes(message);
    std::vector<std::uint8_t> text(message.textLength());
    base.ReadMessageText(message, text.data(), text.size());
    squish.SetSquishText(text.data(), static_cast<std::uint32_t>(text.size()));
    squish.WriteSquishMessage();
    ++written;
  }
  base.Close();
  squish.CloseSquishBase();
  run.report.bases.push_back({std::string(name), 'S', written});
  run.report.Say(std::string(name) + ": Squish, " + std::to_string(written) +
                 " messages written, " + std::to_string(deleted) + " deleted ones left out");
}

}  // namespace korva
