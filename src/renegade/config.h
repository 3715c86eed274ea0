// RENEGADE.DAT: the main configuration record of the Renegade installation,
// one record of 9471 bytes. Only read. Every field a stage reads is named
// here; the bytes between them are not read.
#pragma once

#include <cstdint>
#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::config {
inline constexpr std::size_t kRecordSize = 9471;

// Directories, used exactly as stored: file names are appended directly.
inline constexpr Field kDataDir = TextField(0, 40);        // data directory
inline constexpr Field kMenuPath = TextField(82, 40);      // menu directory
inline constexpr Field kMessagePath = TextField(164, 40);  // message base directory
inline constexpr Field kNetmailPath = TextField(205, 40);  // netmail directory
inline constexpr Field kLogsPath = TextField(287, 40);     // log directory
inline constexpr Field kTempPath = TextField(328, 40);     // temporary directory

inline constexpr Field kBbsName = TextField(369, 40);    // the board's name (CONFIG.TG keeps 80)
inline constexpr Field kBbsPhone = TextField(410, 12);   // the board's telephone number
inline constexpr Field kSysopName = TextField(423, 30);  // the sysop's name
inline constexpr Field kMaxBaud = WordField(454);        // the highest modem speed
inline constexpr Field kMinBaud = WordField(456);        // the lowest modem speed
inline constexpr Field kMinSpace = LongField(470);       // free disk space an upload needs
inline constexpr Field kLocalSecurity = ByteField(479);  // flag: local logons are checked
inline constexpr Field kSysopChat = ByteField(480);      // the chat setting of the eight nodes
inline constexpr Field kSysopPassword = TextField(481, 20);  // the sysop password

// Access texts, on a grid of 21-byte slots from 574; the slots not named
// here are not read.
inline constexpr Field kSysopAccess = TextField(574, 20);           // sysop
inline constexpr Field kCoSysopAccess = TextField(595, 20);         // co-sysop
inline constexpr Field kMessageSysopAccess = TextField(658, 20);    // message sysop
inline constexpr Field kUserEditAccess = TextField(700, 20);        // edits users
inline constexpr Field kChangeVoteAccess = TextField(721, 20);      // changes a vote
inline constexpr Field kPostAccess = TextField(742, 20);            // posts public messages
inline constexpr Field kAnonymousPostAccess = TextField(763, 20);   // posts anonymously
inline constexpr Field kAnonymousEmailAccess = TextField(784, 20);  // mails anonymously
inline constexpr Field kSeeAnonymousAccess = TextField(805, 20);    // sees who is anonymous
inline constexpr Field kNetmailAccess = TextField(826, 20);         // writes netmail
inline constexpr Field kNetmailCrashAccess = TextField(847, 20);    // sends netmail crash
inline constexpr Field kFileValidateAccess = TextField(889, 20);    // uploads without checking
inline constexpr Field kDownloadAccess = TextField(931, 20);        // downloads in time for others

// The archiver table: entry n (1 to 8) at kArchiverTable + 137 n, its
// file extension (a counted string of 3) first.
inline constexpr std::uint16_t kArchiverTable = 902;
inline constexpr std::uint16_t kArchiverEntrySize = 137;
inline constexpr Field kFirstArchiverExtension = TextField(kArchiverTable + kArchiverEntrySize, 3);
inline constexpr int kArchivers = 8;

