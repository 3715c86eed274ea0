#include "platform/host/commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using korva::testing::TempDir;
using korva::testing::WriteHostFile;

// Listed by name, the safety folders of one second come in the order they
// were made (KORVA-...-002 before KORVA-...-010).
TEST(CommitNames, SafetyFoldersSortAsTheyWereMade) {
  std::vector<std::string> names;
  for (int number : {1, 2, 9, 10, 11, 100}) {
    names.push_back(SafetyFolderName("20270103-150300", number));
  }
  EXPECT_EQ(names.front(), "KORVA-20270103-150300");
  EXPECT_EQ(names[1], "KORVA-20270103-150300-002");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

// Each state a commit folder passes through, as StateOf tells it from the
// files the commit leaves at each step.
TEST(CommitState, EachStepOfACommitHasItsState) {
  TempDir dir;
  const std::string main = dir.path();
  const std::string target = main + "/USERS.DAT";
  const std::string staged = main + "/.korva-new-TAG-USERS.DAT";
  const std::string folder = main + "/KORVA-20270103-150300";
  const CommitDirectories directories{{main}, {}};
  WriteHostFile(target, "old", 3);
  WriteHostFile(staged, "new", 3);
  fs::create_directory(folder);
  Volume& volume = RealVolume();
  auto state = [&] {
    CommitFolderState now = StateOf(volume, folder, directories);
    EXPECT_EQ(now.untrusted, "");
    return now.state;
  };
  EXPECT_EQ(state(), CommitState::kNeverBegun);
  CommitJournal journal;
  journal.folder = folder;
  journal.entries.push_back({target, staged, folder + "/0001-USERS.DAT"});
  WriteJournal(volume, journal);
  EXPECT_EQ(state(), CommitState::kJournalWhole);
  fs::create_hard_link(target, folder + "/0001-USERS.DAT");  // the old file kept
  EXPECT_EQ(state(), CommitState::kPartDone);
  CarryOut(volume, journal);
  EXPECT_EQ(state(), CommitState::kDone);
  PutBack(volume, journal);
  EXPECT_EQ(state(), CommitState::kUndone);
  EXPECT_FALSE(StateOf(volume, folder, directories).undone_on.empty());
  EXPECT_EQ(korva::testing::ReadHostFile(target), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
}  // namespace korva
