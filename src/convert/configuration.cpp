// The first two stages: the Renegade system settings into CONFIG.TG and
// NETWORK.DAT, and the first record of SYSTEM.DAT.
#include "convert/configuration.h"

#include "console/pipe.h"
#include "convert/configuration_copy.h"
#include "convert/stages.h"
#include "platform/host/dirsearch.h"

namespace korva {

namespace {

using namespace rows;

namespace tg_config = tg::config;
namespace rg_config = rg::config;

// CONFIG.TG (target) from RENEGADE.DAT (source). Every byte not named here
// keeps the value that Telegard's own set-up gave it.
constexpr CopyRow kConfigRows[] = {
    Text(tg_config::kTempPath, rg_config::kTempPath),
    Text(tg_config::kLogsPath, rg_config::kLogsPath),
    Text(tg_config::kBbsName, rg_config::kBbsName),
    Text(tg_config::kBbsPhone, rg_config::kBbsPhone),
    Constant(tg_config::kPrivateSystem, 0),
    Text(tg_config::kSysopName, rg_config::kSysopName),
    Byte(tg_config::kNetworkLock, rg_config::kNetworkLock),
    Text(tg_config::kGuestUser, rg_config::kGuestUser),
    Text(tg_config::kSysopPassword, rg_config::kSysopPassword),
    Byte(tg_config::kMaxMassMail, rg_config::kMaxMassMail),
    Byte(tg_config::kMaxBatchFiles, rg_config::kMaxBatchFiles),
    Byte(tg_config::kMaxWaiting, rg_config::kMaxWaiting),
    Byte(tg_config::kSwapShell, rg_config::kSwapShell),
    Byte(tg_config::kSwapShellType, rg_config::kSwapShellType),
    Byte(tg_config::kCoSysopMaxWaiting, rg_config::kCoSysopMaxWaiting),
    Word(tg_config::kMaxBaud, rg_config::kMaxBaud),
    Word(tg_config::kMinBaud, rg_config::kMinBaud),
    Byte(tg_config::kMaxUploadBatch, rg_config::kMaxUploadBatch),
    Byte(tg_config::kFileCreditRatio, rg_config::kFileCreditRatio),
    Byte(tg_config::kUseFileCredits, rg_config::kUseFileCredits),
    Byte(tg_config::kBackSysopLogs, rg_config::kBackSysopLogs),
    Byte(tg_config::kMaxPrivatePosts, rg_config::kMaxPrivatePosts),
    Byte(tg_config::kMaxPublicPosts, rg_config::kMaxPublicPosts),
    Byte(tg_config::kMaxChatPages, rg_config::kMaxChatPages),
    Byte(tg_config::kChatPort, rg_config::kChatPort),
    RepeatedByte(tg_config::kNodeChat, rg_config::kSysopChat),  // the one byte into each of eight
    Bytes(tg_config::kDownloadRatio, rg_config::kDownloadRatio),
    LowBytes(tg_config::kTimeAllowed, rg_config::kTimeAllowed),
    LowBytes(tg_config::kCallsAllowed, rg_config::kCallsAllowed),
    Bytes(tg_config::kDownloadKRatio, rg_config::kDownloadKRatio),
    LowBytes(tg_config::kPostRatio, rg_config::kPostRatio),
    LowBytes(tg_config::kDownloadsOneDay, rg_config::kDownloadsOneDay),
    Bytes(tg_config::kDownloadKOneDay, rg_config::kDownloadKOneDay),
    Byte(tg_config::kMaxFeedback, rg_config::kMaxFeedback),
    Byte(tg_config::kEventWarning, rg_config::kEventWarning),
    Byte(tg_config::kWindowColour, rg_config::kWindowColour),
    Byte(tg_config::kStatusColour, rg_config::kWindowColour),  // the same source as the window's
    Byte(tg_config::kMaxLogonTries, rg_config::kMaxLogonTries),
    Byte(tg_config::kSysopColour, rg_config::kSysopColour),
    Byte(tg_config::kUserColour, rg_config::kUserColour),
    Byte(tg_config::kSlogType, rg_config::kSlogType),
    Constant(tg_config::kLogCalls, 1),
    Byte(tg_config::kTimeoutBell, rg_config::kTimeoutBell),
    Byte(tg_config::kTimeout, rg_config::kTimeout),
    Text(tg_config::kNewUserPassword, rg_config::kNewUserPassword),
    ConstantText(tg_config::kEmailBase, "EMAIL"),
    ConstantText(tg_config::kNetmailBase, "EMAIL"),
    Word(tg_config::kNetworkNode, rg_config::kNetworkNode),
    Constant(tg_config::kNetmailCharge, 0),
    Long(tg_config::kMinSpace, rg_config::kMinSpace),
    Constant(tg_config::kSwapOnDoor, 0),
    InvertedFlag(tg_config::kLocalLogonFree, rg_config::kLocalSecurity),
    Word(tg_config::kMinResume, rg_config::kMinResume),
    Text(tg_config::kMiscPath, rg_config::kMiscPath),
    Text(tg_config::kUserEditAccess, rg_config::kUserEditAccess),
    Text(tg_config::kChangeVoteAccess, rg_config::kChangeVoteAccess),
    Text(tg_config::kUploadPath, rg_config::kUploadPath),
    Text(tg_config::kFileValidateAccess, rg_config::kFileValidateAccess),
    Text(tg_config::kPostAccess, rg_config::kPostAccess),
    Text(tg_config::kAnonymousPostAccess, rg_config::kAnonymousPostAccess),
    Text(tg_config::kAnonymousEmailAccess, rg_config::kAnonymousEmailAccess),
    Text(tg_config::kSeeAnonymousAccess, rg_config::kSeeAnonymousAccess),
    Text(tg_config::kSysopAccess, rg_config::kSysopAccess),
    Text(tg_config::kCoSysopAccess, rg_config::kCoSysopAccess),
    Text(tg_config::kMessageSysopAccess, rg_config::kMessageSysopAccess),
    Text(tg_config::kBbsListName, rg_config::kBbsListName),
    Text(tg_config::kBbsListText, rg_config::kBbsListText),
    Text(tg_config::kNewFilesName, rg_config::kNewFilesName),
    Text(tg_config::kAllFilesName, rg_config::kAllFilesName),
    Text(tg_config::kDoorPath, rg_config::kDoorPath),
    Text(tg_config::kSwapPath, rg_config::kDoorPath),  // the same source as the door directory
    Word(tg_config::kNewUserTime, rg_config::kNewUserTime),
    Byte(tg_config::kScreenSize, rg_config::kScreenSize),
    Byte(tg_config::kNewUserFlags, rg_config::kNewUserFlags),
    Byte(tg_config::kNewUserExpiry, rg_config::kNewUserExpiry),
    Byte(tg_config::kNewUserLines, rg_config::kNewUserLines),
    // 2 for a closed system, else 1 when a new user applies, else 0.
    Choice(tg_config::kNewUserMode, Flag(rg_config::kClosedSystem),
           Flag(rg_config::kNewUserApplication)),
    Word(tg_config::kNewUserCredit, rg_config::kNewUserCredit),
    Word(tg_config::kMaxQuoteLines, rg_config::kMaxQuoteLines),
    ByteAsWord(tg_config::kNewUserDownloadSecurity, rg_config::kNewUserDownloadSecurity),
    ByteAsWord(tg_config::kNewUserSecurity, rg_config::kNewUserSecurity),
    Text(tg_config::kNetmailAccess, rg_config::kNetmailAccess),
    Text(tg_config::kNetmailCrashAccess, rg_config::kNetmailCrashAccess),
    Text(tg_config::kDownloadAccess, rg_config::kDownloadAccess),
};
// The source size comes first, then the target size. For a text row the target must hold the
// capacity plus the length byte, while on the source side only the length byte is checked. A
// LowBytes row needs twice as many source bytes as target bytes. Two rows that write the same
// target bytes are not detected; the later one wins.
static_assert(RowsFit(kConfigRows, RenegadeConfig::kSize, TelegardConfig::kSize));

namespace tg_network = tg::network;
namespace tg_system = tg::system;

// NETWORK.DAT record 0, built from zero bytes. The 20 address entries and the
// colour bytes are set by the stage below.
constexpr CopyRow kNetworkRows[] = {
    Text(tg_network::kOrigin, rg_config::kOrigin),
    Constant(tg_network::kNetworkFlags, 7),  // bits 0 to 2, then the bit table
    Text(tg_network::kInboundPath, rg_config::kInboundPath),
    Text(tg_network::kMessagePath, rg_config::kMessagePath),
    Zero(tg_network::kOutboundPath),
    Text(tg_network::kNetmailPath, rg_config::kNetmailPath),
    Constant(tg_network::kNetmailKind, 2),
    Zero(tg_network::kReserved),
};
// This covers the copy rows only. The addresses and colours that BuildNetworkRecord writes itself,
// and the bit table below, are outside this check, so a changed layout has to be compared with
// them by hand.
static_assert(RowsFit(kNetworkRows, RenegadeConfig::kSize, NetworkRecord::kSize));

// These rows can only set bits, so they add to the 7 that kNetworkRows stores, and a clear source
// bit leaves its target bit at 0. With bits 1 and 7 set in the first source byte and bit 1 clear
// in the second, the result is 7 + 16 + 32 = 55. The possible results run from 7 to 63.
constexpr BitRow kNetworkBits[] = {
    SetsBit(rg_config::kNetworkFlags, 1, tg_network::kNetworkFlags, 4),
    SetsBit(rg_config::kNetworkFlags2, 1, tg_network::kNetworkFlags, 3),
    SetsBit(rg_config::kNetworkFlags, 7, tg_network::kNetworkFlags, 5),
};

// SYSTEM.DAT record 0, built from zero bytes.
constexpr CopyRow kSystemRows[] = {
    Constant(tg_system::kKind, 2),
    Byte(tg_system::kVersion, rg_config::kSystemVersion),
    Byte(tg_system::kRevision, rg_config::kSystemRevision),
    Long(tg_system::kCalls, rg_config::kSystemCalls),
    Zero(tg_system::kCounters),
};
// The source is again the RENEGADE.DAT record, so the version, revision and call count come from
// the settings and not from a separate system file.
static_assert(RowsFit(kSystemRows, RenegadeConfig::kSize, TelegardSystemRecord::kSize));

// Takes nothing from an existing NETWORK.DAT: what is not set here or in the two tables stays
// zero. The source must already hold the settings that are to be converted.
NetworkRecord BuildNetworkRecord(const RenegadeConfig& source, const ColourScheme& scheme) {
  NetworkRecord network;
  // Each address's four 16-bit integers open its entry; the rest stays zero.
  for (std::size_t k = 0; k < rg_config::kAddressCount; ++k) {
    // The two tables advance by different strides, the target by a whole entry and the source by a
    // bare address. With four 16-bit integers to an address, k = 2 reads from 16 bytes into the
    // source table and writes at the start of the third target entry. The count is the source's,
    // so the target table needs at least that many entries.
    network.CopyBytesAt(tg_network::kAddresses.offset + tg_network::kAddressEntrySize * k,
                        source.BytesAt(rg_config::kAddresses.offset + rg_config::kAddressSize * k,
                                       rg_config::kAddressSize),
                        rg_config::kAddressSize);
  }
  // Each colour byte gets the same value, entry 0 of the chosen scheme.
  for (std::size_t i = 0; i < tg_network::kColours.size; ++i) {
    network.SetU8At(tg_network::kColours.offset + i, scheme.colour(0));
  }
  ApplyCopyRows(kNetworkRows, source, network);
  // Must follow the copy rows: their constant 7 replaces the whole flag byte and would wipe out
  // bits 3 to 5 if they had been set first.
  ApplyBitRows(kNetworkBits, source, network);
  return network;
}

}  // namespace

// Refreshes the shared run.renegade_config as well as writing the two files, so an
// UpdateSystemFile that runs afterwards copies from the newly read settings.
void ConvertConfiguration(Run& run) {
  ClearWindow(run.console);
  WritePipeAt(run.console, 1, 1,
              "|03Processing: |11Converting system configuration (RENEGADE.DAT)");

  // Read again: the file may have changed since set-up read it.
  run.renegade_config_file.Seek(0);
  // Overwrites the shared record in place, and has to come before both uses of it below: the copy
  // into CONFIG.TG and the building of the network record.
  run.renegade_config_file.Read(run.renegade_config.data(), 1);

  TelegardStore& store = run.telegard;
  // Loading comes first because the table sets only some of the fields; the others are saved again
  // with the values read here.
  store.LoadTelegardConfig();
  TelegardConfig config = store.config();
  // Changes the local record only; nothing reaches CONFIG.TG until the save below. The LowBytes
  // rows keep the low half of each 16-bit entry, so 90 stays 90 and 300 becomes 44. The inverted
  // flag gives 1 for a source byte of 0 and 0 for any other value.
  ApplyCopyRows(kConfigRows, run.renegade_config, config);
  // Depends on the settings and the colour scheme, not on the CONFIG.TG record being edited.
  store.WriteNetworkRecord(BuildNetworkRecord(run.renegade_config, run.colour_scheme));
  store.SaveTelegardConfig(config);
  run.report.Say("CONFIG.TG and NETWORK.DAT written");
}

// Builds the new record in full before the file is opened. Unlike CONFIG.TG, the old contents are
// not read, so no earlier value of this record is carried over.
void UpdateSystemFile(Run& run) {
  std::string name = run.telegard.DataFile("SYSTEM.DAT");
  // Tested before the open; a missing file is a normal case that ends the stage without a line in
  // the report.
  if (!FileExists(run.host, name)) return;  // never created
  TelegardSystemRecord system;
  ApplyCopyRows(kSystemRows, run.renegade_config, system);
  File file =
      File::Open(run.host, name, TelegardSystemRecord::kSize, run.host.sharing.default_open_mode);
  file.Seek(0);
  // The file was opened with the record's size, so the 1 counts records, not bytes, and position 0
  // is the first record.
  file.Write(system.data(), 1);
  file.Close();
  run.report.Say("SYSTEM.DAT record 0 replaced");
}

}  // namespace korva
