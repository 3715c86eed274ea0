#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "convert/message_area_records.h"
#include "convert/message_conversion.h"
#include "convert/message_test_base.h"
#include "convert/stages.h"
#include "platform/host/error.h"
#include "support/board.h"

namespace korva::testing {
namespace {

namespace ra = rg::message_area;
namespace ta = tg::message_area;

using Area = MessageAreaRecord;

class MessageAreaTest : public ::testing::Test {
 protected:
  MessageAreaTest() {
    // Scheme entries: colour v holds 100 + v, so each look-up shows its number.
    for (int v = 0; v < 200; ++v) {
      board.run.colour_scheme.SetU8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(v),
                                      static_cast<std::uint8_t>(100 + v));
    }
    board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 1, 0x0E);
    board.run.colour_scheme.SetU8(ColourScheme::kColoursOffset + 2, 0x1F);
  }
  std::vector<Area> Areas() const {
    return board.ReadRecords<MessageAreaRecord::kSize>(std::string(TestBoard::kTelegardData) +
                                                       "MAREAS.DAT");
  }
  // Record 0 of an installation: every byte filled.
  Area InstalledEmailArea() const {
    Area email;
    for (std::size_t i = 0; i < Area::kSize; ++i) {
      email.SetU8At(i, static_cast<std::uint8_t>(i * 7 + 1));
    }
    email.SetText(ta::kAreaName.offset, ta::kAreaName.capacity(), "Private Mail");
    email.SetText(ta::kBaseFileName.offset, ta::kBaseFileName.capacity(), "MAIL");
    return email;
  }
  void Run() { ConvertMessageAreas(board.run); }

  TestBoard board;
};

TEST_F(MessageAreaTest, PublicAreaRecordMapsEveryField) {
  RenegadeMessageAreaRecord area = MessageArea("^1Fido ^2Chat", "FIDOCHAT", 1);
  area.SetText(ra::kAccess.offset, ra::kAccess.capacity(), "Read ACS");
  area.SetText(ra::kPostAccess.offset, ra::kPostAccess.capacity(), "Post ACS");
  area.SetText(ra::kSysopAccess.offset, ra::kSysopAccess.capacity(), "Sysop ACS");
  area.SetU16(ra::kMaxMessages.offset, 0x1234);
  area.SetU8(ra::kAnonymous.offset, 41);
  area.SetU8(ra::kAreaFlags.offset, 0x10);   // bit 4: Telegard bits 2, 3 and 4
  area.SetU8(ra::kAreaFlags2.offset, 0x0A);  // bits 1 and 3
  area.SetText(ra::kOrigin.offset, ra::kOrigin.capacity(), "The origin line of the area");
  area.SetU8(ra::kQuoteColour.offset, 3);
  area.SetU8(ra::kTextColour.offset, 4);
  area.SetU8(ra::kOriginColour.offset, 5);
  area.SetU8(ra::kAka.offset, 0x77);
  area.SetU16(ra::kMessageLimit.offset, 0xBEEF);
  WriteMessageAreas(board, {area});
  board.keys.Add("3");
  Run();

  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 2u);
  const Area& r = records[1];
  EXPECT_EQ(r.Text(ta::kAreaName.offset), "`0EFido `1FChat");
  EXPECT_EQ(r.Text(ta::kMessagePath.offset), TestBoard::kTelegardMessages);
  EXPECT_EQ(r.Text(ta::kBaseFileName.offset), "FIDOCHAT");
  EXPECT_EQ(r.U8(ta::kPassword.offset), 0);
  EXPECT_EQ(r.Text(ta::kAccess.offset), "Read ACS");
  EXPECT_EQ(r.Text(ta::kPostAccess.offset), "Post ACS");
  EXPECT_EQ(r.Text(ta::kSysopAccess.offset), "Sysop ACS");
  EXPECT_EQ(r.Text(ta::kNameAccess.offset), "%");
  EXPECT_EQ(r.U16(ta::kMaxMessages.offset), 0x1234);
  EXPECT_EQ(r.U16(ta::kMaxDays.offset), 0xFFFF);
  EXPECT_EQ(r.U16(ta::kAreaFlags.offset), 28 + 32);
  EXPECT_EQ(r.U8(ta::kBaseFormat.offset), 1);
  EXPECT_EQ(r.U8(ta::kAreaKind.offset), 3);
  EXPECT_EQ(r.U8(ta::kAnonymous.offset), 42);
  EXPECT_EQ(r.U8(ta::kNetworkKind.offset), 1);
  EXPECT_EQ(r.Text(ta::kOrigin.offset), "The origin line of the area");
  EXPECT_EQ(r.U8(ta::kTextColour.offset), 104);
  EXPECT_EQ(r.U8(ta::kQuoteColour.offset), 103);
  EXPECT_EQ(r.U8(ta::kTearColour.offset), 104);
  EXPECT_EQ(r.U8(ta::kOriginColour.offset), 105);
  EXPECT_EQ(r.U8(ta::kAka.offset), 0x77);
  EXPECT_EQ(r.U8(ta::kNetmailKind.offset), 2);
  EXPECT_EQ(r.U32(ta::kMessageLimit.offset), 0xBEEFu);
}

