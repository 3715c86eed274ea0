// The message area stage's parts: its screen and format prompt, the keys of
// the prompt, and the conversion of one Renegade message base into a JAM or
// Squish base in the Telegard message directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "convert/message_area_records.h"
#include "convert/run.h"
#include "msgbase/message_writer.h"
#include "platform/host/dospath.h"
#include "renegade/msgbase.h"

namespace korva {

// Private mail: the base name on both sides, and the area kind handed to the
// conversion (the e-mail area never gets an area type bit, whatever the kind).
inline constexpr std::string_view kEmailBaseName = "EMAIL";
inline constexpr std::uint16_t kEmailAreaKind = 0;

enum class TargetFormat : std::uint8_t { kNone, kJam, kSquish };

// A key of the format prompt and what it decides.
struct FormatKey {
  char key;
  TargetFormat target;
  std::uint8_t base_format;  // written to the area record
  bool for_all_remaining;    // no prompt for the areas after this one
};
inline constexpr FormatKey kFormatKeys[] = {
    {'J', TargetFormat::kJam, kBaseFormatJam, false},
    {'S', TargetFormat::kSquish, kBaseFormatSquish, false},
    {'D', TargetFormat::kNone, kBaseFormatJam, false},
    {'1', TargetFormat::kJam, kBaseFormatJam, true},
    {'2', TargetFormat::kSquish, kBaseFormatSquish, true},
    {'3', TargetFormat::kNone, kBaseFormatJam, true},
};
// The row of one of the six keys; nullptr for any other character.
const FormatKey* FindFormatKey(char key);
// The row of one of the six keys (any other character is a logic error).
const FormatKey& LookUpFormatKey(char key);

// The attributes of a converted message (message_attribute::; each writer
// maps them onto its format's bits). `base_name` and `area_kind` (that of the
// Renegade area record) decide the area's type: none for the e-mail area or
// a kind other than 0 (local) and 1 (echomail).
std::uint32_t MessageAttributes(const RenegadeMessageHeader& header, std::string_view base_name,
                                std::uint16_t area_kind);

// The stage's screen, the area lines for Renegade area `number` (from 0) of
// `count`, and the format prompt (returns one of the six keys, upper case).
void ShowMessageAreaScreen(Console& console);
void ShowMessageArea(Console& console, const RenegadeMessageAreaRecord& area, std::int64_t number,
                     std::int64_t count);
void ShowEmailArea(Console& console, std::int64_t count);
char ChooseBaseFormat(Console& console);

// The two message directories of an area's conversion, with trailing
// backslashes: Renegade's, read from, and Telegard's, written into.
struct MessageDirectories {
  std::string renegade;
  std::string telegard;
};
MessageDirectories MessageDirectoriesOf(const Run& run);

// The first path of the base `name`, in Renegade's or Telegard's message
// directory, that the host refuses (a control character in the name, a ".."
// above the drive's root); such a base is skipped.
std::optional<RefusedPath> RefusedMessageBase(const MessageDirectories& directories,
                                              std::string_view name);
std::optional<RefusedPath> RefusedMessageBase(const Run& run, std::string_view name);

// What the conversion of one area shows and says as it goes: the message
// counter (message `number`, from 0, of `count`), the line of a skipped area
// (row 19), the report's lines and warnings, and the base it wrote. On the run's screen
// and report when the area is converted in turn; kept for later when it is
// converted beside others (parallel_areas.h).
class AreaProgress {
 public:
  virtual ~AreaProgress() = default;
  virtual void ShowCounter(std::int64_t number, std::int64_t count) = 0;
  virtual void ShowSkipped(std::string line) = 0;
  virtual void Say(std::string line) = 0;
  // A warning: something of the area not converted as it stood.
  virtual void Warn(std::string line) = 0;
  virtual void Wrote(RunReport::Base base) = 0;
};

// The run's own screen and report.
class RunAreaProgress : public AreaProgress {
 public:
  explicit RunAreaProgress(Run& run) : run_(run) {}
  void ShowCounter(std::int64_t number, std::int64_t count) override;
  void ShowSkipped(std::string line) override;
  void Say(std::string line) override;
  void Warn(std::string line) override;
  void Wrote(RunReport::Base base) override;

 private:
  Run& run_;
};

// The message counter, row 5.
void ShowMessageCounter(Console& console, std::int64_t number, std::int64_t count);

// Converts the Renegade base `name` (in the Renegade message directory) into
// a new base of the same name in the Telegard message directory, replacing
// any base there, through `writer` (run.jam or run.squish): each header is
// mapped once to the message the writer takes. A Renegade base whose header
// or text file is missing, or whose paths are refused, is skipped: no base is
// created.
void ConvertArea(Run& run, MessageBaseWriter& writer, std::string_view name,
                 std::uint16_t area_kind);
// The same with what it needs handed over: the host its files go through,
// the two directories, and where it shows and says what it does. Touches
// nothing else of the run, so that areas can be converted beside each other.
void ConvertArea(Host& host, const MessageDirectories& directories, MessageBaseWriter& writer,
                 std::string_view name, std::uint16_t area_kind, AreaProgress& progress);
// ConvertArea into JAM and into Squish.
void ConvertAreaToJam(Run& run, std::string_view name, std::uint16_t area_kind);
void ConvertAreaToSquish(Run& run, std::string_view name);
// The conversion the key chooses (none for D and 3).
void ConvertAreaMessages(Run& run, const FormatKey& key, std::string_view name,
                         std::uint16_t area_kind);

}  // namespace korva
