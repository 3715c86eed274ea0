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
#include "platform/error.h"
#include "support/board.h"

namespace korva {
namespace {

using testing::TestBoard;

// What the stage must put into CONFIG.TG, written as the layout states it:
// target offset, source offset, the kind of value, and its size (a string's
// capacity, a table's entries, a constant's value).
enum Expect {
  kString,        // the first n characters of the source text
  kByte,          // one byte
  kWord,          // 16 bits
  kLong,          // 32 bits
  kValue,         // the byte n
  kEmail,         // the text "EMAIL", capacity n
  kTable,         // n bytes unchanged
  kLowBytes,      // the low byte of each of n 16-bit source entries
  kSameByte,      // the one source byte into each of n bytes
  kInvertedFlag,  // 1 when the source byte is 0, else 0
  kThreeWay,      // 2 when flag source + 1 is set, else 1 when flag source is, else 0
  kByteAsWord,    // the source byte, then a zero high byte
};

struct ConfigRow {
  int target, source;
  Expect kind;
  int n;
};

const ConfigRow kConfigTable[] = {
    {722, 328, kString, 40},       {763, 287, kString, 40},      {1004, 369, kString, 80},
    {1085, 410, kString, 20},      {1106, 0, kValue, 0},         {1157, 423, kString, 30},
    {1188, 6362, kByte, 1},        {1189, 2298, kString, 8},     {1207, 481, kString, 20},
    {1228, 1029, kByte, 1},        {1229, 1031, kByte, 1},       {1230, 1009, kByte, 1},
    {1231, 1025, kByte, 1},        {1232, 1026, kByte, 1},       {1233, 1023, kByte, 1},
    {1334, 454, kWord, 2},         {1336, 456, kWord, 2},        {1339, 1033, kByte, 1},
    {1340, 1034, kByte, 1},        {1341, 1035, kByte, 1},       {1343, 1011, kByte, 1},
    {1370, 997, kByte, 1},         {1371, 1003, kByte, 1},       {1372, 1004, kByte, 1},
    {1572, 6128, kByte, 1},        {1573, 480, kSameByte, 8},    {1631, 2307, kTable, 512},
    {2143, 2819, kLowBytes, 256},  {2399, 3331, kLowBytes, 256}, {2655, 3843, kTable, 512},
    {3167, 4355, kLowBytes, 256},  {3423, 4867, kLowBytes, 256}, {3679, 5379, kTable, 512},
    {5217, 1002, kByte, 1},        {5219, 1012, kByte, 1},       {5220, 1013, kByte, 1},
    {5221, 1013, kByte, 1},        {5222, 1014, kByte, 1},       {5224, 1015, kByte, 1},
    {5225, 1016, kByte, 1},        {5227, 1018, kByte, 1},       {5228, 0, kValue, 1},
    {5230, 1021, kByte, 1},        {5231, 1022, kByte, 1},       {5275, 2289, kString, 8},
    {5284, 0, kEmail, 8},          {5293, 0, kEmail, 8},         {5302, 5954, kWord, 2},
    {5304, 0, kValue, 0},          {5306, 470, kLong, 4},        {5377, 0, kValue, 0},
    {5414, 479, kInvertedFlag, 1}, {5552, 1005, kWord, 2},       {5639, 6083, kString, 40},
    {5680, 700, kString, 40},      {5721, 721, kString, 40},     {5762, 5997, kString, 40},
    {5803, 889, kString, 40},      {5844, 742, kString, 40},     {5885, 763, kString, 40},
    {5926, 784, kString, 40},      {5967, 805, kString, 40},     {6110, 574, kString, 40},
    {6151, 595, kString, 40},      {6192, 658, kString, 40},     {6274, 6158, kString, 8},
    {6283, 6167, kString, 8},      {6292, 6218, kString, 8},     {6301, 6269, kString, 8},
    {6310, 6320, kString, 40},     {6351, 6320, kString, 40},    {6433, 2269, kWord, 2},
    {6757, 1024, kByte, 1},        {6760, 2268, kByte, 1},       {6762, 2263, kByte, 1},
    {6764, 2261, kByte, 1},        {6765, 2257, kThreeWay, 1},   {6766, 2264, kWord, 2},
    {6768, 1007, kWord, 2},        {6772, 2260, kByteAsWord, 2}, {6774, 2259, kByteAsWord, 2},
    {6785, 826, kString, 40},      {6826, 847, kString, 40},     {6867, 931, kString, 40},
};

// The fields of CONFIG.TG the stage may change (offset, width in bytes);
// every other byte must come out as it went in.
const std::pair<int, int> kWrittenFields[] = {
    {722, 41},   {763, 41},   {1004, 81},  {1085, 21},  {1106, 1},   {1157, 31},  {1188, 1},
    {1189, 9},   {1207, 21},  {1228, 6},   {1334, 2},   {1336, 2},   {1339, 3},   {1343, 1},
    {1370, 3},   {1572, 9},   {1631, 512}, {2143, 256}, {2399, 256}, {2655, 512}, {3167, 256},
    {3423, 256}, {3679, 512}, {5217, 1},   {5219, 4},   {5224, 1},   {5225, 1},   {5227, 1},
    {5228, 1},   {5230, 1},   {5231, 1},   {5275, 9},   {5284, 9},   {5293, 9},   {5302, 2},
    {5304, 1},   {5306, 4},   {5377, 1},   {5414, 1},   {5552, 2},   {5639, 41},  {5680, 41},
    {5721, 41},  {5762, 41},  {5803, 41},  {5844, 41},  {5885, 41},  {5926, 41},  {5967, 41},
    {6110, 41},  {6151, 41},  {6192, 41},  {6274, 9},   {6283, 9},   {6292, 9},   {6301, 9},
    {6310, 41},  {6351, 41},  {6433, 2},   {6757, 1},   {6760, 1},   {6762, 1},   {6764, 1},
    {6765, 1},   {6766, 2},   {6768, 2},   {6772, 2},   {6774, 2},   {6785, 41},  {6826, 41},
    {6867, 41},
};

// The target bytes a row sets, with their values, for a given source.
std::vector<std::pair<int, std::uint8_t>> ExpectedBytes(const ConfigRow& row,
                                                        const RenegadeConfig& source) {
  std::vector<std::pair<int, std::uint8_t>> out;
  auto put = [&out](int at, int value) { out.emplace_back(at, static_cast<std::uint8_t>(value)); };
  const std::uint8_t* s = source.data() + row.source;
  switch (row.kind) {
    case kString: {
      int length = std::min<int>(s[0], row.n);
      put(row.target, length);
      for (int i = 0; i < length; ++i) put(row.target + 1 + i, s[1 + i]);
      break;
    }
    case kEmail:
      put(row.target, 5);
      for (int i = 0; i < 5; ++i) put(row.target + 1 + i, "EMAIL"[i]);
      break;
    case kByte:
    case kWord:
    case kLong:
    case kTable:
      for (int i = 0; i < row.n; ++i) put(row.target + i, s[i]);
      break;
    case kValue:
      put(row.target, row.n);
      break;
    case kLowBytes:
      for (int i = 0; i < row.n; ++i) put(row.target + i, s[2 * i]);
      break;
    case kSameByte:
      for (int i = 0; i < row.n; ++i) put(row.target + i, s[0]);
      break;
    case kInvertedFlag:
      put(row.target, s[0] == 0 ? 1 : 0);
      break;
    case kThreeWay:
      put(row.target, s[1] != 0 ? 2 : s[0] != 0 ? 1 : 0);
      break;
    case kByteAsWord:
      put(row.target, s[0]);
      put(row.target + 1, 0);
      break;
  }
  return out;
}

// Bytes with a different value at almost every offset, so that a byte taken
// from the wrong place shows.
template <std::size_t N>
void FillPattern(Record<N>& record, int multiplier, int offset) {
  for (std::size_t i = 0; i < N; ++i)
    record.SetU8At(i, static_cast<std::uint8_t>(i * multiplier + offset));
}

class ConfigurationTest : public ::testing::Test {
 protected:
  ConfigurationTest() {
    FillPattern(source, 37, 11);
    source.SetText(0, 40, TestBoard::kRenegadeData);
    source.SetText(82, 40, TestBoard::kRenegadeMenus);
    source.SetText(164, 40, TestBoard::kRenegadeMessages);
    FillPattern(original, 59, 3);
    original.SetText(2, 79, TestBoard::kTelegardData);
    board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset, 0x1E);
  }