// Numeric settings.
inline constexpr Field kMaxPrivatePosts = ByteField(997);     // private messages a call
inline constexpr Field kMaxFeedback = ByteField(1002);        // feedback messages a call
inline constexpr Field kMaxPublicPosts = ByteField(1003);     // public messages a call
inline constexpr Field kMaxChatPages = ByteField(1004);       // chat pages a call
inline constexpr Field kMinResume = WordField(1005);          // the smallest upload that resumes
inline constexpr Field kMaxQuoteLines = WordField(1007);      // lines quoted in a reply
inline constexpr Field kMaxWaiting = ByteField(1009);         // mail waiting, callers
inline constexpr Field kBackSysopLogs = ByteField(1011);      // days of logs kept
inline constexpr Field kEventWarning = ByteField(1012);       // minutes of warning before an event
inline constexpr Field kWindowColour = ByteField(1013);       // the sysop window's colour
inline constexpr Field kMaxLogonTries = ByteField(1014);      // passwords tried at logon
inline constexpr Field kSysopColour = ByteField(1015);        // the sysop's chat colour
inline constexpr Field kUserColour = ByteField(1016);         // the caller's chat colour
inline constexpr Field kSlogType = ByteField(1018);           // where the sysop log goes
inline constexpr Field kTimeoutBell = ByteField(1021);        // minutes to the inactivity bell
inline constexpr Field kTimeout = ByteField(1022);            // minutes to the inactivity hang-up
inline constexpr Field kCoSysopMaxWaiting = ByteField(1023);  // mail waiting, co-sysops
inline constexpr Field kScreenSize = ByteField(1024);         // lines of the local screen
inline constexpr Field kSwapShell = ByteField(1025);          // flag: the shell swaps out
inline constexpr Field kSwapShellType = ByteField(1026);      // where it swaps to
inline constexpr Field kMaxMassMail = ByteField(1029);        // names of a mass mailing
inline constexpr Field kMaxBatchFiles = ByteField(1031);      // files in a download batch
inline constexpr Field kMaxUploadBatch = ByteField(1033);     // files in an upload batch
inline constexpr Field kFileCreditRatio = ByteField(1034);    // file points for an upload
inline constexpr Field kUseFileCredits = ByteField(1035);     // flag: file points are kept

inline constexpr Field kNewUserApplication = ByteField(2257);       // flag: a new user applies
inline constexpr Field kClosedSystem = ByteField(2258);             // flag: no new users
inline constexpr Field kNewUserSecurity = ByteField(2259);          // a new user's security level
inline constexpr Field kNewUserDownloadSecurity = ByteField(2260);  // ... for downloads
inline constexpr Field kNewUserLines = ByteField(2261);             // a new user's screen lines
inline constexpr Field kNewUserExpiry = ByteField(2263);            // a new user's days to expiry
inline constexpr Field kNewUserCredit = WordField(2264);            // a new user's credit
inline constexpr Field kNewUserFlags = ByteField(2268);             // a new user's flags
inline constexpr Field kNewUserTime = WordField(2269);              // a new user's minutes
inline constexpr Field kNewUserPassword = TextField(2289, 8);       // the new-user password
inline constexpr Field kGuestUser = TextField(2298, 8);             // the guest user's name

// The seven tables by security level 0 to 255, back to back.
inline constexpr Field kDownloadRatio = BytesField(2307, 512);    // copied whole
inline constexpr Field kTimeAllowed = BytesField(2819, 512);      // 256 16-bit minutes a day
inline constexpr Field kCallsAllowed = BytesField(3331, 512);     // 256 16-bit calls a day
inline constexpr Field kDownloadKRatio = BytesField(3843, 512);   // copied whole
inline constexpr Field kPostRatio = BytesField(4355, 512);        // 256 16-bit ratios
inline constexpr Field kDownloadsOneDay = BytesField(4867, 512);  // 256 16-bit counts
inline constexpr Field kDownloadKOneDay = BytesField(5379, 512);  // copied whole
inline constexpr std::uint16_t kSecurityLevels = 256;

inline constexpr Field kSystemVersion = ByteField(5900);   // into SYSTEM.DAT byte 1
inline constexpr Field kSystemRevision = ByteField(5901);  // into SYSTEM.DAT byte 2
inline constexpr Field kSystemCalls = LongField(5902);     // into SYSTEM.DAT: calls so far

inline constexpr Field kNetworkNode = WordField(5954);      // the board's network node
inline constexpr Field kInboundPath = TextField(5956, 40);  // inbound mail directory
inline constexpr Field kUploadPath = TextFieldToNext(5997, 60, 6083);  // uploads directory
inline constexpr Field kMiscPath = TextFieldToNext(6083, 40, 6128);    // miscellaneous directory
inline constexpr Field kChatPort = ByteField(6128);      // the chat setting of CONFIG.TG 1572
inline constexpr Field kBbsListName = TextField(6158, 8);    // the board list's file
inline constexpr Field kBbsListText = TextField(6167, 50);   // the board list's text file
inline constexpr Field kNewFilesName = TextField(6218, 50);  // the new files list
inline constexpr Field kAllFilesName = TextField(6269, 50);  // the list of all files
inline constexpr Field kDoorPath = TextFieldToNext(6320, 40, 6362);  // door directory
inline constexpr Field kNetworkLock = ByteField(6362);       // the network lock setting
inline constexpr Field kOrigin = TextField(6387, 58);        // the origin line (by its length)
inline constexpr Field kNetworkFlags = ByteField(6446);      // bits 1 and 7 are read
inline constexpr Field kNetworkFlags2 = ByteField(6447);     // bit 1 is read

