// CONFIG.TG: the main configuration record of the Telegard v3.0 installation,
// one record of 7076 bytes. It is loaded whole, changed field by field and
// saved whole, so every byte the converter does not set keeps the value that
// Telegard's own set-up gave it. Every field a stage reads or sets is named
// here.
#pragma once

#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::config {
inline constexpr std::size_t kRecordSize = 7076;

// Directories, only read, used exactly as stored: a file name is appended
// directly, with no separator added. Their length bytes say how much is used.
inline constexpr Field kDataDir = TextField(2, 79);         // data directory
inline constexpr Field kMenuPath = TextField(242, 79);      // menu directory
inline constexpr Field kMessagePath = TextField(402, 79);   // message base directory
inline constexpr Field kFileListPath = TextField(804, 79);  // where file lists go by default

// The settings the configuration stage sets.
inline constexpr Field kTempPath = TextField(722, 40);        // temporary directory
inline constexpr Field kLogsPath = TextField(763, 40);        // log directory
inline constexpr Field kBbsName = TextField(1004, 80);        // the board's name
inline constexpr Field kBbsPhone = TextField(1085, 20);       // the board's telephone number
inline constexpr Field kPrivateSystem = ByteField(1106);      // set to 0
inline constexpr Field kSysopName = TextField(1157, 30);      // the sysop's name
inline constexpr Field kNetworkLock = ByteField(1188);        // the network lock setting
inline constexpr Field kGuestUser = TextField(1189, 8);       // the guest user's name
inline constexpr Field kSysopPassword = TextField(1207, 20);  // the sysop password
inline constexpr Field kMaxMassMail = ByteField(1228);        // names of a mass mailing
inline constexpr Field kMaxBatchFiles = ByteField(1229);      // files in a download batch
inline constexpr Field kMaxWaiting = ByteField(1230);         // mail waiting, callers
inline constexpr Field kSwapShell = ByteField(1231);          // flag: the shell swaps out
inline constexpr Field kSwapShellType = ByteField(1232);      // where it swaps to
inline constexpr Field kCoSysopMaxWaiting = ByteField(1233);  // mail waiting, co-sysops
inline constexpr Field kMaxBaud = WordField(1334);            // the highest modem speed
inline constexpr Field kMinBaud = WordField(1336);            // the lowest modem speed
inline constexpr Field kMaxUploadBatch = ByteField(1339);     // files in an upload batch
inline constexpr Field kFileCreditRatio = ByteField(1340);    // file points for an upload
inline constexpr Field kUseFileCredits = ByteField(1341);     // flag: file points are kept
inline constexpr Field kBackSysopLogs = ByteField(1343);      // days of logs kept
inline constexpr Field kMaxPrivatePosts = ByteField(1370);    // private messages a call
inline constexpr Field kMaxPublicPosts = ByteField(1371);     // public messages a call
inline constexpr Field kMaxChatPages = ByteField(1372);       // chat pages a call
inline constexpr Field kChatPort = ByteField(1572);           // the chat setting
inline constexpr Field kNodeChat = BytesField(1573, 8);       // the chat setting of each node
// The tables by security level 0 to 255.
inline constexpr Field kDownloadRatio = BytesField(1631, 512);
inline constexpr Field kTimeAllowed = BytesField(2143, 256);   // minutes a day
inline constexpr Field kCallsAllowed = BytesField(2399, 256);  // calls a day
inline constexpr Field kDownloadKRatio = BytesField(2655, 512);
inline constexpr Field kPostRatio = BytesField(3167, 256);
inline constexpr Field kDownloadsOneDay = BytesField(3423, 256);
inline constexpr Field kDownloadKOneDay = BytesField(3679, 512);
inline constexpr Field kMaxFeedback = ByteField(5217);         // feedback messages a call
inline constexpr Field kEventWarning = ByteField(5219);        // minutes of warning before an event
inline constexpr Field kWindowColour = ByteField(5220);        // the sysop window's colour
inline constexpr Field kStatusColour = ByteField(5221);        // the status line's colour
inline constexpr Field kMaxLogonTries = ByteField(5222);       // passwords tried at logon
inline constexpr Field kSysopColour = ByteField(5224);         // the sysop's chat colour
inline constexpr Field kUserColour = ByteField(5225);          // the caller's chat colour
inline constexpr Field kSlogType = ByteField(5227);            // where the sysop log goes
inline constexpr Field kLogCalls = ByteField(5228);            // set to 1
inline constexpr Field kTimeoutBell = ByteField(5230);         // minutes to the inactivity bell
inline constexpr Field kTimeout = ByteField(5231);             // minutes to the inactivity hang-up
inline constexpr Field kNewUserPassword = TextField(5275, 8);  // the new-user password
inline constexpr Field kEmailBase = TextField(5284, 8);        // the e-mail base's name
inline constexpr Field kNetmailBase = TextField(5293, 8);      // the netmail base's name
inline constexpr Field kNetworkNode = WordField(5302);         // the board's network node
inline constexpr Field kNetmailCharge = ByteField(5304);       // set to 0
inline constexpr Field kMinSpace = LongField(5306);            // free disk space an upload needs
inline constexpr Field kSwapOnDoor = ByteField(5377);          // set to 0
inline constexpr Field kLocalLogonFree = ByteField(5414);      // 1: local logons are not checked
inline constexpr Field kMinResume = WordField(5552);           // the smallest upload that resumes
inline constexpr Field kMiscPath = TextField(5639, 40);        // miscellaneous directory
inline constexpr Field kUserEditAccess = TextField(5680, 40);  // access texts
inline constexpr Field kChangeVoteAccess = TextField(5721, 40);
inline constexpr Field kUploadPath = TextField(5762, 40);  // uploads directory
inline constexpr Field kFileValidateAccess = TextField(5803, 40);
inline constexpr Field kPostAccess = TextField(5844, 40);
inline constexpr Field kAnonymousPostAccess = TextField(5885, 40);
inline constexpr Field kAnonymousEmailAccess = TextField(5926, 40);
inline constexpr Field kSeeAnonymousAccess = TextField(5967, 40);
inline constexpr Field kSysopAccess = TextField(6110, 40);
inline constexpr Field kCoSysopAccess = TextField(6151, 40);
inline constexpr Field kMessageSysopAccess = TextField(6192, 40);
inline constexpr Field kBbsListName = TextField(6274, 8);   // the board list's file
inline constexpr Field kBbsListText = TextField(6283, 8);   // the board list's text file
inline constexpr Field kNewFilesName = TextField(6292, 8);  // the new files list
inline constexpr Field kAllFilesName = TextField(6301, 8);  // the list of all files
inline constexpr Field kDoorPath = TextField(6310, 40);     // door directory
inline constexpr Field kSwapPath = TextField(6351, 40);     // where the shell swaps to
inline constexpr Field kNewUserTime = WordField(6433);      // a new user's minutes
inline constexpr Field kScreenSize = ByteField(6757);       // lines of the local screen
inline constexpr Field kNewUserFlags = ByteField(6760);     // a new user's flags
inline constexpr Field kNewUserExpiry = ByteField(6762);    // a new user's days to expiry
inline constexpr Field kNewUserLines = ByteField(6764);     // a new user's screen lines
// 2: no new users; 1: a new user applies; 0: a new user is let in.
inline constexpr Field kNewUserMode = ByteField(6765);
inline constexpr Field kNewUserCredit = WordField(6766);  // a new user's credit
inline constexpr Field kMaxQuoteLines = WordField(6768);  // lines quoted in a reply
inline constexpr Field kNewUserDownloadSecurity = WordField(6772);
inline constexpr Field kNewUserSecurity = WordField(6774);
inline constexpr Field kNetmailAccess = TextField(6785, 40);
inline constexpr Field kNetmailCrashAccess = TextField(6826, 40);
inline constexpr Field kDownloadAccess = TextField(6867, 40);

