// The configuration stages: RENEGADE.DAT into CONFIG.TG and NETWORK.DAT, and
// the first record of SYSTEM.DAT.
#include "convert/configuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "console/pipe.h"
#include "convert/stages.h"
#include "platform/host/error.h"
#include "support/board.h"
#include "support/fields.h"

namespace korva {
namespace {

using testing::TestBoard;

namespace rc = rg::config;
namespace tc = tg::config;
namespace tn = tg::network;
namespace ts = tg::system;
using testing::HexIn;
using testing::NumberIn;
using testing::SetField;
using testing::TextIn;

// Bytes with a different value at almost every offset, so that a byte taken
// from the wrong place shows.
template <std::size_t N>
void FillPattern(Record<N>& record, int multiplier, int offset) {
  // The sum is cut to a byte: with 37 and 11, byte 0 is 11 and byte 7 is 270 - 256 = 14. An odd
  // multiplier gives 256 different values before the pattern repeats.
  for (std::size_t i = 0; i < N; ++i)
    record.SetU8At(i, static_cast<std::uint8_t>(i * multiplier + offset));
}

// Tests change source or original first and then call Convert, which writes both to the board's
// files; Saved and Network read the results back from there.
class ConfigurationTest : public ::testing::Test {
 protected:
  // The patterns go in first and the directory texts over them, since the stages need paths that
  // exist on the test board. The two records use different patterns, so that a byte kept from
  // CONFIG.TG can be told from one copied out of RENEGADE.DAT.
  ConfigurationTest() {
    FillPattern(source, 37, 11);
    SetField(source, rc::kDataDir, TestBoard::kRenegadeData);
    SetField(source, rc::kMenuPath, TestBoard::kRenegadeMenus);
    SetField(source, rc::kMessagePath, TestBoard::kRenegadeMessages);
    FillPattern(original, 59, 3);
    SetField(original, tc::kDataDir, TestBoard::kTelegardData);
    // Colour 0 of the scheme, the value NetworkRecord expects in every colour byte of NETWORK.DAT.
    board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset, 0x1E);
  }

  // Writes RENEGADE.DAT and CONFIG.TG, opens RENEGADE.DAT as set-up leaves
  // it, and runs the first stage.
  void Convert() {
    // Both files are written again on each call, so a test may call this in a loop and start each
    // time from the present source and original. NETWORK.DAT is not reset and stays as the call
    // before left it.
    board.WriteRecords<RenegadeConfig::kSize>("C:\\RG\\RENEGADE.DAT", {source});
    board.WriteRecords<TelegardConfig::kSize>("C:\\TG\\CONFIG.TG", {original});
    board.run.renegade_config_file =
        File::OpenRead(board.run.host, "C:\\RG\\RENEGADE.DAT", RenegadeConfig::kSize);
    ConvertConfiguration(board.run);
  }
  // The check on the size keeps a missing record from being read; the test then fails on the count
  // and goes on with an unfilled record.
  TelegardConfig Saved() const {
    auto records = board.ReadRecords<TelegardConfig::kSize>("C:\\TG\\CONFIG.TG");
    EXPECT_EQ(records.size(), 1u);
    TelegardConfig saved;
    if (!records.empty()) saved.CopyBytes(0, records[0].data(), TelegardConfig::kSize);
    return saved;
  }
  // Looks at the first record only, as the file may hold more.
  NetworkRecord Network() const {
    auto records = board.ReadRecords<NetworkRecord::kSize>("C:\\TG\\DATA\\NETWORK.DAT");
    EXPECT_FALSE(records.empty());
    return records.empty() ? NetworkRecord{} : records[0];
  }

