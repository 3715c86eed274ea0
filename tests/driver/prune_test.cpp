#include "driver/prune.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>

#include "driver/staging.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/runlock.h"
#include "support/board.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using korva::testing::TestBoard;

class Prune : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteFile("C:\\TG\\CONFIG.TG", "config");
    plan.files = {{"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true},
                  {"C:\\TG\\DATA\\NETWORK.DAT", "Telegard network settings", false, false, true}};
  }
  void Convert() {
    for (const char* name : {"C:\\TG\\CONFIG.TG", "C:\\TG\\DATA\\NETWORK.DAT"}) {
      File file = File::Create(board.run.host, name, 1);
      file.Write("new", 3);
      file.Close();
    }
  }
  // A finished run, the clock at `second`, a second folder of that second
  // taking the next number.
  void Commit(std::uint16_t second) {
    board.run.host.settings.fixed_now = DateTime{2026, 12, 22, 9, 30, second};
    StagedRun staged(board.run, plan);
    Convert();
    staged.Commit(true);
  }
  // An older run whose commit stopped after its first file.
  void StopCommitPartWay() {
    board.run.host.settings.fixed_now = DateTime{2026, 12, 21, 0, 0, 0};
    korva::testing::FaultVolume faults;
    Volume& real = board.run.host.volume();
    board.run.host.set_volume(faults);
    faults.rename_error = EIO;
    faults.renames_before_failing = 2;  // the journal's and the first file's
    {
      StagedRun staged(board.run, plan);
      Convert();
      EXPECT_THROW(staged.Commit(true), RuntimeError);
    }
    board.run.host.set_volume(real);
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
// number; an older folder whose commit is not
// finished is never removed; nothing goes without a yes.
TEST_F(Prune, KeepsTheNewestAndEveryUnfinishedCommit) {
  for (int i = 0; i < 10; ++i) Commit(0);  // KORVA-...-093000, then -002 to -010
  Commit(5);
  StopCommitPartWay();
  ASSERT_EQ(Folders().size(), 12u);

  const std::string asked = Pruned(3, false, "n\n");
  EXPECT_NE(asked.find("Kept:\n  KORVA-20261221-000000\n    its commit was stopped part way"),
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
            (std::vector<std::string>{"KORVA-20261221-000000", "KORVA-20261222-093000-009",
                                      "KORVA-20261222-093000-010", "KORVA-20261222-093005"}));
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
