// The message area lists of the two packages: Renegade's MBASES.DAT and
// Telegard's MAREAS.DAT, and how one Renegade area becomes a Telegard area
// record. Record 0 of MAREAS.DAT is the e-mail area (private mail); the
// Renegade area in record i becomes Telegard record i + 1.
#pragma once

#include <cstdint>
#include <string>

#include "convert/run.h"
#include "platform/record.h"

namespace korva {

// One record of MBASES.DAT, in the Renegade data directory.
class RenegadeMessageAreaRecord : public Record<272> {
 public:
  // May hold caret colour codes.
  std::string areaName() const { return Field(0, 40); }
  // The file name (no extension) of the area's .HDR and .DAT files.
  std::string baseFileName() const { return Field(41, 8); }
  // 0 local, 1 echomail, 2 a third kind written like echomail.
  std::uint16_t areaKind() const { return U16(201); }

  // The counted string at offset, never longer than its field.
  std::string Field(std::size_t offset, std::size_t capacity) const {
    return TextAt(offset).substr(0, capacity);
  }
};

// The fields of MessageAreaRecord (one record of MAREAS.DAT) set by name.
namespace message_area {
inline constexpr std::size_t kAreaName = 0;       // CountedString of 40
inline constexpr std::size_t kMessagePath = 41;   // CountedString of 40
inline constexpr std::size_t kBaseFileName = 82;  // CountedString of 8
inline constexpr std::size_t kAreaFlags = 268;    // set of 16 bits
inline constexpr std::size_t kBaseFormat = 270;   // 1 JAM, 2 Squish
inline constexpr std::size_t kAreaKind = 271;     // 1 local, 3 echomail
}  // namespace message_area

// The base formats an area record names.
inline constexpr std::uint8_t kBaseFormatJam = 1;
inline constexpr std::uint8_t kBaseFormatSquish = 2;

// Telegard's areaFlags from the two Renegade flag bytes (offsets 199, 200).
std::uint16_t MessageAreaFlags(const RenegadeMessageAreaRecord& area);

// Writes the Renegade area into `record`. Only the fields the conversion owns
// are written; every other byte keeps what the record held: the template
// (record 0 of the installation's MAREAS.DAT), or what an earlier area wrote
// there.
void BuildMessageAreaRecord(const Run& run, const RenegadeMessageAreaRecord& area,
                            MessageAreaRecord& record);

// Record 0, the e-mail area: the installation's own record 0 (when MAREAS.DAT
// has one) with the base name "EMAIL" and the chosen base format; the
// Renegade e-mail base is converted as the format key says. MAREAS.DAT must
// be open in the store. Returns the record written, the template of the
// public areas.
MessageAreaRecord BuildEmailAreaRecord(Run& run, char choice);

}  // namespace korva
