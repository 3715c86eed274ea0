/*
 * Carries the messages of a Renegade base over into a JAM or Squish base and drives the screen
 * that goes with it. The key pressed at the format prompt selects a FormatKey row, whose target
 * picks one of the writers held in Run. ConvertArea then checks the name and the source files,
 * creates the new base and, record by record, turns header and text into an OutgoingMessage for
 * the writer. Progress, warnings and results leave through AreaProgress, which RunAreaProgress
 * ties to the console and the run's report. One set of buffers serves all messages of an area, so
 * each message must be appended before the next is built.
 */
#include "convert/message_conversion.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "console/pipe.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "platform/host/text.h"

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
  // Read according to `when`: for kStatus the value handed to Has, for kNetAttribute a bit number
  // counted from 0 (8 tests 0x0100), for kAreaKind the area kind itself.
  unsigned bit_or_kind;
  std::uint32_t value;
};

// The attributes of a Renegade message, top to bottom.
constexpr AttributeRow kAttributeTable[] = {
    {When::kStatus, message_status::kNetmail, message_attribute::kNetmail},
    {When::kNetAttribute, 8, message_attribute::kLocal},
    {When::kNetAttribute, 5, message_attribute::kInTransit},
    {When::kNetAttribute, 0, message_attribute::kPrivate},
    {When::kNetAttribute, 7, message_attribute::kKillSent},
    {When::kNetAttribute, 9, message_attribute::kHold},
    {When::kNetAttribute, 1, message_attribute::kCrash},
    {When::kNetAttribute, 11, message_attribute::kFileRequest},
    {When::kNetAttribute, 4, message_attribute::kFileAttached},
    {When::kNetAttribute, 6, message_attribute::kOrphan},
    {When::kStatus, message_status::kDeleted, message_attribute::kDeleted},
    {When::kStatus, message_status::kPrivate, message_attribute::kPrivate},
    {When::kStatus, message_status::kSent, message_attribute::kSent},
    {When::kAreaKind, 0, message_attribute::kLocalArea},
    {When::kAreaKind, 1, message_attribute::kEchoArea},
};

}  // namespace