TEST_F(MessageAreaTest, FlagBitsAddTheirTelegardBits) {
  struct Case {
    std::uint8_t byte199, byte200;
    std::uint16_t flags;
  } cases[] = {
      {0x00, 0x00, 0},   {0x02, 0x00, 1},  {0x01, 0x00, 2},   {0x10, 0x00, 28},
      {0x08, 0x00, 256}, {0x00, 0x08, 32}, {0x1B, 0x00, 287}, {0xE4, 0xF7, 0},
  };
  for (const Case& c : cases) {
    RenegadeMessageAreaRecord area;
    area.SetU8(ra::kAreaFlags.offset, c.byte199);
    area.SetU8(ra::kAreaFlags2.offset, c.byte200);
    EXPECT_EQ(MessageAreaFlags(area), c.flags) << int(c.byte199) << " " << int(c.byte200);
  }
}

// Record 0 of the installation is the template of every record written: its
// bytes survive wherever the area mapping writes nothing.
TEST_F(MessageAreaTest, InstalledEmailAreaIsTheTemplate) {
  Area email = InstalledEmailArea();
  Area extra;
  extra.SetText(ra::kAreaName.offset, ra::kAreaName.capacity(), "An area past the converted ones");
  board.WriteRecords<MessageAreaRecord::kSize>(std::string(TestBoard::kTelegardData) + "MAREAS.DAT",
                                               {email, extra, extra, extra, extra, extra});
  WriteMessageAreas(board, {MessageArea("Local", "LOCAL", 0), MessageArea("Echo", "ECHO", 1),
                            MessageArea("Odd", "ODD", 3), MessageArea("Third", "THIRD", 2)});
  board.keys.Add("D");
  board.keys.Add("D");
  board.keys.Add("2");  // Squish for the rest: no base files here, baseFormat 2
  Run();

  // The record past the converted areas was an area of a board that is gone:
  // MAREAS.DAT ends after the last area written.
  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 5u);
  // Record 0: only the base name and format change.
  Area expected = email;
  expected.SetText(ta::kBaseFileName.offset, ta::kBaseFileName.capacity(), "EMAIL");
  expected.SetU8(ta::kBaseFormat.offset, 1);
  EXPECT_EQ(records[0], expected);
  for (std::size_t i = 1; i < 5; ++i) {
    for (std::size_t offset : {92, 99, 331, 334, 339, 379}) {
      EXPECT_EQ(records[i].U8At(offset), email.U8At(offset))
          << "record " << i << " byte " << offset;
    }
    EXPECT_EQ(records[i].U8(ta::kBaseFormat.offset), i == 1 ? 1 : 2);
  }
  // Kind 0 gives 1, 1 and 2 give 3; kind 3 keeps the value of the area before.
  EXPECT_EQ(records[1].U8(ta::kAreaKind.offset), 1);
  EXPECT_EQ(records[2].U8(ta::kAreaKind.offset), 3);
  EXPECT_EQ(records[3].U8(ta::kAreaKind.offset), 3);
  EXPECT_EQ(records[4].U8(ta::kAreaKind.offset), 3);
}

TEST_F(MessageAreaTest, NewInstallationGivesZeroTemplate) {
  WriteMessageAreas(board, {MessageArea("Local", "LOCAL", 0)});
  board.keys.Add("S");
  board.keys.Add("3");
  Run();
  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 2u);
  Area expected;
  expected.SetText(ta::kBaseFileName.offset, ta::kBaseFileName.capacity(), "EMAIL");
  expected.SetU8(ta::kBaseFormat.offset, 2);
  EXPECT_EQ(records[0], expected);
  for (std::size_t offset : {92, 99, 331, 334, 339, 379}) {
    EXPECT_EQ(records[1].U8At(offset), 0) << offset;
  }
}

TEST_F(MessageAreaTest, NamesAndNumbersAreCutToTheirFields) {
  // Each ^n becomes a three-character code: the translated name is longer than 40.
  RenegadeMessageAreaRecord area =
      MessageArea("^1One ^2Two ^3Three ^4Four ^5Five ^6Six", "AREA", 0);
  area.SetU8(ra::kAnonymous.offset, 255);
  area.SetU8(ra::kQuoteColour.offset, 250);  // beyond the 200 colours of the scheme
  WriteMessageAreas(board, {area});
  board.keys.Add("3");
  Run();
  const Area r = Areas()[1];
  EXPECT_EQ(r.Text(ta::kAreaName.offset), "`0EOne `1FTwo `67Three `68Four `69Five `");
  EXPECT_EQ(r.Text(ta::kAreaName.offset).size(), 40u);
  EXPECT_EQ(r.U8(ta::kAnonymous.offset), 0);
  EXPECT_EQ(r.U8(ta::kQuoteColour.offset), 7);  // light grey for a colour number past the table
}

