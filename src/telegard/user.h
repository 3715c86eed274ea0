// USERS.DAT: the Telegard user list, one record of 694 bytes a user. The
// user list stage builds each record from zero bytes and sets the fields
// named here; every other byte stays zero.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::user {
inline constexpr std::size_t kRecordSize = 694;

inline constexpr Field kName = TextField(0, 36);         // the caller's name, upper case
inline constexpr Field kRealName = TextField(37, 36);    // the real name, proper case
inline constexpr Field kStreet = TextField(74, 30);      // street address
inline constexpr Field kCityState = TextField(105, 30);  // city and state
inline constexpr Field kZipCode = TextField(136, 10);    // postal code
inline constexpr Field kPhone = TextField(147, 20);      // voice telephone number
inline constexpr Field kDataPhone = TextField(168, 20);  // data telephone number
inline constexpr Field kPassword = TextField(189, 20);   // the password
inline constexpr Field kLastOnTime = LongField(210);     // UnixTime of midnight of the last call
inline constexpr Field kFirstOn = TextField(214, 8);     // the first call, a date text
inline constexpr Field kLastUpdate = TextField(223, 8);  // the day of the conversion
inline constexpr Field kBirthDate = TextField(232, 8);   // a date text
inline constexpr Field kSecurityLevel = ByteField(241);  // the security level
inline constexpr Field kPasswordChanged = TextField(242, 8);  // the day of the conversion
inline constexpr Field kLastOn = TextField(251, 8);           // the last call, "MM/DD/YY"
inline constexpr Field kTimeOnLastCall = ByteField(260);      // the last call's flags
inline constexpr Field kNote = TextField(261, 40);            // the sysop's note on the caller
inline constexpr Field kUserDefined1 = TextField(302, 40);    // answers to the sysop's questions
inline constexpr Field kUserDefined2 = TextField(343, 40);
inline constexpr Field kUserDefined3 = TextField(384, 40);
inline constexpr Field kEmulation = TextField(425, 8);   // the terminal
inline constexpr Field kAccessLevel = ByteField(452);    // 3 sysop, 2 co-sysop, 1 staff, 0 caller
inline constexpr Field kStaff = ByteField(453);          // 1 when kAccessLevel is not 0
inline constexpr Field kLineLength = ByteField(454);     // characters a line
inline constexpr Field kPageLength = ByteField(455);     // lines a screen
inline constexpr Field kStatusFlags = ByteField(456);    // bits 1, 3, 4 and 5 are set
inline constexpr Field kAccountFlags = ByteField(457);   // bits 0, 1, 2, 4 and 7 are set
inline constexpr Field kSex = ByteField(459);            // the caller's sex
inline constexpr Field kFlags = ByteField(460);          // bits 0, 1, 3, 4, 5 and 7 are set
inline constexpr Field kOptions = ByteField(461);        // bits 0, 1 and 3 to 6 are set
inline constexpr Field kMoreOptions = ByteField(462);    // stays 0
inline constexpr Field kArFlags = BytesField(463, 4);    // access letters A to Z, as bits
inline constexpr Field kAcFlags = BytesField(467, 4);    // zero
inline constexpr Field kRecordNumber = LongField(471);   // the Renegade record number, or 0
inline constexpr Field kFieldFill = ByteField(475);      // a blank, character 32
inline constexpr Field kFillColour = ByteField(476);     // 0
inline constexpr Field kDateSeparator = ByteField(477);  // "/", character 47
inline constexpr Field kMessageScan = WordField(478);    // all bits set
inline constexpr Field kFileScan = WordField(480);       // all bits set
inline constexpr Field kColourScheme = ByteField(503);   // the caller's colour scheme
inline constexpr Field kDownloadSecurity = WordField(504);      // the download security level
inline constexpr Field kCalls = WordField(506);                 // calls in all
inline constexpr Field kPosts = WordField(508);                 // messages written, kept to 16 bits
inline constexpr Field kMailWaiting = WordField(510);           // 0
inline constexpr Field kTimesChatted = ByteField(512);          // 0
inline constexpr Field kCredit = LongField(549);                // netmail credit
inline constexpr Field kDebit = LongField(553);                 // netmail debit
inline constexpr Field kHelpLevel = ByteField(557);             // 2
inline constexpr Field kArchiverExtension = TextField(590, 3);  // the caller's archiver
inline constexpr Field kExpert = ByteField(594);                // flag: expert mode
inline constexpr Field kProtocol = ByteField(595);              // 0
inline constexpr Field kCommandPrefix = ByteField(625);         // "!", character 33
inline constexpr Field kExpiry = WordField(626);                // days to the account's expiry
inline constexpr Field kUploads = WordField(628);               // files uploaded
inline constexpr Field kDownloads = WordField(630);             // files downloaded
inline constexpr Field kTimeBankAdded = WordField(632);         // minutes put in the bank today
inline constexpr Field kUploadedK = LongField(634);             // kilobytes uploaded
inline constexpr Field kDownloadedK = LongField(638);           // kilobytes downloaded
inline constexpr Field kTimeBank = LongField(642);              // minutes in the time bank
inline constexpr Field kBalance = LongField(646);          // credit less debit, kept to 32 bits
inline constexpr Field kTotalTime = LongField(650);        // minutes on the board in all
inline constexpr Field kFeedback = WordField(654);         // messages to the sysop
inline constexpr Field kCallsToday = WordField(656);       // calls today
inline constexpr Field kTimeToday = WordField(658);        // minutes on today
inline constexpr Field kFilePoints = WordField(660);       // file points
inline constexpr Field kLastMessageArea = ByteField(662);  // the message area last read
inline constexpr Field kLastFileArea = ByteField(663);     // the file area last read
inline constexpr Field kReserved = BytesField(664, 20);    // zero
inline constexpr Field kLanguage = TextField(684, 8);      // "ENGLISH"