// ORs together the values of all rows that apply, so row order does not matter and two rows may
// give the same attribute, as kPrivate shows. A netmail message with netAttributes 0x0101 gets
// kPrivate from bit 0 and kLocal from bit 8; without the netmail status both bits are ignored.
std::uint32_t MessageAttributes(const RenegadeMessageHeader& header, std::string_view base_name,
                                std::uint16_t area_kind) {
  bool netmail = header.Has(message_status::kNetmail);
  // The e-mail area is known by its base name alone, compared exactly; its area_kind then has no
  // effect. A public area of kind 2 matches no kind row and gets neither kLocalArea nor kEchoArea.
  bool typed_area = base_name != kEmailBaseName;
  std::uint32_t attributes = 0;
  for (const AttributeRow& row : kAttributeTable) {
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

namespace {

std::string Number(std::int64_t n) {
  // The count is narrowed to 32 bits first, so callers must pass values that fit there.
  return NumberToText(static_cast<std::int32_t>(n));
}

// ProperCase in place: the first character and every one after a space upper
// case, the others lower case. The conversion proper-cases into the slots'
// and fields' own storage, so that a message makes no new strings.
void ProperCaseChars(char* chars, std::size_t length) {
  // Only a space starts a new word: "mary-ann o'neil" becomes "Mary-ann O'neil". Looking back at
  // an already changed character is harmless, as changing case leaves a space a space.
  for (std::size_t i = 0; i < length; ++i) {
    chars[i] = (i == 0 || chars[i - 1] == ' ') ? UpperChar(chars[i]) : LowerChar(chars[i]);
  }
}

// A Renegade name (at most 36 characters) proper-cased into `out`.
std::string_view ProperCaseInto(std::array<char, 36>& out, std::string_view text) {
  // A longer name is cut to the array's 36 characters. The view returned points into `out`, so it
  // holds only until another name is put there.
  std::size_t length = std::min(text.size(), out.size());
  std::copy_n(text.data(), length, out.data());
  ProperCaseChars(out.data(), length);
  return {out.data(), length};
}

// The lines of the format prompt, rows 7 to 17 of the window.
struct PromptLine {
  int row;
  std::string_view text;
};
// Rows 12 and 16 have no entry, so the prompt leaves them as they are.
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

// Fills the boxes drawn by ShowMessageAreaScreen, so columns and widths here must match its
// brackets. Each value is padded to its box's full width, which wipes what a longer value of the
// previous area left behind.
void ShowAreaLines(Console& console, std::string_view name, std::string_view number,
                   std::int64_t count, std::string_view base_name) {
  WritePipeAt(console, 12, 3, "|15" + PadRight(name, ' ', 40));
  WritePipeAt(console, 12, 4, "|15" + PadLeft(number, ' ', 5));
  // Left-aligned while the number before it is right-aligned, so the two meet at the slash: "
  // 12/40   ".
  WritePipeAt(console, 18, 4, "|15" + PadRight(Number(count), ' ', 5));
  WritePipeAt(console, 38, 4, "|15" + PadRight(base_name, ' ', 8));
}

}  // namespace

// Compares exactly, so letters must already be upper case. The result points at the row inside
// kFormatKeys, or is null when no row has the key.
const FormatKey* FindFormatKey(char key) {
  for (const FormatKey& row : kFormatKeys) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// For keys that ChooseBaseFormat has already accepted; any other key is a programming error and
// throws.
const FormatKey& LookUpFormatKey(char key) {
  const FormatKey* row = FindFormatKey(key);
  if (row == nullptr) throw std::logic_error("not a key of the format prompt");
  return *row;
}

// Must run before the area and counter functions, which write only inside the boxes drawn here.
void ShowMessageAreaScreen(Console& console) {
  ClearWindow(console);
  WritePipeAt(console, 1, 1, "|03Processing: |11Converting message areas");
  WritePipeAt(console, 1, 3, "|07Area      |08[                                        ]");
  WritePipeAt(console, 1, 4, "|07Area #    |08[     |07/     |08]   |07File      |08[        ]");
  WritePipeAt(console, 1, 5, "|07Message # |08[     |07/     |08]");
}

// `number` counts from 0 and is shown one higher, leaving 0 for the e-mail area. Colour codes are
// stripped before the name is padded, so that they do not use up its 40 columns.
void ShowMessageArea(Console& console, const RenegadeMessageAreaRecord& area, std::int64_t number,
                     std::int64_t count) {
  ShowAreaLines(console, StripColourCodes(area.areaName()), Number(number + 1), count,
                area.baseFileName());
  // Blanks the message counter of the previous area: an area that is skipped or has no messages
  // never calls ShowCounter, and the old figures would stay.
  WritePipeAt(console, 12, 5, "|15     ");
  WritePipeAt(console, 18, 5, "|15     ");
}

void ShowEmailArea(Console& console, std::int64_t count) {
  ShowAreaLines(console, "Private Messages", "0", count, kEmailBaseName);
}

char ChooseBaseFormat(Console& console) {
  for (const PromptLine& line : kPromptLines) WritePipeAt(console, 1, line.row, line.text);
  for (;;) {
    // Raised to upper case here, so "j" is accepted as "J" and the returned key suits the exact
    // comparison in LookUpFormatKey.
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

// With kNone neither base is opened, so nothing is created and no progress is reported.
void ConvertAreaMessages(Run& run, const FormatKey& key, std::string_view name,
                         std::uint16_t area_kind) {
  switch (key.target) {
    case TargetFormat::kJam:
      ConvertArea(run, run.jam, name, area_kind);
      break;
    case TargetFormat::kSquish:
      ConvertArea(run, run.squish, name, area_kind);
      break;
    case TargetFormat::kNone:
      break;
  }
}

void ShowMessageCounter(Console& console, std::int64_t number, std::int64_t count) {
  // `number` is the record index from 0, so the first message shows as 1.
  WritePipeAt(console, 12, 5, "|15" + PadLeft(Number(number + 1), ' ', 5));
  WritePipeAt(console, 18, 5, "|15" + PadRight(Number(count), ' ', 5));
}

void RunAreaProgress::ShowCounter(std::int64_t number, std::int64_t count) {
  ShowMessageCounter(run_.console, number, count);
}
void RunAreaProgress::ShowSkipped(std::string line) {
  // Row 19 lies below the prompt's last row, 17, so the notice does not overwrite the question.
  // The line brings its own colour code and padding.
  WritePipeAt(run_.console, 1, 19, line);
}
void RunAreaProgress::Say(std::string line) {
  run_.report.Say(std::move(line));
}
void RunAreaProgress::Warn(std::string line) {
  run_.report.Warn(std::move(line));
}
void RunAreaProgress::Wrote(RunReport::Base base) {
  // Called once for each area that was written to its end; a skipped area adds no entry.
  run_.report.bases.push_back(std::move(base));
}

namespace {

// Where the texts of one message live while a writer takes it: the names
// proper-cased, and the converted text. Kept from message to message, so
// that a message makes no new strings or buffers.
struct MessageTexts {
  // Three separate arrays, because all three names of a message are in use at the same time.
  std::array<char, 36> from, from_alias, to;
  std::vector<std::uint8_t> text;

  std::span<std::uint8_t> Text(std::size_t length) {
    // The buffer grows but never shrinks: after a text of 2,000 bytes, one of 500 gets a span of
    // 500 over the same storage. Growing may move the storage, which ends the life of earlier
    // spans.
    if (text.size() < length) text.resize(length);
    return {text.data(), length};
  }
};

// A Renegade header as the writers take it; its names go into `texts`.
FidoAddress AddressOf(const RenegadeAddress& address) {
  return {address.zone, address.net, address.node, address.point};
}

// The names are placed in `texts`, so `texts` must not be refilled until the writer has taken the
// message.
OutgoingMessage ToOutgoing(const RenegadeMessageHeader& header, std::string_view base_name,
                           std::uint16_t area_kind, MessageTexts& texts) {
  OutgoingMessage message;
  message.from = ProperCaseInto(texts.from, header.senderName());
  message.from_alias = ProperCaseInto(texts.from_alias, header.senderSecondName());
  message.to = ProperCaseInto(texts.to, header.receiverName());
  message.subject = header.subject();
  message.fidonet_date = header.originDate();
  message.written = header.dateWritten();
  message.attributes = MessageAttributes(header, base_name, area_kind);
  // Other messages keep the addresses OutgoingMessage starts with.
  if (header.Has(message_status::kNetmail)) {
    message.orig = AddressOf(header.senderAddress());
    message.dest = AddressOf(header.receiverAddress());
  }
  return message;
}

}  // namespace

MessageDirectories MessageDirectoriesOf(const Run& run) {
  return {run.renegade_config.messagePath(), run.telegard.config().messagePath()};
}

// Returns nothing when the base may be used. The bare name is judged first, and only an accepted
// one is joined to the two directories.
std::optional<RefusedPath> RefusedMessageBase(const MessageDirectories& directories,
                                              std::string_view name) {
  if (auto reason = RefusedBaseName(name)) return RefusedPath{ShownDosPath(name), *reason};
  // Every file of a base is its name and an extension of four characters.
  return FirstRefusedDosPath({directories.renegade + std::string(name) + ".HDR",
                              directories.telegard + std::string(name) + ".JHR"});
}

std::optional<RefusedPath> RefusedMessageBase(const Run& run, std::string_view name) {
  return RefusedMessageBase(MessageDirectoriesOf(run), name);
}

void ConvertArea(Run& run, MessageBaseWriter& writer, std::string_view name,
                 std::uint16_t area_kind) {
  RunAreaProgress progress(run);
  ConvertArea(run.host, MessageDirectoriesOf(run), writer, name, area_kind, progress);
}

// Needs no Run, only a host, the directories, a writer and a progress sink. A refused name or
// missing source files end the call with a warning rather than an exception, so the caller can go
// on to its next area.
void ConvertArea(Host& host, const MessageDirectories& directories, MessageBaseWriter& writer,
                 std::string_view name, std::uint16_t area_kind, AreaProgress& progress) {
  if (auto refused = RefusedMessageBase(directories, name)) {
    const std::string shown = ShownDosPath(name);
    // The colour code stays outside the padding, so 79 visible columns are written and an earlier,
    // longer notice is covered.
    progress.ShowSkipped("|12" + PadRight("Skipped " + shown + ": " + refused->reason, ' ', 79));
    progress.Warn(shown + ": skipped, the path " + refused->shown +
                  " is refused: " + refused->reason);
    return;
  }
  std::string renegade_base = directories.renegade + std::string(name);
  // Tested before writer.Create, so an area without source files does not lead to a new Telegard
  // base.
  if (!RenegadeMessageBase::Exists(host, renegade_base)) {
    const std::string missing = std::string(name) + ": skipped, its base files are missing";
    progress.ShowSkipped("|12" + PadRight(missing, ' ', 79));
    progress.Warn(missing + " (" + ShownDosPath(renegade_base) + ".HDR, .DAT)");
    return;
  }
  RenegadeMessageBase base;
  base.Open(host, renegade_base);
  // Only a warning: the conversion goes on with the records that MessageCount gives.
  if (auto partial = PartialRecordWarning(base.header_file())) {
    progress.Warn(std::string(name) + ": " + *partial);
  }
  long outside = 0;  // texts that lie outside the text file, written empty
  writer.Create(directories.telegard + std::string(name));
  MessageTexts texts;
  long written = 0, deleted = 0;
  std::int64_t count = base.MessageCount();
  for (std::int64_t i = 0; i < count; ++i) {
    const RenegadeMessageHeader& header = base.ReadMessageHeader(i);
    if (header.Has(message_status::kDeleted)) {
      // Counted whether or not the writer keeps the message, since the closing line needs the
      // number in both cases.
      ++deleted;
      if (!writer.keeps_deleted()) continue;
    }
    progress.ShowCounter(i, count);
    OutgoingMessage message = ToOutgoing(header, name, area_kind, texts);
    // The whole stored text: both formats keep text lengths in 32 bits, so
    // even the longest Renegade text (65,535 bytes) goes over complete.
    std::span<std::uint8_t> text = texts.Text(header.textLength());
    // Stands after the deleted check, so only messages that get written are counted and `outside`
    // cannot exceed `written`. A text of length 0 has nothing to lose and is not counted.
    if (header.textLength() > 0 && !base.TextInside(header)) ++outside;
    base.ReadMessageText(header, text.data(), text.size());
    message.text = text;
    // The writer has to be done with the text when this returns: the next turn reads into the same
    // buffer.
    writer.Append(message);
    ++written;
  }
  base.Close();
  writer.Close();
  std::string format(writer.format_name());
  // Comes after both bases are closed, so an exception on the way leaves no entry for an
  // unfinished base. The format is recorded by the first character of its name.
  progress.Wrote({std::string(name), format[0], written});
  std::string line =
      std::string(name) + ": " + format + ", " + std::to_string(written) + " messages written";
  // With 10 records, 3 of them deleted, a writer that keeps deleted messages reports 10 written, 7
  // of them not deleted; the other kind reports 7 written, 3 left out.
  if (writer.keeps_deleted()) {
    line += ", " + std::to_string(written - deleted) + " of them not deleted";
  } else {
    line += ", " + std::to_string(deleted) + " deleted ones left out";
  }
  progress.Say(line);
  if (outside > 0) {
    progress.Warn(std::string(name) + ": " + std::to_string(outside) + " of " +
                  std::to_string(written) + " message texts lie outside " +
                  ShownDosPath(renegade_base) + ".DAT, written empty");
  }
}

void ConvertAreaToJam(Run& run, std::string_view name, std::uint16_t area_kind) {
  ConvertArea(run, run.jam, name, area_kind);
}

// Passes area kind 0, so messages of a public base get kLocalArea.
void ConvertAreaToSquish(Run& run, std::string_view name) {
  ConvertArea(run, run.squish, name, 0);
}

}  // namespace korva