  // Writes RENEGADE.DAT and CONFIG.TG, opens RENEGADE.DAT as set-up leaves
  // it, and runs the first stage.
  void Convert() {
    board.WriteRecords<RenegadeConfig::kSize>("C:\\RG\\RENEGADE.DAT", {source});
    board.WriteRecords<TelegardConfig::kSize>("C:\\TG\\CONFIG.TG", {original});
    board.run.renegade_config_file =
        File::OpenRead(board.run.host, "C:\\RG\\RENEGADE.DAT", RenegadeConfig::kSize);
    ConvertConfiguration(board.run);
  }
  TelegardConfig Saved() const {
    auto records = board.ReadRecords<TelegardConfig::kSize>("C:\\TG\\CONFIG.TG");
    EXPECT_EQ(records.size(), 1u);
    TelegardConfig saved;
    if (!records.empty()) saved.CopyBytes(0, records[0].data(), TelegardConfig::kSize);
    return saved;
  }
  NetworkRecord Network() const {
    auto records = board.ReadRecords<NetworkRecord::kSize>("C:\\TG\\DATA\\NETWORK.DAT");
    EXPECT_FALSE(records.empty());
    return records.empty() ? NetworkRecord{} : records[0];
  }

  TestBoard board;
  RenegadeConfig source;
  TelegardConfig original;
};

TEST_F(ConfigurationTest, EveryRowOfTheTable) {
  // Some strings shorter than their target, some longer, one empty.
  source.SetText(328, 40, "Renegade Central");
  source.SetText(369, 40, std::string(40, 'x'));  // into a target of 80: whole
  source.SetText(423, 40, std::string(40, 'y'));  // into a target of 30: cut
  source.SetText(2298, 8, "");
  source.SetText(6167, 50, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwx");
  Convert();
  TelegardConfig saved = Saved();
  for (const ConfigRow& row : kConfigTable) {
    for (auto [at, value] : ExpectedBytes(row, source)) {
      EXPECT_EQ(saved.U8At(at), value)
          << "target " << row.target << " byte " << at << " from " << row.source;
    }
  }
  EXPECT_EQ(saved.Text(722), "Renegade Central");
  EXPECT_EQ(saved.Text(1004), std::string(40, 'x'));
  EXPECT_EQ(saved.Text(1157), std::string(30, 'y'));
  EXPECT_EQ(saved.Text(1189), "");
  EXPECT_EQ(saved.Text(6283), "ABCDEFGH");
  // The stage holds what it saved; later stages read their directories there.
  EXPECT_EQ(board.run.telegard.config(), saved);
}

TEST_F(ConfigurationTest, EveryOtherByteIsKept) {
  Convert();
  TelegardConfig saved = Saved();
  std::set<int> written;
  for (auto [offset, width] : kWrittenFields) {
    for (int i = 0; i < width; ++i) written.insert(offset + i);
  }
  int kept = 0;
  for (int at = 0; at < static_cast<int>(TelegardConfig::kSize); ++at) {
    if (written.count(at)) continue;
    EXPECT_EQ(saved.U8At(at), original.U8At(at)) << "byte " << at;
    ++kept;
  }
  EXPECT_EQ(kept, 7076 - 3630);  // 3630 bytes in the written fields
  // Among them the directories the later stages read, and the gaps.
  EXPECT_EQ(saved.dataDir(), TestBoard::kTelegardData);
  for (int gap : {0, 1, 5218, 5223, 5226, 5229, 6908, 7075}) {
    EXPECT_EQ(saved.U8At(gap), original.U8At(gap)) << "byte " << gap;
  }
}

TEST_F(ConfigurationTest, TheTableCoversTheWrittenFieldsExactly) {
  // Each row's whole target field, strings with their full capacity.
  std::set<int> by_rows, by_fields;
  for (const ConfigRow& row : kConfigTable) {
    int width = row.kind == kString || row.kind == kEmail ? row.n + 1
                : row.kind == kValue || row.kind == kInvertedFlag || row.kind == kThreeWay ? 1
                                                                                           : row.n;
    for (int i = 0; i < width; ++i) EXPECT_TRUE(by_rows.insert(row.target + i).second);
  }
  for (auto [offset, width] : kWrittenFields) {
    for (int i = 0; i < width; ++i) by_fields.insert(offset + i);
  }
  EXPECT_EQ(by_rows, by_fields);
}

TEST_F(ConfigurationTest, SpecialRows) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> in;   // source bytes
    std::vector<std::pair<int, int>> out;  // CONFIG.TG bytes
  };
  const Case cases[] = {
      {"flag 479 of 0 is inverted to 1", {{479, 0}}, {{5414, 1}}},
      {"flag 479 of 1 is inverted to 0", {{479, 1}}, {{5414, 0}}},
      {"flag 479 of 255 is inverted to 0", {{479, 255}}, {{5414, 0}}},
      {"neither flag: 0", {{2257, 0}, {2258, 0}}, {{6765, 0}}},
      {"only 2257: 1", {{2257, 1}, {2258, 0}}, {{6765, 1}}},
      {"only 2257, any non-zero value: 1", {{2257, 0x80}, {2258, 0}}, {{6765, 1}}},
      {"only 2258: 2", {{2257, 0}, {2258, 1}}, {{6765, 2}}},
      {"both: 2", {{2257, 1}, {2258, 1}}, {{6765, 2}}},
      {"entry 0 of 300 becomes 44", {{2819, 44}, {2820, 1}}, {{2143, 44}}},
      {"entry 255 of 256 becomes 0", {{2819 + 510, 0}, {2820 + 510, 1}}, {{2143 + 255, 0}}},
      {"entry 7 of ABCDh becomes CDh", {{3331 + 14, 0xCD}, {3332 + 14, 0xAB}}, {{2399 + 7, 0xCD}}},
      {"entry 1 of the third table", {{4355 + 2, 0x34}, {4356 + 2, 0x12}}, {{3167 + 1, 0x34}}},
      {"entry 255 of the fourth table",
       {{4867 + 510, 0x99}, {4868 + 510, 0xFF}},
       {{3423 + 255, 0x99}}},
      {"1013 into both 5220 and 5221", {{1013, 0x5C}}, {{5220, 0x5C}, {5221, 0x5C}}},
      {"480 into each of 1573 to 1580",
       {{480, 0xA5}},
       {{1573, 0xA5},
        {1574, 0xA5},
        {1575, 0xA5},
        {1576, 0xA5},
        {1577, 0xA5},
        {1578, 0xA5},
        {1579, 0xA5},
        {1580, 0xA5}}},
      {"a byte as a 16-bit value has a zero high byte", {{2260, 0xFE}}, {{6772, 0xFE}, {6773, 0}}},
      {"the constants", {}, {{1106, 0}, {5228, 1}, {5304, 0}, {5377, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto [at, value] : c.in) source.SetU8At(at, static_cast<std::uint8_t>(value));
    Convert();
    TelegardConfig saved = Saved();
    for (auto [at, value] : c.out) EXPECT_EQ(saved.U8At(at), value) << "byte " << at;
  }
}

TEST_F(ConfigurationTest, RepeatedSourceStrings) {
  source.SetText(6320, 60, std::string("A text of fifty characters and then some more of it"));
  Convert();
  TelegardConfig saved = Saved();
  EXPECT_EQ(saved.Text(6310), "A text of fifty characters and then some");
  EXPECT_EQ(saved.Text(6351), saved.Text(6310));
  EXPECT_EQ(saved.Text(5284), "EMAIL");
  EXPECT_EQ(saved.Text(5293), "EMAIL");
}

TEST_F(ConfigurationTest, RenegadeDatIsReadAgain) {
  // Set-up's copy is stale; the file's record is the one converted.
  board.run.renegade_config.SetText(328, 40, "Stale");
  source.SetText(328, 40, "Fresh");
  Convert();
  EXPECT_EQ(Saved().Text(722), "Fresh");
  EXPECT_EQ(board.run.renegade_config, source);
}

TEST_F(ConfigurationTest, ScreenShowsOnlyTheHeading) {
  board.console.screen().GotoXY(1, 5);
  WritePlain(board.console, "left over from set-up");
  Convert();
  EXPECT_EQ(board.WindowRow(1), "Processing: Converting system configuration (RENEGADE.DAT)");
  for (int row = 2; row <= 19; ++row) EXPECT_EQ(board.WindowRow(row), "") << "row " << row;
  const Screen& screen = board.console.screen();
  int top = screen.window_top();
  EXPECT_EQ(screen.At(1, top).attr, 3);
  EXPECT_EQ(screen.At(12, top).attr, 3);
  EXPECT_EQ(screen.At(13, top).attr, 11);
  EXPECT_EQ(screen.At(58, top).attr, 11);  // the closing parenthesis
}

// NETWORK.DAT: one record, from zero bytes.
TEST_F(ConfigurationTest, NetworkRecord) {
  for (int k = 0; k < 20; ++k) {
    for (int part = 0; part < 4; ++part) {
      source.SetU16At(6448 + 8 * k + 2 * part,
                      static_cast<std::uint16_t>(1000 * k + 100 * part + 1));
    }
  }
  source.SetText(6387, 60, std::string(55, 'o'));
  source.SetText(5956, 40, "C:\\FD\\INBOUND\\");
  source.SetText(205, 40, "C:\\RG\\NETMAIL\\");
  board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x4F);  // colour 1: not used
  Convert();
  NetworkRecord net = Network();

  std::set<int> set_bytes;
  auto expect = [&](int at, int value) {
    EXPECT_EQ(net.U8At(at), value) << "byte " << at;
    set_bytes.insert(at);
  };
  for (int k = 0; k < 20; ++k) {
    for (int part = 0; part < 4; ++part) {
      SCOPED_TRACE(::testing::Message() << "address " << k << " part " << part);
      EXPECT_EQ(net.U16At(39 * k + 2 * part), 1000 * k + 100 * part + 1);
      set_bytes.insert(39 * k + 2 * part);
      set_bytes.insert(39 * k + 2 * part + 1);
    }
  }
  auto expect_text = [&](int at, const std::string& text) {
    EXPECT_EQ(net.TextAt(at), text) << "text at " << at;
    for (std::size_t i = 0; i <= text.size(); ++i) set_bytes.insert(at + static_cast<int>(i));
  };
  expect_text(780, std::string(50, 'o'));
  for (int i = 0; i < 4; ++i) expect(831 + i, 0x1E);
  expect(835,
         7 | (source.Bit(6446, 1) << 4) | (source.Bit(6447, 1) << 3) | (source.Bit(6446, 7) << 5));
  expect_text(836, "C:\\FD\\INBOUND\\");
  expect_text(877, TestBoard::kRenegadeMessages);
  expect_text(959, "C:\\RG\\NETMAIL\\");
  expect(1000, 2);
  for (int at = 0; at < static_cast<int>(NetworkRecord::kSize); ++at) {
    if (!set_bytes.count(at)) {
      EXPECT_EQ(net.U8At(at), 0) << "byte " << at;
    }
  }
}

TEST_F(ConfigurationTest, NetworkFlagBits) {
  struct Case {
    int b6446, b6447, flags;
  };
  const Case cases[] = {
      {0x00, 0x00, 0x07}, {0x02, 0x00, 0x17}, {0x00, 0x02, 0x0F},
      {0x80, 0x00, 0x27}, {0x82, 0x02, 0x3F}, {0x7D, 0xFD, 0x07},  // every other bit is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.b6446 << " " << c.b6447);
    source.SetU8(6446, static_cast<std::uint8_t>(c.b6446));
    source.SetU8(6447, static_cast<std::uint8_t>(c.b6447));
    Convert();
    EXPECT_EQ(Network().U8(835), c.flags);
  }
}

TEST_F(ConfigurationTest, ExistingNetworkFileKeepsItsLaterRecords) {
  std::vector<NetworkRecord> existing(3);
  for (int r = 0; r < 3; ++r) std::fill_n(existing[r].data(), NetworkRecord::kSize, 0x31 + r);
  board.WriteRecords("C:\\TG\\DATA\\NETWORK.DAT", existing);
  Convert();
  auto records = board.ReadRecords<NetworkRecord::kSize>("C:\\TG\\DATA\\NETWORK.DAT");
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].U8(1000), 2);
  EXPECT_EQ(records[0].U8(1075), 0);
  EXPECT_EQ(records[1], existing[1]);
  EXPECT_EQ(records[2], existing[2]);
}