TEST_F(MessageAreaTest, EmptyAreaListGivesOnlyTheEmailArea) {
  WriteMessageAreas(board, {});
  board.keys.Add("J");
  Run();
  EXPECT_EQ(Areas().size(), 1u);
  EXPECT_EQ(board.keys.remaining(), 0u);
}

TEST_F(MessageAreaTest, MissingAreaListStopsWithErrorTwo) {
  board.keys.Add("J");
  try {
    Run();
    FAIL() << "ran without MBASES.DAT";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), 2);
  }
}

// ---- The screen and the format prompt ----

TEST_F(MessageAreaTest, PromptShowsItsLinesAndTakesOnlyItsSixKeys) {
  ShowMessageAreaScreen(board.console);
  ShowEmailArea(board.console, 12);
  // Ignored: other letters, Enter, Esc, and extended keys whose scan codes are
  // the characters of accepted keys (F10 is 68, "D"; Delete is 83, "S").
  board.keys.Add("xq\r\x1b");
  board.keys.AddExtended(scan::kF10);
  board.keys.AddExtended(scan::kDelete);
  board.keys.AddExtended('1');
  board.keys.Add("s");
  EXPECT_EQ(ChooseBaseFormat(board.console), 'S');
  EXPECT_EQ(board.keys.remaining(), 0u);

  EXPECT_EQ(board.WindowRow(1), "Processing: Converting message areas");
  EXPECT_EQ(board.WindowRow(3), "Area      [Private Messages                        ]");
  EXPECT_EQ(board.WindowRow(4), "Area #    [    0/12   ]   File      [EMAIL   ]");
  EXPECT_EQ(board.WindowRow(5), "Message # [     /     ]");
  EXPECT_EQ(board.WindowRow(7),
            "Please choose a message base format to convert this area to.  JAM is supported");
  EXPECT_EQ(board.WindowRow(11), "converted, but all the messages in that area will be lost.");
  EXPECT_EQ(board.WindowRow(13),
            "(J)AM                                (1) Convert ALL remaining areas to JAM");
  EXPECT_EQ(board.WindowRow(15),
            "(D)on't convert this area            (3) Don't convert any of remaining areas");
  EXPECT_EQ(board.WindowRow(17), "Choose:");
  // The prompt writes nothing after "Choose: ": the key is not echoed.
  const Screen& screen = board.console.screen();
  int top = screen.window_top();
  EXPECT_EQ(screen.At(12, top + 2).attr, 15);
  EXPECT_EQ(screen.At(11, top + 2).attr, 8);
  EXPECT_EQ(screen.At(1, top + 12).attr, 3);
}

TEST_F(MessageAreaTest, EachKeyDecidesFormatAndWhetherToAskAgain) {
  // Seven areas; the e-mail area gets J, areas 1 to 3 get S, D, J, area 4
  // gets 2 and the rest follow without a prompt.
  std::vector<RenegadeMessageAreaRecord> list;
  for (int i = 1; i <= 7; ++i) {
    list.push_back(MessageArea("Area " + std::to_string(i), "AREA" + std::to_string(i), 0));
  }
  WriteMessageAreas(board, list);
  board.keys.Add("jsdj2");
  Run();
  EXPECT_EQ(board.keys.remaining(), 0u);
  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 8u);
  const int formats[] = {1, 2, 1, 1, 2, 2, 2, 2};
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(records[i].U8(ta::kBaseFormat.offset), formats[i]) << i;
  // The last area shown, with its counter cleared.
  EXPECT_EQ(board.WindowRow(3), "Area      [Area 7                                  ]");
  EXPECT_EQ(board.WindowRow(4), "Area #    [    7/7    ]   File      [AREA7   ]");
  EXPECT_EQ(board.WindowRow(7), "");
}

TEST_F(MessageAreaTest, KeyOneAtTheEmailAreaAsksNoMore) {
  WriteMessageAreas(board, {MessageArea("A", "A"), MessageArea("B", "B")});
  board.keys.Add("1");
  Run();
  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(board.keys.remaining(), 0u);
}