  TestBoard board;
  // What RENEGADE.DAT will hold at the next Convert.
  RenegadeConfig source;
  // CONFIG.TG as it stands before the conversion, the reference for every byte that must survive
  // it.
  TelegardConfig original;
};

// What each field copies is checked against the sample board's generator
// (sample_board_test.cpp); here, texts of every length and the record kept.
TEST_F(ConfigurationTest, TextsAreCutToTheirTargets) {
  // Some strings shorter than their target, some longer, one empty.
  SetField(source, rc::kTempPath, "Renegade Central");
  SetField(source, rc::kBbsName, std::string(40, 'x'));               // into a target of 80: whole
  source.SetTextAt(rc::kSysopName.offset, 40, std::string(40, 'y'));  // into a target of 30: cut
  // An empty text has to be written like any other, because the target holds pattern bytes
  // beforehand.
  SetField(source, rc::kGuestUser, "");
  // 50 characters, of which the target keeps the first eight.
  SetField(source, rc::kBbsListText, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx");
  Convert();
  TelegardConfig saved = Saved();
  EXPECT_EQ(TextIn(saved, tc::kTempPath), "Renegade Central");
  EXPECT_EQ(TextIn(saved, tc::kBbsName), std::string(40, 'x'));
  EXPECT_EQ(TextIn(saved, tc::kSysopName), std::string(30, 'y'));
  EXPECT_EQ(TextIn(saved, tc::kGuestUser), "");
  EXPECT_EQ(TextIn(saved, tc::kBbsListText), "ABCDEFGH");
  // The stage holds what it saved; later stages read their directories there.
  EXPECT_EQ(board.run.telegard.config(), saved);
}

TEST_F(ConfigurationTest, EveryOtherByteIsKept) {
  Convert();
  TelegardConfig saved = Saved();
  int kept = 0;
  for (std::size_t at = 0; at < TelegardConfig::kSize; ++at) {
    // Bytes inside a named field may change, so only those outside all of them are compared.
    if (InsideAField(tc::kFields, at)) continue;
    EXPECT_EQ(saved.U8At(at), original.U8At(at)) << "byte " << at;
    ++kept;
  }
  // Guards the loop itself: if the field table came to cover nearly the whole record, the loop
  // would skip almost everything and still pass.
  EXPECT_GT(kept, 3000);
  // Among them the gaps between the written fields and the record's end, and
  // the directories the later stages read (named, but only read).
  EXPECT_EQ(saved.dataDir(), TestBoard::kTelegardData);
  // Offsets next to chosen fields, besides the first two bytes and the last byte of the record;
  // end() is the first byte after its field. The loop above would silently skip a gap that a field
  // had grown over, whereas the check below fails on it.
  const std::size_t gaps[] = {0,
                              1,
                              tc::kWindowColour.offset - 2u,
                              tc::kSysopColour.offset - 1u,
                              tc::kSlogType.offset - 1u,
                              tc::kTimeoutBell.offset - 1u,
                              tc::kDownloadAccess.end(),
                              TelegardConfig::kSize - 1};
  for (std::size_t gap : gaps) {
    EXPECT_FALSE(InsideAField(tc::kFields, gap)) << "byte " << gap;
    EXPECT_EQ(saved.U8At(gap), original.U8At(gap)) << "byte " << gap;
  }
}

TEST_F(ConfigurationTest, SpecialRows) {
  struct Set {
    Field field;
    // Counted in bytes, not entries. In a table of 16-bit values entry n is at 2 * n, so entry 255
    // has its low byte at 510 and its high byte at 511, while in a target table of bytes it is at
    // 255.
    std::size_t at;  // the byte of the field
    int value;
  };
  struct Case {
    const char* what;
    std::vector<Set> in;   // RENEGADE.DAT bytes
    std::vector<Set> out;  // CONFIG.TG bytes
  };
  // The 16-bit tables are stored low byte first and only the low byte is kept: 300 is 1 * 256 +
  // 44, so the bytes are 44 and 1 and the target gets 44. For the new-user mode the closed flag
  // outranks the application flag, so both together give 2, not 3. The last case sets no input,
  // because its targets do not depend on the source.
  const Case cases[] = {
      {"a local security flag of 0 is inverted to 1",
       {{rc::kLocalSecurity, 0, 0}},
       {{tc::kLocalLogonFree, 0, 1}}},
      {"... of 1 to 0", {{rc::kLocalSecurity, 0, 1}}, {{tc::kLocalLogonFree, 0, 0}}},
      {"... of 255 to 0", {{rc::kLocalSecurity, 0, 255}}, {{tc::kLocalLogonFree, 0, 0}}},
      {"neither new-user flag: 0",
       {{rc::kNewUserApplication, 0, 0}, {rc::kClosedSystem, 0, 0}},
       {{tc::kNewUserMode, 0, 0}}},
      {"applications only: 1",
       {{rc::kNewUserApplication, 0, 1}, {rc::kClosedSystem, 0, 0}},
       {{tc::kNewUserMode, 0, 1}}},
      {"applications only, any non-zero value: 1",
       {{rc::kNewUserApplication, 0, 0x80}, {rc::kClosedSystem, 0, 0}},
       {{tc::kNewUserMode, 0, 1}}},
      {"closed only: 2",
       {{rc::kNewUserApplication, 0, 0}, {rc::kClosedSystem, 0, 1}},
       {{tc::kNewUserMode, 0, 2}}},
      {"both: 2",
       {{rc::kNewUserApplication, 0, 1}, {rc::kClosedSystem, 0, 1}},
       {{tc::kNewUserMode, 0, 2}}},
      {"entry 0 of 300 becomes 44",
       {{rc::kTimeAllowed, 0, 44}, {rc::kTimeAllowed, 1, 1}},
       {{tc::kTimeAllowed, 0, 44}}},
      {"entry 255 of 256 becomes 0",
       {{rc::kTimeAllowed, 510, 0}, {rc::kTimeAllowed, 511, 1}},
       {{tc::kTimeAllowed, 255, 0}}},
      {"entry 7 of ABCDh becomes CDh",
       {{rc::kCallsAllowed, 14, 0xCD}, {rc::kCallsAllowed, 15, 0xAB}},
       {{tc::kCallsAllowed, 7, 0xCD}}},
      {"entry 1 of the third table",
       {{rc::kPostRatio, 2, 0x34}, {rc::kPostRatio, 3, 0x12}},
       {{tc::kPostRatio, 1, 0x34}}},
      {"entry 255 of the fourth table",
       {{rc::kDownloadsOneDay, 510, 0x99}, {rc::kDownloadsOneDay, 511, 0xFF}},
       {{tc::kDownloadsOneDay, 255, 0x99}}},
      {"the window colour into both colours",
       {{rc::kWindowColour, 0, 0x5C}},
       {{tc::kWindowColour, 0, 0x5C}, {tc::kStatusColour, 0, 0x5C}}},
      {"the chat byte into each of the eight nodes",
       {{rc::kSysopChat, 0, 0xA5}},
       {{tc::kNodeChat, 0, 0xA5},
        {tc::kNodeChat, 1, 0xA5},
        {tc::kNodeChat, 2, 0xA5},
        {tc::kNodeChat, 3, 0xA5},
        {tc::kNodeChat, 4, 0xA5},
        {tc::kNodeChat, 5, 0xA5},
        {tc::kNodeChat, 6, 0xA5},
        {tc::kNodeChat, 7, 0xA5}}},
      {"a byte as a 16-bit value has a zero high byte",
       {{rc::kNewUserDownloadSecurity, 0, 0xFE}},
       {{tc::kNewUserDownloadSecurity, 0, 0xFE}, {tc::kNewUserDownloadSecurity, 1, 0}}},
      {"the constants",
       {},
       {{tc::kPrivateSystem, 0, 0},
        {tc::kLogCalls, 0, 1},
        {tc::kNetmailCharge, 0, 0},
        {tc::kSwapOnDoor, 0, 0}}},
  };
  // The source is not reset between cases, so bytes set by one stay for the next. Each case
  // therefore sets every source byte its result depends on, even where the value is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const Set& set : c.in) {
      source.SetU8At(set.field.offset + set.at, static_cast<std::uint8_t>(set.value));
    }
    Convert();
    TelegardConfig saved = Saved();
    for (const Set& set : c.out) {
      EXPECT_EQ(saved.U8At(set.field.offset + set.at), set.value)
          << "byte " << set.field.offset + set.at;
    }
  }
}