// The 20 network addresses: zone, net, node and point, 16 bits each.
inline constexpr Field kAddresses = BytesField(6448, 160);
inline constexpr std::uint16_t kAddressSize = 8;
inline constexpr std::size_t kAddressCount = 20;

static_assert(FieldsLaidOut({kDataDir,
                             kMenuPath,
                             kMessagePath,
                             kNetmailPath,
                             kLogsPath,
                             kTempPath,
                             kBbsName,
                             kBbsPhone,
                             kSysopName,
                             kMaxBaud,
                             kMinBaud,
                             kMinSpace,
                             kLocalSecurity,
                             kSysopChat,
                             kSysopPassword,
                             kSysopAccess,
                             kCoSysopAccess,
                             kMessageSysopAccess,
                             kUserEditAccess,
                             kChangeVoteAccess,
                             kPostAccess,
                             kAnonymousPostAccess,
                             kAnonymousEmailAccess,
                             kSeeAnonymousAccess,
                             kNetmailAccess,
                             kNetmailCrashAccess,
                             kFileValidateAccess,
                             kDownloadAccess,
                             kMaxPrivatePosts,
                             kMaxFeedback,
                             kMaxPublicPosts,
                             kMaxChatPages,
                             kMinResume,
                             kMaxQuoteLines,
                             kMaxWaiting,
                             kBackSysopLogs,
                             kEventWarning,
                             kWindowColour,
                             kMaxLogonTries,
                             kSysopColour,
                             kUserColour,
                             kSlogType,
                             kTimeoutBell,
                             kTimeout,
                             kCoSysopMaxWaiting,
                             kScreenSize,
                             kSwapShell,
                             kSwapShellType,
                             kMaxMassMail,
                             kMaxBatchFiles,
                             kMaxUploadBatch,
                             kFileCreditRatio,
                             kUseFileCredits,
                             kNewUserApplication,
                             kClosedSystem,
                             kNewUserSecurity,
                             kNewUserDownloadSecurity,
                             kNewUserLines,
                             kNewUserExpiry,
                             kNewUserCredit,
                             kNewUserFlags,
                             kNewUserTime,
                             kNewUserPassword,
                             kGuestUser,
                             kDownloadRatio,
                             kTimeAllowed,
                             kCallsAllowed,
                             kDownloadKRatio,
                             kPostRatio,
                             kDownloadsOneDay,
                             kDownloadKOneDay,
                             kSystemVersion,
                             kSystemRevision,
                             kSystemCalls,
                             kNetworkNode,
                             kInboundPath,
                             kUploadPath,
                             kMiscPath,
                             kChatPort,
                             kBbsListName,
                             kBbsListText,
                             kNewFilesName,
                             kAllFilesName,
                             kDoorPath,
                             kNetworkLock,
                             kOrigin,
                             kNetworkFlags,
                             kNetworkFlags2,
                             kAddresses},
                            kRecordSize));
// The archivers' extensions lie between the numeric settings and the new-user settings.
static_assert(kUseFileCredits.end() <= kFirstArchiverExtension.offset &&
              kArchiverTable + kArchiverEntrySize * kArchivers + kFirstArchiverExtension.size <=
                  kNewUserApplication.offset);
}  // namespace rg::config

class RenegadeConfig : public Record<rg::config::kRecordSize> {
 public:
  std::string dataDir() const { return Text(rg::config::kDataDir.offset); }
  std::string menuPath() const { return Text(rg::config::kMenuPath.offset); }
  std::string messagePath() const { return Text(rg::config::kMessagePath.offset); }
  // The file extension of archiver n (1 to 8) of the archiver table; n
  // outside 1 to 8 names none (empty text).
  std::string archiverExtension(int n) const {
    using namespace rg::config;
    if (n < 1 || n > kArchivers) return {};
    return TextAt(kArchiverTable + kArchiverEntrySize * static_cast<std::size_t>(n))
        .substr(0, kFirstArchiverExtension.capacity());
  }
};

}  // namespace korva
