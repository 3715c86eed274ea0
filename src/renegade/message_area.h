// MBASES.DAT: the Renegade message area list, one record of 272 bytes an
// area, in the data directory. Only read. Every field the message area stage
// reads is named here; no other byte is read.
#pragma once

#include <cstdint>
#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::message_area {
inline constexpr std::size_t kRecordSize = 272;

inline constexpr Field kAreaName = TextField(0, 40);       // may hold caret colour codes
inline constexpr Field kBaseFileName = TextField(41, 8);   // the .HDR and .DAT files' name
inline constexpr Field kAccess = TextField(91, 20);        // who may read the area
inline constexpr Field kPostAccess = TextField(112, 20);   // who may write in it
inline constexpr Field kSysopAccess = TextField(154, 20);  // who keeps it
inline constexpr Field kMaxMessages = WordField(175);      // messages the area keeps
inline constexpr Field kAnonymous = ByteField(177);        // the anonymous setting, from 0
inline constexpr Field kAreaFlags = ByteField(199);        // bits 0, 1, 3 and 4 are read
inline constexpr Field kAreaFlags2 = ByteField(200);       // bits 1 and 3 are read
// 0 local, 1 echomail, 2 a third kind written like echomail.
inline constexpr Field kAreaKind = WordField(201);
inline constexpr Field kOrigin = TextField(203, 50);   // the origin line
inline constexpr Field kQuoteColour = ByteField(255);  // colour numbers of the scheme
inline constexpr Field kTextColour = ByteField(256);
inline constexpr Field kOriginColour = ByteField(257);
inline constexpr Field kAka = ByteField(258);           // which of the board's addresses
inline constexpr Field kMessageLimit = WordField(259);  // a limit carried over as it stands

static_assert(FieldsLaidOut({kAreaName, kBaseFileName, kAccess, kPostAccess, kSysopAccess,
                             kMaxMessages, kAnonymous, kAreaFlags, kAreaFlags2, kAreaKind, kOrigin,
                             kQuoteColour, kTextColour, kOriginColour, kAka, kMessageLimit},
                            kRecordSize));
}  // namespace rg::message_area

class RenegadeMessageAreaRecord : public Record<rg::message_area::kRecordSize> {
 public:
  std::string areaName() const { return FieldText(*this, rg::message_area::kAreaName); }
  std::string baseFileName() const { return FieldText(*this, rg::message_area::kBaseFileName); }
  std::uint16_t areaKind() const { return U16(rg::message_area::kAreaKind.offset); }
};

}  // namespace korva