// One source text goes to two targets, and each must receive it, cut in the same way.
TEST_F(ConfigurationTest, RepeatedSourceStrings) {
  // The text has 51 characters; the first 40, up to "some", fit the target.
  source.SetTextAt(rc::kDoorPath.offset, 60,
                   std::string("A text of fifty characters and then some more of it"));
  Convert();
  TelegardConfig saved = Saved();
  EXPECT_EQ(TextIn(saved, tc::kDoorPath), "A text of fifty characters and then some");
  EXPECT_EQ(TextIn(saved, tc::kSwapPath), TextIn(saved, tc::kDoorPath));
  // Both message bases get the same name, which this test puts nowhere in the source.
  EXPECT_EQ(TextIn(saved, tc::kEmailBase), "EMAIL");
  EXPECT_EQ(TextIn(saved, tc::kNetmailBase), "EMAIL");
}

// The two copies differ on purpose, so the result shows which of them the stage used.
TEST_F(ConfigurationTest, RenegadeDatIsReadAgain) {
  // Set-up's copy is stale; the file's record is the one converted.
  SetField(board.run.renegade_config, rc::kTempPath, "Stale");
  SetField(source, rc::kTempPath, "Fresh");
  Convert();
  EXPECT_EQ(TextIn(Saved(), tc::kTempPath), "Fresh");
  // The stage also replaces the stale copy in memory, so the run and the file agree afterwards.
  EXPECT_EQ(board.run.renegade_config, source);
}