// Answers given on the command line: an area's own answer decides that area
// alone; the answer for every area stands in for the first prompt.
TEST_F(MessageAreaTest, CommandLineAnswersTakeThePromptsPlace) {
  WriteMessageAreas(
      board, {MessageArea("A", "AREA1"), MessageArea("B", "area2"), MessageArea("C", "AREA3")});
  board.run.answers.area_formats = {{"AREA2", 'S'}, {"EMAIL", 'D'}};
  board.keys.Add("3");  // asked at AREA1 only
  Run();
  EXPECT_EQ(board.keys.remaining(), 0u);
  std::vector<Area> records = Areas();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2].U8(ta::kBaseFormat.offset), 2);
  EXPECT_EQ(records[3].U8(ta::kBaseFormat.offset), 1);

  board.run.answers.all_areas_format = '2';
  board.run.answers.area_formats = {{"AREA2", 'D'}};
  board.keys.Add("!");  // never read
  Run();
  EXPECT_EQ(board.keys.remaining(), 1u);
  records = Areas();
  const int formats[] = {2, 2, 1, 2};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(records[i].U8(ta::kBaseFormat.offset), formats[i]) << i;
}

TEST(MessageAddressText, WritesEveryPart) {
  EXPECT_EQ(AddressText({2, 100, 5, 0}), "2:100/5.0");
  EXPECT_EQ(AddressText({65535, 65535, 65535, 65535}), "65535:65535/65535.65535");
  EXPECT_EQ(AddressText({}), "0:0/0.0");
}

// Every area, record or text the stage does not convert as it stood is a
// warning of the run, the same whether the areas are converted in turn or on
// threads; an area converted as it stood gives none.
TEST(MessageAreaWarnings, WhatIsNotConvertedAsItStoodIsAWarning) {
  const std::vector<StoredMessage> two = {Message("a", "b", "one", {"first"}),
                                          Message("c", "d", "two", {"second"})};
  auto host = [](const TestBoard& board, const std::string& dos_path) {
    return board.Host(std::string(TestBoard::kRenegadeMessages) + dos_path);
  };
  struct Case {
    const char* what;
    std::vector<const char*> keys;
    std::function<void(const TestBoard&)> edit;  // after EMAIL and GENERAL are written
    std::vector<std::string> warnings;
  } cases[] = {
      {"everything as it stood", {"1"}, [](const TestBoard&) {}, {}},
      {"a missing base",
       {"1"},
       [&](const TestBoard& board) { std::filesystem::remove(host(board, "GENERAL.DAT")); },
       {"GENERAL: skipped, its base files are missing (C:\\RG\\MSGS\\GENERAL.HDR, .DAT)"}},
      {"texts outside the text file",
       {"2"},
       [&](const TestBoard& board) { std::filesystem::resize_file(host(board, "GENERAL.DAT"), 3); },
       {"GENERAL: 2 of 2 message texts lie outside C:\\RG\\MSGS\\GENERAL.DAT, written empty"}},
      {"a partial header record",
       {"1"},
       [&](const TestBoard& board) {
         std::filesystem::resize_file(host(board, "GENERAL.HDR"), 2 * 326 + 100);
       },
       {"GENERAL: C:\\RG\\MSGS\\GENERAL.HDR ends in a partial record: 100 of its 326 bytes "
        "after 2 whole records, left out"}},
      {"a partial area record",
       {"1"},
       [](const TestBoard& board) {
         std::ofstream(board.Host(std::string(TestBoard::kRenegadeData) + "MBASES.DAT"),
                       std::ios::app)
             << "partial";
       },
       {"C:\\RG\\DATA\\MBASES.DAT ends in a partial record: 7 of its 272 bytes after 1 whole "
        "records, left out"}},
      {"the e-mail area dropped",
       {"D", "J"},
       [](const TestBoard&) {},
       {"EMAIL: not converted, as chosen"}},
      {"every area dropped",
       {"3"},
       [](const TestBoard&) {},
       {"EMAIL: not converted, as chosen", "GENERAL: not converted, as chosen"}},
  };
  for (const Case& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
      TestBoard board;
      board.run.host.settings.threads = threads;
      WriteRenegadeBase(board, "EMAIL", two);
      WriteRenegadeBase(board, "GENERAL", two);
      WriteMessageAreas(board, {MessageArea("General", "GENERAL")});
      c.edit(board);
      for (const char* key : c.keys) board.keys.Add(key);
      ConvertMessageAreas(board.run);
      EXPECT_EQ(board.run.report.warnings, c.warnings);
    }
  }
}

// A missing base is shown on the stage's screen too, not only reported.
TEST(MessageAreaWarnings, MissingBaseIsShownOnTheScreen) {
  TestBoard board;
  WriteRenegadeBase(board, "EMAIL", {});
  WriteMessageAreas(board, {MessageArea("Lost", "LOST")});
  board.keys.Add("1");
  ConvertMessageAreas(board.run);
  EXPECT_EQ(board.WindowRow(19), "LOST: skipped, its base files are missing");
}

}  // namespace
}  // namespace korva::testing