// Every field, in the order of the record.
inline constexpr Field kFields[] = {kDataDir,
                                    kMenuPath,
                                    kMessagePath,
                                    kTempPath,
                                    kLogsPath,
                                    kFileListPath,
                                    kBbsName,
                                    kBbsPhone,
                                    kPrivateSystem,
                                    kSysopName,
                                    kNetworkLock,
                                    kGuestUser,
                                    kSysopPassword,
                                    kMaxMassMail,
                                    kMaxBatchFiles,
                                    kMaxWaiting,
                                    kSwapShell,
                                    kSwapShellType,
                                    kCoSysopMaxWaiting,
                                    kMaxBaud,
                                    kMinBaud,
                                    kMaxUploadBatch,
                                    kFileCreditRatio,
                                    kUseFileCredits,
                                    kBackSysopLogs,
                                    kMaxPrivatePosts,
                                    kMaxPublicPosts,
                                    kMaxChatPages,
                                    kChatPort,
                                    kNodeChat,
                                    kDownloadRatio,
                                    kTimeAllowed,
                                    kCallsAllowed,
                                    kDownloadKRatio,
                                    kPostRatio,
                                    kDownloadsOneDay,
                                    kDownloadKOneDay,
                                    kMaxFeedback,
                                    kEventWarning,
                                    kWindowColour,
                                    kStatusColour,
                                    kMaxLogonTries,
                                    kSysopColour,
                                    kUserColour,
                                    kSlogType,
                                    kLogCalls,
                                    kTimeoutBell,
                                    kTimeout,
                                    kNewUserPassword,
                                    kEmailBase,
                                    kNetmailBase,
                                    kNetworkNode,
                                    kNetmailCharge,
                                    kMinSpace,
                                    kSwapOnDoor,
                                    kLocalLogonFree,
                                    kMinResume,
                                    kMiscPath,
                                    kUserEditAccess,
                                    kChangeVoteAccess,
                                    kUploadPath,
                                    kFileValidateAccess,
                                    kPostAccess,
                                    kAnonymousPostAccess,
                                    kAnonymousEmailAccess,
                                    kSeeAnonymousAccess,
                                    kSysopAccess,
                                    kCoSysopAccess,
                                    kMessageSysopAccess,
                                    kBbsListName,
                                    kBbsListText,
                                    kNewFilesName,
                                    kAllFilesName,
                                    kDoorPath,
                                    kSwapPath,
                                    kNewUserTime,
                                    kScreenSize,
                                    kNewUserFlags,
                                    kNewUserExpiry,
                                    kNewUserLines,
                                    kNewUserMode,
                                    kNewUserCredit,
                                    kMaxQuoteLines,
                                    kNewUserDownloadSecurity,
                                    kNewUserSecurity,
                                    kNetmailAccess,
                                    kNetmailCrashAccess,
                                    kDownloadAccess};
static_assert(FieldsLaidOut(kFields, kRecordSize));
}  // namespace tg::config

class TelegardConfig : public Record<tg::config::kRecordSize> {
 public:
  std::string dataDir() const { return Text(tg::config::kDataDir.offset); }
  std::string menuPath() const { return Text(tg::config::kMenuPath.offset); }
  std::string messagePath() const { return Text(tg::config::kMessagePath.offset); }
  std::string fileListPath() const { return Text(tg::config::kFileListPath.offset); }
};

}  // namespace korva