TEST_F(ConfigurationTest, ScreenShowsOnlyTheHeading) {
  // Placed inside the window, below the heading, so that it remains visible unless the stage
  // clears the window first.
  board.console.screen().GotoXY(1, 5);
  WritePlain(board.console, "left over from set-up");
  Convert();
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting system configuration (RENEGADE.DAT)");
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(board.WindowRow(row), "") << "row " << row;
  const Screen& screen = board.console.screen();
  int top = screen.window_top();
  // At takes screen rows, so the window's top row stands for window row 1. "Processing: " fills
  // columns 1 to 12 in attribute 3, and the 46 characters after it fill columns 13 to 58 in
  // attribute 11.
  EXPECT_EQ(screen.At(1, top).attr, 3);
  EXPECT_EQ(screen.At(12, top).attr, 3);
  EXPECT_EQ(screen.At(13, top).attr, 11);
  EXPECT_EQ(screen.At(58, top).attr, 11);  // the closing parenthesis
}

// NETWORK.DAT: one record, from zero bytes.
TEST_F(ConfigurationTest, NetworkRecord) {
  // Every part gets its own number, so a swapped address or part shows: address 2, part 3 holds
  // 2301.
  for (std::size_t k = 0; k < rc::kAddressCount; ++k) {
    for (std::size_t part = 0; part < 4; ++part) {
      source.SetU16At(rc::kAddresses.offset + rc::kAddressSize * k + 2 * part,
                      static_cast<std::uint16_t>(1000 * k + 100 * part + 1));
    }
  }
  // 55 characters, of which the target keeps 50.
  source.SetTextAt(rc::kOrigin.offset, 58, std::string(55, 'o'));
  SetField(source, rc::kInboundPath, "C:\\FD\\INBOUND\\");
  SetField(source, rc::kNetmailPath, "C:\\RG\\NETMAIL\\");
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x4F);  // colour 1: not used
  Convert();
  NetworkRecord net = Network();

  // Collects the offset of each byte the checks below account for; the loop at the end requires
  // zero in all the others.
  std::set<std::size_t> set_bytes;
  for (std::size_t k = 0; k < rc::kAddressCount; ++k) {
    for (std::size_t part = 0; part < 4; ++part) {
      SCOPED_TRACE(::testing::Message() << "address " << k << " part " << part);
      // Entries are placed by the target's own entry size, not the source's; bytes of an entry
      // beyond its four numbers are left out of set_bytes and so must be zero.
      const std::size_t at = tn::kAddresses.offset + tn::kAddressEntrySize * k + 2 * part;
      EXPECT_EQ(net.U16At(at), 1000 * k + 100 * part + 1);
      set_bytes.insert(at);
      set_bytes.insert(at + 1);
    }
  }
  // A text is stored as a length byte and its characters, hence the <=: the 14 characters of the
  // inbound path account for 15 bytes. What follows the text in its field must still be zero.
  auto expect_text = [&](Field field, const std::string& text) {
    EXPECT_EQ(TextIn(net, field), text) << "text at " << field.offset;
    for (std::size_t i = 0; i <= text.size(); ++i) set_bytes.insert(field.offset + i);
  };
  // Accounts for one byte only, which suits the byte fields it is used on; any further byte of a
  // wider field would have to be zero.
  auto expect = [&](Field field, std::uint64_t value) {
    EXPECT_EQ(NumberIn(net, field), value) << "byte " << field.offset;
    set_bytes.insert(field.offset);
  };
  expect_text(tn::kOrigin, std::string(50, 'o'));
  // Each byte is checked as a field of its own, and all must hold colour 0, although colour 1 of
  // the scheme was given another value above.
  for (std::size_t i = 0; i < tn::kColours.size; ++i) {
    expect(ByteField(static_cast<std::uint16_t>(tn::kColours.offset + i)), 0x1E);
  }
  // The lowest three bits are set whatever the source holds. Bit 1 of the first flag byte moves to
  // bit 4 and its bit 7 to bit 5; bit 1 of the second byte moves to bit 3.
  expect(tn::kNetworkFlags, 7u | (source.Bit(rc::kNetworkFlags.offset, 1) << 4) |
                                (source.Bit(rc::kNetworkFlags2.offset, 1) << 3) |
                                (source.Bit(rc::kNetworkFlags.offset, 7) << 5));
  expect_text(tn::kInboundPath, "C:\\FD\\INBOUND\\");
  expect_text(tn::kMessagePath, TestBoard::kRenegadeMessages);
  expect_text(tn::kNetmailPath, "C:\\RG\\NETMAIL\\");
  expect(tn::kNetmailKind, 2);
  // Shows that the record was built from zero bytes and that nothing else of the source found its
  // way into it.
  for (std::size_t at = 0; at < NetworkRecord::kSize; ++at) {
    if (!set_bytes.count(at)) {
      EXPECT_EQ(net.U8At(at), 0) << "byte " << at;
    }
  }
}

