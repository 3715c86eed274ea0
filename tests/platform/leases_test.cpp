// The lease keeper: leases are had only while no other handle has a file
// open, and a program that opens a leased file waits until the holder has
// given its claim up, which the keeper does for it.
#include "platform/leases.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"

namespace korva::testing {
namespace {

class Leases : public ::testing::Test {
 protected:
  int OpenFile(const std::string& name) {
    int fd = ::open((dir.path() + "/" + name).c_str(), O_RDWR | O_CREAT, 0644);
    if (fd >= 0) fds.push_back(fd);
    return fd;
  }
  ~Leases() override {
    for (int fd : fds) ::close(fd);
  }
  TempDir dir;
  std::vector<int> fds;
};

TEST_F(Leases, AnotherOpenWaitsUntilTheClaimIsGivenUp) {
  LeaseKeeper keeper;
  std::atomic<bool> given_up = false, opened = false, given_up_first = false;
  auto claim = keeper.Take({OpenFile("BASE.JHR"), OpenFile("BASE.JDT")}, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // writing what it holds
    given_up_first = !opened;
    given_up = true;
  });
  if (!claim) GTEST_SKIP() << "this file system grants no leases";
  {
    std::lock_guard hold(claim->mutex());
    EXPECT_TRUE(claim->held());
  }
  std::thread other([&] {
    int fd = ::open((dir.path() + "/BASE.JDT").c_str(), O_RDWR);
    opened = true;
    if (fd >= 0) ::close(fd);
  });
  other.join();
  EXPECT_TRUE(given_up);
  EXPECT_TRUE(given_up_first);
  std::lock_guard hold(claim->mutex());
  EXPECT_FALSE(claim->held());
}

TEST_F(Leases, NoClaimWhileAnotherHandleIsOpen) {
  LeaseKeeper keeper;
  int first = OpenFile("BASE.SQD");
  int second = OpenFile("BASE.SQI");
  int again = ::open((dir.path() + "/BASE.SQI").c_str(), O_RDONLY);
  ASSERT_GE(again, 0);
  EXPECT_EQ(keeper.Take({first, second}, [] {}), nullptr);
  ::close(again);
  // Nothing of the refused claim is left: the first file has no lease.
  EXPECT_EQ(fcntl(first, F_GETLEASE), F_UNLCK);
}

TEST_F(Leases, EndGivesUpOnceAndLetsOthersIn) {
  LeaseKeeper keeper;
  int gave = 0;
  auto claim = keeper.Take({OpenFile("BASE.JHR")}, [&] { ++gave; });
  if (!claim) GTEST_SKIP() << "this file system grants no leases";
  keeper.End(claim);
  keeper.End(claim);
  EXPECT_EQ(gave, 1);
  EXPECT_EQ(fcntl(fds[0], F_GETLEASE), F_UNLCK);
}

}  // namespace
}  // namespace korva::testing
