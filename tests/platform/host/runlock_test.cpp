#include "platform/host/runlock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/host/host.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::ReadHostFile;
using korva::testing::TempDir;
using korva::testing::WriteHostFile;

class RunLocks : public ::testing::Test {
 protected:
  void SetUp() override { host.settings.MapDrive('C', dir.path()); }
  bool LockFileThere() const { return std::filesystem::exists(dir.path() + "/KORVA.LCK"); }
  TempDir dir;
  Host host;
};

TEST_F(RunLocks, OneHolderAtATimeAndTheFileGoesWithTheLock) {
  {
    std::optional<RunLock> first = RunLock::Take(host, "C:\\KORVA.LCK", "first run");
    ASSERT_TRUE(first);
    EXPECT_TRUE(RunLock::Held(host, "C:\\KORVA.LCK"));
    std::vector<std::uint8_t> text = ReadHostFile(dir.path() + "/KORVA.LCK");
    EXPECT_EQ(std::string(text.begin(), text.end()).rfind("first run, process ", 0), 0u);
    // Refused to a second holder, in this process too, and that changes nothing.
    EXPECT_FALSE(RunLock::Take(host, "C:\\KORVA.LCK", "second run"));
    EXPECT_EQ(ReadHostFile(dir.path() + "/KORVA.LCK"), text);
    EXPECT_TRUE(RunLock::Held(host, "C:\\KORVA.LCK"));
  }
  EXPECT_FALSE(LockFileThere());
  EXPECT_FALSE(RunLock::Held(host, "C:\\KORVA.LCK"));
  EXPECT_TRUE(RunLock::Take(host, "C:\\KORVA.LCK", "third run"));
}

TEST_F(RunLocks, AnotherProcessIsRefusedAndAKilledHolderBlocksNothing) {
  int ready[2];
  int go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t child = fork();
  if (child == 0) {
    std::optional<RunLock> held = RunLock::Take(host, "C:\\KORVA.LCK", "child run");
    char c = held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    _exit(0);  // ends without letting go: the lock file stays behind
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(RunLock::Held(host, "C:\\KORVA.LCK"));
  EXPECT_FALSE(RunLock::Take(host, "C:\\KORVA.LCK", "parent run"));
  ASSERT_EQ(write(go[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  // The stale file is there, and blocks nothing.
  EXPECT_TRUE(LockFileThere());
  EXPECT_FALSE(RunLock::Held(host, "C:\\KORVA.LCK"));
  EXPECT_TRUE(RunLock::Take(host, "C:\\KORVA.LCK", "parent run"));
}

TEST_F(RunLocks, ADirectoryThatTakesNoNewFileIsTheRunTimeError) {
  std::filesystem::create_directories(dir.path() + "/TG");
  chmod((dir.path() + "/TG").c_str(), 0555);
  EXPECT_EQ(ErrorOf([&] { RunLock::Take(host, "C:\\TG\\KORVA.LCK", "run"); }), 5);
  EXPECT_EQ(ErrorOf([&] { RunLock::Take(host, "Q:\\KORVA.LCK", "run"); }), 15);
  // A link in the lock file's place is not followed.
  symlink("elsewhere", (dir.path() + "/KORVA.LCK").c_str());
  EXPECT_NE(ErrorOf([&] { RunLock::Take(host, "C:\\KORVA.LCK", "run"); }), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/elsewhere"));
}

}  // namespace
}  // namespace korva