TEST_F(ConfigurationTest, NetworkFlagBits) {
  struct Case {
    int network_flags, network_flags2, flags;
  };
  // In the case of 82h and 02h, bit 1 gives 10h, bit 7 gives 20h and the second byte gives 08h;
  // with the fixed 07h that makes 3Fh. The last case sets every bit but those three, and only the
  // 07h remains.
  const Case cases[] = {
      {0x00, 0x00, 0x07}, {0x02, 0x00, 0x17}, {0x00, 0x02, 0x0F},
      {0x80, 0x00, 0x27}, {0x82, 0x02, 0x3F}, {0x7D, 0xFD, 0x07},  // every other bit is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.network_flags << " " << c.network_flags2);
    SetField(source, rc::kNetworkFlags, static_cast<std::uint64_t>(c.network_flags));
    SetField(source, rc::kNetworkFlags2, static_cast<std::uint64_t>(c.network_flags2));
    // From the second round on NETWORK.DAT already exists, so a flag left over from the case
    // before would show as well.
    Convert();
    EXPECT_EQ(NumberIn(Network(), tn::kNetworkFlags), std::uint64_t(c.flags));
  }
}

TEST_F(ConfigurationTest, ExistingNetworkFileKeepsItsLaterRecords) {
  std::vector<NetworkRecord> existing(3);
  // Each record has its own fill byte, 31h, 32h and 33h, so records that were lost or changed
  // places can be told apart.
  for (int r = 0; r < 3; ++r) std::fill_n(existing[r].data(), NetworkRecord::kSize, 0x31 + r);
  board.WriteRecords("C:\\TG\\DATA\\NETWORK.DAT", existing);
  Convert();
  auto records = board.ReadRecords<NetworkRecord::kSize>("C:\\TG\\DATA\\NETWORK.DAT");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(NumberIn(records[0], tn::kNetmailKind), 2u);
  // HexIn gives two digits a byte. These bytes held 31h before, so zeros prove that the first
  // record was replaced whole and not merged with the old one.
  EXPECT_EQ(HexIn(records[0], tn::kReserved), std::string(2 * tn::kReserved.size, '0'));
  EXPECT_EQ(records[1], existing[1]);
  EXPECT_EQ(records[2], existing[2]);
}