TEST_F(ConfigurationTest, MissingNetworkFileIsCreatedWithOneRecord) {
  ASSERT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));
  Convert();
  EXPECT_EQ(board.ReadFile("C:\\TG\\DATA\\NETWORK.DAT").size(), NetworkRecord::kSize);
}

TEST_F(ConfigurationTest, MissingConfigStopsWithError2) {
  board.WriteRecords<RenegadeConfig::kSize>("C:\\RG\\RENEGADE.DAT", {source});
  board.run.renegade_config_file =
      File::OpenRead(board.run.host, "C:\\RG\\RENEGADE.DAT", RenegadeConfig::kSize);
  try {
    ConvertConfiguration(board.run);
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kFileNotFound);
  }
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));
}

// SYSTEM.DAT: record 0 replaced when the file exists, never created.
class SystemFileTest : public ConfigurationTest {};

TEST_F(SystemFileTest, MissingFileIsNotCreated) {
  Convert();
  UpdateSystemFile(board.run);
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\SYSTEM.DAT"));
}

TEST_F(SystemFileTest, FirstRecordIsReplacedAndTheRestKept) {
  source.SetU8(5900, 0x12);
  source.SetU8(5901, 0x34);
  source.SetU32(5902, 0xDEADBEEF);
  std::vector<TelegardSystemRecord> existing(2);
  std::fill_n(existing[0].data(), TelegardSystemRecord::kSize, 0xAA);
  std::fill_n(existing[1].data(), TelegardSystemRecord::kSize, 0xBB);
  board.WriteRecords("C:\\TG\\DATA\\SYSTEM.DAT", existing);
  Convert();
  UpdateSystemFile(board.run);
  auto records = board.ReadRecords<TelegardSystemRecord::kSize>("C:\\TG\\DATA\\SYSTEM.DAT");
  ASSERT_EQ(records.size(), 2u);
  TelegardSystemRecord expected;
  expected.SetU8(0, 2);
  expected.SetU8(1, 0x12);
  expected.SetU8(2, 0x34);
  expected.SetU32(3, 0xDEADBEEF);
  EXPECT_EQ(records[0], expected);  // bytes 7 to 407 zero, whatever they held
  EXPECT_EQ(records[1], existing[1]);
}

TEST_F(SystemFileTest, ItDrawsNothing) {
  board.WriteFile("C:\\TG\\DATA\\SYSTEM.DAT", std::vector<std::uint8_t>(408, 0));
  Convert();
  Screen before = board.console.screen();
  UpdateSystemFile(board.run);
  for (int row = 1; row <= Screen::kRows; ++row) {
    EXPECT_EQ(board.console.screen().RowText(row), before.RowText(row));
  }
}

}  // namespace
}  // namespace korva
