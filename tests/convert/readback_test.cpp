#include "convert/readback.h"

#include <gtest/gtest.h>

#include <fstream>

#include "convert/fileareas_board.h"
#include "convert/filelists.h"
#include "convert/message_area_records.h"
#include "convert/users.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "support/board.h"
#include "telegard/store.h"

namespace korva {
namespace {

using korva::testing::TestBoard;

// Writes a base of three messages in the Telegard message directory; the
// second one carries `second_attributes` (message_attribute::).
OutgoingMessage Hello(const std::string& subject, std::uint32_t attributes = 0) {
  static constexpr std::string_view kText = "Hello there.\r";
  OutgoingMessage message;
  message.from = "Sysop";
  message.to = "All";
  message.subject = subject;
  message.attributes = attributes;
  message.text = {reinterpret_cast<const std::uint8_t*>(kText.data()), kText.size()};
  return message;
}

void WriteJam(Run& run, const std::string& base, std::uint32_t second_attributes = 0) {
  run.jam.Create(base);
  for (int i = 0; i < 3; ++i) {
    const std::string subject = "Message " + std::to_string(i);
    run.jam.Append(Hello(subject, i == 1 ? second_attributes : 0));
  }
  run.jam.Close();
}

void WriteSquish(Run& run, const std::string& base) {
  run.squish.Create(base);
  for (int i = 0; i < 3; ++i) run.squish.Append(Hello(""));
  run.squish.Close();
}

void Poke(const std::string& host, std::streamoff offset, char value) {
  std::fstream file(host, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.put(value);
}

TEST(ReadBack, WrittenBasesReadBackClean) {
  TestBoard board;
  const std::string base = std::string(TestBoard::kTelegardMessages) + "GENERAL";
  WriteJam(board.run, base);
  WriteSquish(board.run, base);
  EXPECT_TRUE(CheckJamBase(board.run.host, base, 3).empty());
  EXPECT_TRUE(CheckSquishBase(board.run.host, base, 3).empty());
  EXPECT_FALSE(CheckJamBase(board.run.host, base, 4).empty());  // a message missing
  EXPECT_FALSE(CheckSquishBase(board.run.host, base, 2).empty());
}

// A deleted message keeps its place and its number but is not counted
// in ActiveMsgs.
TEST(ReadBack, ADeletedJamMessageIsNotActive) {
  TestBoard board;
  const std::string base = std::string(TestBoard::kTelegardMessages) + "GENERAL";
  WriteJam(board.run, base, message_attribute::kDeleted);
  EXPECT_TRUE(CheckJamBase(board.run.host, base, 3).empty());
  Poke(board.Host(base + ".JHR"), 12, 3);  // ActiveMsgs 3, as the old writer counted
  std::vector<std::string> problems = CheckJamBase(board.run.host, base, 3);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("ActiveMsgs is 3, 2 messages are not deleted"), std::string::npos)
      << problems[0];
}

TEST(ReadBack, CatchesBasesDamagedOnPurpose) {
  struct Case {
    const char* file;
    std::streamoff offset;
    char value;
    const char* expect;
  };
  // Offsets in a base of three messages written by the writers above.
  const Case cases[] = {
      {".JHR", 0, 'X', "no JAM base header"},
      {".JDX", 12, 0x7F, "does not point at the next message header"},
      {".JHR", 1024 + 48, 9, "MessageNumber"},
      {".JHR", 12, 4, "ActiveMsgs"},
      {".JHR", 1024 + 8, 1, "SubfieldLen"},
      {".JHR", 1024 + 67, 1, "beyond the end"},
      {".SQD", 104, 0x11, "frame chain is broken"},
      {".SQI", 12, 0x01, "does not point at frame 1"},
      {".SQD", 256 + 8, 0x01, "prev_frame"},
  };
  for (const Case& c : cases) {
    TestBoard board;
    const std::string base = std::string(TestBoard::kTelegardMessages) + "GENERAL";
    WriteJam(board.run, base);
    WriteSquish(board.run, base);
    Poke(board.Host(base + c.file), c.offset, c.value);
    bool jam = std::string(c.file).rfind(".J", 0) == 0;
    std::vector<std::string> problems =
        jam ? CheckJamBase(board.run.host, base, 3) : CheckSquishBase(board.run.host, base, 3);
    ASSERT_FALSE(problems.empty()) << c.file << " " << c.offset;
    EXPECT_NE(problems[0].find(c.expect), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find(std::string("GENERAL") + c.file), std::string::npos);
    EXPECT_NE(problems[0].find("at offset"), std::string::npos);
  }
}

// The user and message area lists hold exactly the records converted: fewer
// is a mismatch, and so are more (records of an earlier, larger board that
// the stages should have cut off).
TEST(ReadBack, ComparesCountsWithTheRenegadeLists) {
  struct Case {
    const char* what;
    std::size_t renegade_users, telegard_users, renegade_areas, telegard_areas;
    std::vector<std::string> problems;  // a text each problem holds, in order
  } cases[] = {
      {"every count right", 4, 3, 2, 3, {}},
      {"a user short", 4, 2, 2, 3, {"2 users for 3 Renegade users"}},
      {"a stale user", 4, 4, 2, 3, {"4 users for 3 Renegade users"}},
      {"stale users of a board with none", 1, 2, 2, 3, {"2 users for 0 Renegade users"}},
      {"an area short", 4, 3, 2, 2, {"2 message areas for 2 Renegade areas and the e-mail area"}},
      {"a stale area", 4, 3, 2, 21, {"21 message areas for 2 Renegade areas and the e-mail area"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    board.WriteFile(std::string(TestBoard::kRenegadeData) + "USERS.DAT",
                    std::string(RenegadeUserRecord::kSize * c.renegade_users, 'u'));
    board.WriteFile(std::string(TestBoard::kTelegardData) + "USERS.DAT",
                    std::string(UserRecord::kSize * c.telegard_users, 't'));
    board.WriteFile(std::string(TestBoard::kRenegadeData) + "MBASES.DAT",
                    std::string(RenegadeMessageAreaRecord::kSize * c.renegade_areas, 0));
    board.WriteFile(std::string(TestBoard::kTelegardData) + "MAREAS.DAT",
                    std::string(MessageAreaRecord::kSize * c.telegard_areas, 0));
    std::vector<std::string> problems = ReadBack(board.run);
    ASSERT_EQ(problems.size(), c.problems.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
  }
}

// A .FB list whose files point into a .FBE with a broken chain: each file
// whose chain breaks is reported, those without a description (pointing at
// record 0, as a described first file does) once each, as before.
TEST(ReadBack, FollowsEveryFilesDescriptionChain) {
  korva::testing::FileAreaBoard board;
  board.WriteAreas({korva::testing::MakeArea({.name = "All", .file_name = "ALL"})});
  board.WriteAll(std::string(TestBoard::kRenegadeData) + "ALL.DIR",
                 std::vector<RenegadeFileEntry>(4));
  board.WriteFile(std::string(TestBoard::kTelegardData) + "FAREAS.DAT",
                  std::string(FileAreaRecord::kSize, 0));
  // Files 0 and 2 point at record 0, file 1 at record 1, file 3 outside.
  std::vector<TelegardFileEntry> entries(4);
  entries[1].SetI32(tg::file_entry::kFirstDescriptionRecord.offset, 1);
  entries[3].SetI32(tg::file_entry::kFirstDescriptionRecord.offset, 7);
  board.WriteAll(std::string(TestBoard::kTelegardFileLists) + "ALL.FB", entries);
  // Record 0 points back at itself; record 1 ends its chain.
  std::vector<TelegardDescriptionRecord> chains(2);
  chains[0].SetI32(tg::description::kNextRecord.offset, 0);
  chains[1].SetI32(tg::description::kNextRecord.offset, -1);
  board.WriteAll(std::string(TestBoard::kTelegardFileLists) + "ALL.FBE", chains);

  std::vector<std::string> problems = ReadBack(board.run);
  const std::string fbe = std::string(TestBoard::kTelegardFileLists) + "ALL.FBE";
  const std::string fb = std::string(TestBoard::kTelegardFileLists) + "ALL.FB";
  const std::string loop = fbe + " at offset 243: the chain's next record lies outside the file";
  const std::vector<std::string> expected = {
      loop,
      loop,
      fb + " at offset " + std::to_string(3 * TelegardFileEntry::kSize + 59) +
          ": the description chain starts outside " + fbe,
  };
  EXPECT_EQ(problems, expected);
}

// Many areas, their lists checked beside each other: the problems come in the
// order of the areas, as when checked in turn.
TEST(ReadBack, SaysTheProblemsOfManyListsInTheOrderOfTheAreas) {
  korva::testing::FileAreaBoard board;
  constexpr int kAreas = 300;
  std::vector<RenegadeFileAreaRecord> areas;
  std::vector<std::string> expected;
  for (int i = 0; i < kAreas; ++i) {
    const std::string name = "A" + std::to_string(i);
    areas.push_back(korva::testing::MakeArea({.name = name, .file_name = name}));
    // Area i lists i % 3 files in Renegade and none in Telegard.
    board.WriteAll(std::string(TestBoard::kRenegadeData) + name + ".DIR",
                   std::vector<RenegadeFileEntry>(static_cast<std::size_t>(i % 3)));
    board.WriteFile(std::string(TestBoard::kTelegardFileLists) + name + ".FB", "");
    if (i % 3 != 0) {
      expected.push_back(std::string(TestBoard::kTelegardFileLists) + name +
                         ".FB at offset 0: 0 files for " + std::to_string(i % 3) +
                         " in the Renegade list");
    }
  }
  board.WriteAreas(areas);
  board.WriteFile(std::string(TestBoard::kTelegardData) + "FAREAS.DAT",
                  std::string(FileAreaRecord::kSize * kAreas, 0));
  EXPECT_EQ(ReadBack(board.run), expected);
}

}  // namespace
}  // namespace korva
