// MAREAS.DAT: the Telegard message area list, one record of 380 bytes an
// area, record 0 the e-mail area. The message area stage starts each record
// from the installation's record 0 and sets the fields named here; every
// other byte keeps what the template held.
#pragma once

#include <cstdint>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::message_area {
inline constexpr std::size_t kRecordSize = 380;

inline constexpr Field kAreaName = TextField(0, 40);       // with Telegard colour codes
inline constexpr Field kMessagePath = TextField(41, 40);   // the directory of the base
inline constexpr Field kBaseFileName = TextField(82, 8);   // the base's file name
inline constexpr Field kPassword = TextField(91, 8);       // empty
inline constexpr Field kAccess = TextField(100, 40);       // who may read the area
inline constexpr Field kPostAccess = TextField(141, 40);   // who may write in it
inline constexpr Field kSysopAccess = TextField(182, 40);  // who keeps it
inline constexpr Field kNameAccess = TextField(223, 40);   // "%"
inline constexpr Field kMaxMessages = WordField(264);      // messages the area keeps
inline constexpr Field kMaxDays = WordField(266);          // all bits set
inline constexpr Field kAreaFlags = WordField(268);        // a set of 16 bits
inline constexpr Field kBaseFormat = ByteField(270);       // 1 JAM, 2 Squish
inline constexpr Field kAreaKind = ByteField(271);         // 1 local, 3 echomail
inline constexpr Field kAnonymous = ByteField(272);        // the anonymous setting, from 1
inline constexpr Field kNetworkKind = ByteField(273);      // 1
inline constexpr Field kOrigin = TextField(274, 50);       // the origin line
inline constexpr Field kTextColour = ByteField(325);       // PC attributes of the scheme
inline constexpr Field kQuoteColour = ByteField(326);
inline constexpr Field kTearColour = ByteField(327);
inline constexpr Field kOriginColour = ByteField(328);
inline constexpr Field kAka = ByteField(329);           // which of the board's addresses
inline constexpr Field kNetmailKind = ByteField(330);   // 2 or 1
inline constexpr Field kMessageLimit = LongField(335);  // a limit carried over as it stands

static_assert(FieldsLaidOut({kAreaName,   kMessagePath, kBaseFileName, kPassword,    kAccess,
                             kPostAccess, kSysopAccess, kNameAccess,   kMaxMessages, kMaxDays,
                             kAreaFlags,  kBaseFormat,  kAreaKind,     kAnonymous,   kNetworkKind,
                             kOrigin,     kTextColour,  kQuoteColour,  kTearColour,  kOriginColour,
                             kAka,        kNetmailKind, kMessageLimit},
                            kRecordSize));
}  // namespace tg::message_area

using MessageAreaRecord = Record<tg::message_area::kRecordSize>;

// The base formats an area record names.
inline constexpr std::uint8_t kBaseFormatJam = 1;
inline constexpr std::uint8_t kBaseFormatSquish = 2;

}  // namespace korva
