/*
 * Checks the lock that gives a directory to one run at a time, using a temporary directory mapped
 * as drive C. Take yields an object that holds the lock until it goes out of scope, Held asks
 * without taking, and a forked child plays the second run.
 */
#include "platform/host/runlock.h"

#include <gtest/gtest.h>
#include <signal.h>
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
using korva::testing::TempDir;
using korva::testing::WriteHostFile;

class RunLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    host.settings.MapDrive('C', dir.path());
    std::filesystem::create_directories(dir.path() + "/TG");
  }
  // What the directory holds: a lock leaves nothing in it.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "/TG")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Declared before the host, so it is destroyed after it.
  TempDir dir;
  Host host;
};

TEST_F(RunLocks, OneHolderAtATimeAndNothingMade) {
  {
    std::optional<RunLock> first = RunLock::Take(host, "C:\\TG\\");
    ASSERT_TRUE(first);
    EXPECT_TRUE(RunLock::Held(host, "C:\\TG\\"));
    EXPECT_TRUE(Entries().empty());
    // Refused to a second holder, in this process too.
    EXPECT_FALSE(RunLock::Take(host, "C:\\TG\\"));
    // The refused attempt must not drop the first holder's lock.
    EXPECT_TRUE(RunLock::Held(host, "C:\\TG\\"));
    // This process's own directory locks pass over what its run lock holds.
    DirectoryLocks written(host.volume());
    EXPECT_TRUE(written.Take(dir.path() + "/TG"));
  }
  EXPECT_FALSE(RunLock::Held(host, "C:\\TG\\"));
  EXPECT_TRUE(RunLock::Take(host, "C:\\TG\\"));
}

TEST_F(RunLocks, AnotherProcessIsRefusedAndAKilledHolderLeavesNothing) {
  // The child sends one byte after its Take, so the parent's blocking read holds back the checks
  // until the outcome is known.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    std::optional<RunLock> held = RunLock::Take(host, "C:\\TG\\");
    char c = held ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();  // killed holding the lock
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(RunLock::Held(host, "C:\\TG\\"));
  EXPECT_FALSE(RunLock::Take(host, "C:\\TG\\"));
  kill(child, SIGKILL);
  int status = 0;
  // kill only sends the signal; once waitpid returns, the child is gone and its descriptors are
  // closed, so the checks below cannot race with its death.
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1]}) close(fd);
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(RunLock::Held(host, "C:\\TG\\"));
  EXPECT_TRUE(RunLock::Take(host, "C:\\TG\\"));
}

TEST_F(RunLocks, AnOldLockFileGoesAndAMissingDirectoryIsTheRunTimeError) {
  WriteHostFile(dir.path() + "/TG/KORVA.LCK", "old run\n", 8);
  EXPECT_TRUE(RunLock::Take(host, "C:\\TG\\"));
  EXPECT_TRUE(Entries().empty());
  // A missing directory on a mapped drive is error 3, a drive letter with no mapping error 15.
  EXPECT_EQ(ErrorOf([&] { RunLock::Take(host, "C:\\NONE\\"); }), 3);
  EXPECT_EQ(ErrorOf([&] { RunLock::Take(host, "Q:\\TG\\"); }), 15);
}

}  // namespace
}  // namespace korva
