// NETWORK.DAT and SYSTEM.DAT: the Telegard network record (record 0, 1076
// bytes) and the system record (record 0 of files of 408-byte records). The
// configuration stages build each from zero bytes and set the fields named
// here; every other byte stays zero.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::network {
inline constexpr std::size_t kRecordSize = 1076;

// 20 address entries of 39 bytes: zone, net, node and point (16 bits each), then 31 zero bytes.
inline constexpr Field kAddresses = BytesField(0, 780);
inline constexpr std::uint16_t kAddressEntrySize = 39;
inline constexpr Field kOrigin = TextField(780, 50);         // the origin line
inline constexpr Field kColours = BytesField(831, 4);        // each the attribute of colour 0
inline constexpr Field kNetworkFlags = ByteField(835);       // bits 0 to 2 set, 3 to 5 copied
inline constexpr Field kInboundPath = TextField(836, 40);    // inbound mail directory
inline constexpr Field kMessagePath = TextField(877, 40);    // Renegade's message directory
inline constexpr Field kOutboundPath = BytesField(918, 41);  // zero
inline constexpr Field kNetmailPath = TextField(959, 40);    // netmail directory
inline constexpr Field kNetmailKind = ByteField(1000);       // 2
inline constexpr Field kReserved = BytesField(1001, 75);     // zero

static_assert(FieldsLaidOut({kAddresses, kOrigin, kColours, kNetworkFlags, kInboundPath,
                             kMessagePath, kOutboundPath, kNetmailPath, kNetmailKind, kReserved},
                            kRecordSize));
}  // namespace tg::network

namespace tg::system {
inline constexpr std::size_t kRecordSize = 408;

inline constexpr Field kKind = ByteField(0);            // 2
inline constexpr Field kVersion = ByteField(1);         // from RENEGADE.DAT
inline constexpr Field kRevision = ByteField(2);        // from RENEGADE.DAT
inline constexpr Field kCalls = LongField(3);           // calls so far
inline constexpr Field kCounters = BytesField(7, 401);  // zero

static_assert(FieldsLaidOut({kKind, kVersion, kRevision, kCalls, kCounters}, kRecordSize));
}  // namespace tg::system

using NetworkRecord = Record<tg::network::kRecordSize>;
using TelegardSystemRecord = Record<tg::system::kRecordSize>;

}  // namespace korva
