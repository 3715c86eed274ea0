#include "driver/prune.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "driver/staging.h"
#include "platform/host/file.h"
#include "platform/host/runlock.h"
#include "support/board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using korva::testing::TestBoard;

class Prune : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteFile("C:\\TG\\CONFIG.TG", "config");
    plan.files = {{"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true}};
  }
  // A finished run, the clock at `second`, a second folder of that second
  // taking the next number.
  void Commit(std::uint16_t second) {
    board.run.host.settings.fixed_now = DateTime{2026, 12, 22, 9, 30, second};
    StagedRun staged(board.run, plan);
    File config = File::Create(board.run.host, "C:\\TG\\CONFIG.TG", 1);
    config.Write("new", 3);
    config.Close();
    staged.Commit(true);
  }
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.Host("C:\\TG\\"))) {
      std::string name = entry.path().filename().string();
      if (name.starts_with("KORVA-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // Prunes, answering `answer`; what it wrote.
  std::string Pruned(int keep, bool yes, const std::string& answer, int expected_code = 0) {
    FILE* in = fmemopen(const_cast<char*>(answer.data()), answer.size(), "r");
    char* said = nullptr;
    std::size_t said_size = 0;
    FILE* out = open_memstream(&said, &said_size);
    EXPECT_EQ(PruneSafetyFolders(board.run, keep, yes, in, out), expected_code);
    std::fclose(in);
    std::fclose(out);
    std::string text(said, said_size);
    free(said);
    return text;
  }

  TestBoard board;
  RunPlan plan;
};

// The newest folders are kept, in the order of their names' date, time and
// number (-10 is newer than -2); an older folder whose commit is not
// finished is never removed; nothing goes without a yes.
TEST_F(Prune, KeepsTheNewestAndEveryUnfinishedCommit) {
  for (int i = 0; i < 10; ++i) Commit(0);  // KORVA-...-093000, then -2 to -10
  Commit(5);
  // An older commit stopped part way: a journal and no DONE.
  const std::string unfinished = board.Host("C:\\TG\\") + "KORVA-20261221-000000";
  fs::create_directory(unfinished);
  korva::testing::WriteHostFile(unfinished + "/JOURNAL", "korva commit journal 1\nkeep\t1\nend\n",
                                35);
  ASSERT_EQ(Folders().size(), 12u);

  const std::string asked = Pruned(3, false, "n\n");
  EXPECT_NE(asked.find("Kept, as their commit is not finished:\n  KORVA-20261221-000000"),
            std::string::npos)
      << asked;
  EXPECT_NE(asked.find("Remove these 8 folder(s)"), std::string::npos) << asked;
  EXPECT_NE(asked.find("Nothing was removed."), std::string::npos) << asked;
  EXPECT_EQ(Folders().size(), 12u);
  EXPECT_NE(Pruned(3, false, "", 1).find("No answer came"), std::string::npos);
  EXPECT_EQ(Folders().size(), 12u);

  const std::string removed = Pruned(3, false, "yes\n");
  EXPECT_NE(removed.find("Removed 8 safety folder(s)"), std::string::npos) << removed;
  EXPECT_EQ(Folders(),
            (std::vector<std::string>{"KORVA-20261221-000000", "KORVA-20261222-093000-10",
                                      "KORVA-20261222-093000-9", "KORVA-20261222-093005"}));
  EXPECT_NE(Pruned(0, true, "").find("Removed 3 safety folder(s)"), std::string::npos);
  EXPECT_EQ(Folders(), (std::vector<std::string>{"KORVA-20261221-000000"}));
}

// While a run converts into the installation, its folder may be in the
// making: nothing is removed.
TEST_F(Prune, WaitsForNoRunButRemovesNothingWhileOneConverts) {
  Commit(0);
  Commit(1);
  std::optional<RunLock> held = RunLock::Take(board.run.host, board.run.telegard_path);
  ASSERT_TRUE(held);
  EXPECT_NE(Pruned(0, true, "", 33).find("nothing was removed"), std::string::npos);
  EXPECT_EQ(Folders().size(), 2u);
}

}  // namespace
}  // namespace korva