TEST_F(ConfigurationTest, MissingNetworkFileIsCreatedWithOneRecord) {
  // Makes sure the board does not supply the file itself, or the test would prove nothing about
  // creating it.
  ASSERT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));
  Convert();
  EXPECT_EQ(board.ReadFile("C:\\TG\\DATA\\NETWORK.DAT").size(), NetworkRecord::kSize);
}

TEST_F(ConfigurationTest, MissingConfigStopsWithError2) {
  // The steps of Convert are repeated here without CONFIG.TG, since Convert would write that file
  // too.
  board.WriteRecords<RenegadeConfig::kSize>("C:\\RG\\RENEGADE.DAT", {source});
  board.run.renegade_config_file =
      File::OpenRead(board.run.host, "C:\\RG\\RENEGADE.DAT", RenegadeConfig::kSize);
  try {
    ConvertConfiguration(board.run);
    // Reached only when the stage returns normally, which has to count as a failure.
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
  }
  // The error must come before NETWORK.DAT is touched, so a failed run leaves no half of the
  // conversion behind.
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));
}

// SYSTEM.DAT: record 0 replaced when the file exists, never created.
class SystemFileTest : public ConfigurationTest {};

TEST_F(SystemFileTest, MissingFileIsNotCreated) {
  Convert();
  // Runs after Convert, which puts the Telegard configuration with its directories into the run.
  UpdateSystemFile(board.run);
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\SYSTEM.DAT"));
}

TEST_F(SystemFileTest, FirstRecordIsReplacedAndTheRestKept) {
  SetField(source, rc::kSystemVersion, 0x12u);
  SetField(source, rc::kSystemRevision, 0x34u);
  // A value with its top bit set and four different bytes, so that a cut to 16 bits or a wrong
  // byte order would show.
  SetField(source, rc::kSystemCalls, 0xDEADBEEFu);
  std::vector<TelegardSystemRecord> existing(2);
  // With a fill other than zero, any old counter carried over into the new record would be
  // noticed.
  std::fill_n(existing[0].data(), TelegardSystemRecord::kSize, 0xAA);
  std::fill_n(existing[1].data(), TelegardSystemRecord::kSize, 0xBB);
  board.WriteRecords("C:\\TG\\DATA\\SYSTEM.DAT", existing);
  Convert();
  UpdateSystemFile(board.run);
  auto records = board.ReadRecords<TelegardSystemRecord::kSize>("C:\\TG\\DATA\\SYSTEM.DAT");
  ASSERT_EQ(records.size(), 2u);
  // Starts from zero bytes, so comparing whole records also requires zero in every field not set
  // here.
  TelegardSystemRecord expected;
  SetField(expected, ts::kKind, 2u);
  SetField(expected, ts::kVersion, 0x12u);
  SetField(expected, ts::kRevision, 0x34u);
  SetField(expected, ts::kCalls, 0xDEADBEEFu);
  EXPECT_EQ(records[0], expected);  // the counters zero, whatever they held
  EXPECT_EQ(records[1], existing[1]);
}

TEST_F(SystemFileTest, ItDrawsNothing) {
  // The file has to exist, because without it the stage has nothing to update and the test would
  // show little.
  board.WriteFile("C:\\TG\\DATA\\SYSTEM.DAT",
                  std::vector<std::uint8_t>(TelegardSystemRecord::kSize, 0));
  Convert();
  // A copy, not a reference, taken after Convert has drawn its heading, so that only what
  // UpdateSystemFile draws could make a difference.
  Screen before = board.console.screen();
  UpdateSystemFile(board.run);
  for (int row = 1; row <= Screen::kRows; ++row) {
    // Compares the text of the rows; attributes and the cursor are not looked at.
    EXPECT_EQ(board.console.screen().RowText(row), before.RowText(row));
  }
}

}  // namespace
}  // namespace korva
