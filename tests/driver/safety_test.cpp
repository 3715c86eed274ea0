/*
 * Checks the copy made of the Telegard files before a run changes them, and the lock that keeps a
 * second run out. The copy tests share one pattern: MakeSafetyCopy saves what the plan lists,
 * Convert overwrites it, and the RESTORE.SH in the new folder is run by a real shell to bring the
 * old state back. The other tests make the copy or the lock fail, and then look for folders left
 * behind.
 */
#include "driver/safety.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/error.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::TestBoard;

namespace fs = std::filesystem;

// Gives 0 only if the shell could be started and the script ended with 0. The single quotes let
// the path hold spaces, though not a single quote.
int RunScript(const std::string& host_path) {
  return std::system(("sh '" + host_path + "' >/dev/null 2>&1").c_str());
}

// A board with two of the three planned files in place. NETWORK.DAT is planned but not there, so a
// restore has to delete it rather than put old contents back.
class SafetyCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after this time, here KORVA-20261222-093000. As the clock stands still,
    // all copies in one test compete for the same name.
    board.run.host.settings.fixed_now = DateTime{2026, 12, 22, 9, 30, 0};
    board.WriteFile("C:\\TG\\CONFIG.TG", "config before");
    board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users before");
    plan.files = {{"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true},
                  {"C:\\TG\\DATA\\USERS.DAT", "Telegard user list", false, false, true},
                  {"C:\\TG\\DATA\\NETWORK.DAT", "Telegard network settings", false, false, true}};
  }
  std::vector<std::string> Folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.Host("C:\\TG\\"))) {
      std::string name = entry.path().filename().string();
      // The dash matters: KORVA.LCK lies in the same directory and must not count as a folder.
      if (name.rfind("KORVA-", 0) == 0) names.push_back(name);
    }
    // Directory iteration has no set order.
    std::sort(names.begin(), names.end());
    return names;
  }
  // What a run does to the three files.
  void Convert() {
    board.WriteFile("C:\\TG\\CONFIG.TG", "config after");
    board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users after");
    board.WriteFile("C:\\TG\\DATA\\NETWORK.DAT", "network after");
  }
  std::string Text(const std::string& dos_path) {
    auto bytes = board.ReadFile(dos_path);
    return std::string(bytes.begin(), bytes.end());
  }
  TestBoard board;
  RunPlan plan;
};

TEST_F(SafetyCopy, AFolderIsNeverReusedAndEachRestoreGivesItsOwnStateBack) {
  EXPECT_EQ(MakeSafetyCopy(board.run, plan), "C:\\TG\\KORVA-20261222-093000\\");
  Convert();
  // A second run in the same second: a folder of its own.
  EXPECT_EQ(MakeSafetyCopy(board.run, plan), "C:\\TG\\KORVA-20261222-093000-2\\");
  // Only the third copy sees this text, so it tells the folders apart: the first script must give
  // "users before", the third this line.
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "users after the second run");
  EXPECT_EQ(MakeSafetyCopy(board.run, plan), "C:\\TG\\KORVA-20261222-093000-3\\");
  EXPECT_EQ(Folders().size(), 3u);
  ASSERT_EQ(RunScript(board.Host("C:\\TG\\KORVA-20261222-093000\\RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users before");
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));  // made by the run
  ASSERT_EQ(RunScript(board.Host("C:\\TG\\KORVA-20261222-093000-3\\RESTORE.SH")), 0);
  EXPECT_EQ(Text("C:\\TG\\DATA\\USERS.DAT"), "users after the second run");
}

TEST_F(SafetyCopy, ARelativeTelegardPathGivesAbsolutePathsThatRestoreFromAnywhere) {
  std::string drive = board.Host("C:\\");
  std::string before = fs::current_path().string();
  ASSERT_EQ(chdir(drive.c_str()), 0);
  board.run.telegard_path = "TG\\";
  for (PlannedFile& file : plan.files) file.dos_path = file.dos_path.substr(3);  // TG\...
  std::string folder = MakeSafetyCopy(board.run, plan);
  ASSERT_EQ(chdir(before.c_str()), 0);
  EXPECT_EQ(folder, "TG\\KORVA-20261222-093000\\");
  std::string script = drive + "TG/KORVA-20261222-093000/RESTORE.SH";
  auto bytes = korva::testing::ReadHostFile(script);
  std::string text(bytes.begin(), bytes.end());
  // The opening quote right before the drive's path shows that the script names the file from the
  // root, not relative to TG.
  EXPECT_NE(text.find("'" + drive + "TG/CONFIG.TG'"), std::string::npos) << text;
  Convert();
  ASSERT_EQ(RunScript(script), 0);  // from another directory
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NETWORK.DAT"));
}