// Every field, in the order of the record.
inline constexpr Field kFields[] = {kName,
                                    kRealName,
                                    kStreet,
                                    kCityState,
                                    kZipCode,
                                    kPhone,
                                    kDataPhone,
                                    kPassword,
                                    kLastOnTime,
                                    kFirstOn,
                                    kLastUpdate,
                                    kBirthDate,
                                    kSecurityLevel,
                                    kPasswordChanged,
                                    kLastOn,
                                    kTimeOnLastCall,
                                    kNote,
                                    kUserDefined1,
                                    kUserDefined2,
                                    kUserDefined3,
                                    kEmulation,
                                    kAccessLevel,
                                    kStaff,
                                    kLineLength,
                                    kPageLength,
                                    kStatusFlags,
                                    kAccountFlags,
                                    kSex,
                                    kFlags,
                                    kOptions,
                                    kMoreOptions,
                                    kArFlags,
                                    kAcFlags,
                                    kRecordNumber,
                                    kFieldFill,
                                    kFillColour,
                                    kDateSeparator,
                                    kMessageScan,
                                    kFileScan,
                                    kColourScheme,
                                    kDownloadSecurity,
                                    kCalls,
                                    kPosts,
                                    kMailWaiting,
                                    kTimesChatted,
                                    kCredit,
                                    kDebit,
                                    kHelpLevel,
                                    kArchiverExtension,
                                    kExpert,
                                    kProtocol,
                                    kCommandPrefix,
                                    kExpiry,
                                    kUploads,
                                    kDownloads,
                                    kTimeBankAdded,
                                    kUploadedK,
                                    kDownloadedK,
                                    kTimeBank,
                                    kBalance,
                                    kTotalTime,
                                    kFeedback,
                                    kCallsToday,
                                    kTimeToday,
                                    kFilePoints,
                                    kLastMessageArea,
                                    kLastFileArea,
                                    kReserved,
                                    kLanguage};
static_assert(FieldsLaidOut(kFields, kRecordSize));
}  // namespace tg::user

using UserRecord = Record<tg::user::kRecordSize>;

}  // namespace korva
