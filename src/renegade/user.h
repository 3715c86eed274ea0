// USERS.DAT: the Renegade user list, one record of 1567 bytes a user, record
// 0 Renegade's own. Only read. Every field the user list stage reads is
// named here; no other byte is read.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::user {
inline constexpr std::size_t kRecordSize = 1567;

inline constexpr Field kName = TextField(0, 36);            // the caller's name (or handle)
inline constexpr Field kRealName = TextField(37, 36);       // the caller's real name
inline constexpr Field kPassword = TextField(74, 20);       // the password
inline constexpr Field kPhone = TextField(95, 12);          // telephone number
inline constexpr Field kBirthDate = TextField(108, 8);      // "MM/DD/YY"
inline constexpr Field kFirstOn = TextField(117, 8);        // the first call, "MM/DD/YY"
inline constexpr Field kLastOn = TextField(126, 8);         // the last call, "MM/DD/YY"
inline constexpr Field kStreet = TextField(135, 30);        // street address
inline constexpr Field kCityState = TextField(166, 30);     // city and state
inline constexpr Field kZipCode = TextField(197, 10);       // postal code
inline constexpr Field kUserDefined1 = TextField(208, 35);  // the sysop's first question
inline constexpr Field kUserDefined2 = TextField(244, 35);  // the second
inline constexpr Field kUserDefined3 = TextField(280, 35);  // the third
inline constexpr Field kNote = TextField(316, 44);          // the sysop's note on the caller
inline constexpr Field kEmulation = TextField(361, 8);      // the terminal, "ANSI" or "AVATAR"
// Bytes of flag bits: bits 0, 1 and 4 to 7 are read.
inline constexpr Field kFlags = ByteField(370);
// Bits 0, 1, 3 and 5 are read; bit 4 (co-sysop) and 7 (sysop) set the Telegard level.
inline constexpr Field kStatus = ByteField(371);
inline constexpr Field kOptions = ByteField(372);  // bits 1 and 4 to 7 are read
// Bits 0, 2, 4 and 7 are read; bit 1 set: the record number is not carried over.
inline constexpr Field kAccountFlags = ByteField(373);
inline constexpr Field kSysopLevel = ByteField(374);        // bit 0: the highest Telegard level
inline constexpr Field kArFlags = BytesField(375, 4);       // access letters A to Z, as bits
inline constexpr Field kSecurityLevel = ByteField(404);     // the security level
inline constexpr Field kTotalTime = LongField(405);         // minutes on the board in all
inline constexpr Field kUploadedK = LongField(409);         // kilobytes uploaded
inline constexpr Field kDownloadedK = LongField(413);       // kilobytes downloaded
inline constexpr Field kTimeToday = WordField(417);         // minutes on today
inline constexpr Field kUploads = WordField(423);           // files uploaded
inline constexpr Field kDownloads = WordField(425);         // files downloaded
inline constexpr Field kCallsToday = WordField(427);        // calls today
inline constexpr Field kCalls = WordField(429);             // calls in all
inline constexpr Field kPublicPosts = WordField(431);       // public messages written
inline constexpr Field kPrivatePosts = WordField(433);      // private messages written
inline constexpr Field kFeedback = WordField(435);          // messages to the sysop
inline constexpr Field kFilePoints = WordField(437);        // file points
inline constexpr Field kTimeBank = WordField(439);          // minutes in the time bank (unsigned)
inline constexpr Field kTimeBankAdded = WordField(441);     // minutes put in the bank today
inline constexpr Field kLineLength = ByteField(444);        // characters a line
inline constexpr Field kPageLength = ByteField(445);        // lines a screen
inline constexpr Field kLastMessageArea = ByteField(446);   // the message area last read
inline constexpr Field kLastFileArea = ByteField(447);      // the file area last read
inline constexpr Field kDownloadSecurity = ByteField(449);  // the download security level
inline constexpr Field kExpiry = ByteField(450);            // days to the account's expiry
inline constexpr Field kSex = ByteField(451);               // the caller's sex
inline constexpr Field kArchiver = ByteField(1542);         // archiver n (1 to 8) of RENEGADE.DAT
inline constexpr Field kColourScheme = ByteField(1543);     // the caller's colour scheme
inline constexpr Field kExpert = ByteField(1548);           // flag: expert mode
inline constexpr Field kCredit = LongField(1551);           // netmail credit
inline constexpr Field kDebit = LongField(1555);            // netmail debit
inline constexpr Field kLastCall = LongField(1559);         // UnixTime of the last call
inline constexpr Field kTimeOnLastCall = ByteField(1563);   // the last call's flags

static_assert(FieldsLaidOut({kName,
                             kRealName,
                             kPassword,
                             kPhone,
                             kBirthDate,
                             kFirstOn,
                             kLastOn,
                             kStreet,
                             kCityState,
                             kZipCode,
                             kUserDefined1,
                             kUserDefined2,
                             kUserDefined3,
                             kNote,
                             kEmulation,
                             kFlags,
                             kStatus,
                             kOptions,
                             kAccountFlags,
                             kSysopLevel,
                             kArFlags,
                             kSecurityLevel,
                             kTotalTime,
                             kUploadedK,
                             kDownloadedK,
                             kTimeToday,
                             kUploads,
                             kDownloads,
                             kCallsToday,
                             kCalls,
                             kPublicPosts,
                             kPrivatePosts,
                             kFeedback,
                             kFilePoints,
                             kTimeBank,
                             kTimeBankAdded,
                             kLineLength,
                             kPageLength,
                             kLastMessageArea,
                             kLastFileArea,
                             kDownloadSecurity,
                             kExpiry,
                             kSex,
                             kArchiver,
                             kColourScheme,
                             kExpert,
                             kCredit,
                             kDebit,
                             kLastCall,
                             kTimeOnLastCall},
                            kRecordSize));
}  // namespace rg::user

using RenegadeUserRecord = Record<rg::user::kRecordSize>;

}  // namespace korva