TEST_F(SafetyCopy, LinksComeBackAsTheLinksTheyWere) {
  // USERS.DAT a link to a file beside the installation; NETWORK.DAT a link
  // to a file that is not there.
  std::string data = board.Host("C:\\TG\\DATA\\");
  fs::remove(data + "USERS.DAT");
  board.WriteFile("C:\\SHARED\\USERS.DAT", "shared users");
  // The target is resolved from DATA, so two steps up lead to the drive's root and the SHARED
  // directory there.
  fs::create_symlink("../../SHARED/USERS.DAT", data + "USERS.DAT");
  fs::create_symlink("NET.LNK", data + "NETWORK.DAT");
  std::string folder = MakeSafetyCopy(board.run, plan);
  Convert();  // writes through both links
  ASSERT_TRUE(board.Exists("C:\\TG\\DATA\\NET.LNK"));
  ASSERT_EQ(RunScript(board.Host(folder + "RESTORE.SH")), 0);
  // read_symlink gives the target as it is stored, so a link restored with another spelling of the
  // same path would fail here.
  EXPECT_EQ(fs::read_symlink(data + "USERS.DAT"), "../../SHARED/USERS.DAT");
  EXPECT_EQ(fs::read_symlink(data + "NETWORK.DAT"), "NET.LNK");
  EXPECT_EQ(Text("C:\\SHARED\\USERS.DAT"), "shared users");
  // The run created this file by writing through the dangling link. The restore removes it and
  // keeps the link.
  EXPECT_FALSE(board.Exists("C:\\TG\\DATA\\NET.LNK"));
  EXPECT_EQ(Text("C:\\TG\\CONFIG.TG"), "config before");
}

TEST_F(SafetyCopy, ACopyThatFailsLeavesNoFolder) {
  // A directory where a file is planned: it cannot be copied.
  fs::create_directories(board.Host("C:\\TG\\DATA\\") + "NETWORK.DAT");
  // The other two files can be copied, so a folder left half filled would show up in the next
  // check.
  EXPECT_EQ(ErrorOf([&] { MakeSafetyCopy(board.run, plan); }), 5);
  EXPECT_TRUE(Folders().empty());
}

TEST_F(SafetyCopy, AnUnmappedDriveIsErrorFifteenNamingTheLetter) {
  plan.files.push_back({"Q:\\MSGS\\EMAIL.JHR", "JAM base EMAIL", false, false, true});
  // Caught by hand because the text of the error is checked as well as its code.
  try {
    RequireMappedDrives(board.run.host, plan);
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 15);
    EXPECT_NE(error.detail().find("drive Q: is not mapped"), std::string::npos) << error.detail();
  }
  // The copy refuses the plan by itself too, and leaves no folder.
  EXPECT_EQ(ErrorOf([&] { MakeSafetyCopy(board.run, plan); }), 15);
  EXPECT_TRUE(Folders().empty());
}

TEST_F(SafetyCopy, ASecondRunOnTheInstallationIsRefusedAndWritesNothing) {
  {
    // The lock lasts as long as this object, so the inner block decides when it is released.
    RunLock first = TakeInstallationLock(board.run);
    EXPECT_TRUE(board.Exists("C:\\TG\\KORVA.LCK"));
    EXPECT_EQ(ErrorOf([&] { TakeInstallationLock(board.run); }), 33);
    std::string screen;
    // Rows are joined with newlines because the message looked for runs over two of them.
    for (int row = 1; row <= 19; ++row) screen += board.WindowRow(row) + "\n";
    EXPECT_NE(screen.find("Another korva run is converting into this Telegard installation:\n"
                          "it holds C:\\TG\\KORVA.LCK.\n"),
              std::string::npos)
        << screen;
  }
  EXPECT_FALSE(board.Exists("C:\\TG\\KORVA.LCK"));
  EXPECT_TRUE(Folders().empty());
}

}  // namespace
}  // namespace korva
