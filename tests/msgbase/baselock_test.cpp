// The lock with retries shared by the two writers.
#include "msgbase/baselock.h"

#include <gtest/gtest.h>

#include "msgbase_support.h"
#include "platform/host/error.h"
#include "platform/host/host.h"

namespace korva {
namespace {

using msgbase_testing::LockHolder;
using msgbase_testing::OtherProcessCanLock;
using msgbase_testing::TempDir;

// Runs a lock with a retry policy against a real file in a temporary directory, and watches the
// result both through its held flag and from outside the process. The fixture turns file sharing
// on, sets different retry counts for locking and unlocking, and replaces the wait with a counter,
// so a refused lock costs no real delay. The tests then take the lock directly or through a scope
// object, with or without a competing holder.
class BaseLockTest : public ::testing::Test {
 protected:
  BaseLockTest() {
    sharing.share_present = true;
    lock.policy.lock_retries = 4;
    lock.policy.unlock_retries = 3;
    lock.policy.wait = [this](std::uint16_t ms) {
      ++waits;
      last_wait = ms;
    };
    file = File::Create(host, path, 1);
    file.Write("xy", 2);
  }

  // Declaration order matters: path is built from dir, and lock from the sharing reference into
  // host. Destruction runs backwards, so file goes before host and the directory.
  TempDir dir;
  std::string path = dir / "BASE.SQD";
  Host host;
  FileSharing& sharing = host.sharing;
  BaseLock lock{sharing};
  File file;
  int waits = 0;
  int last_wait = 0;
};

TEST_F(BaseLockTest, LocksExactlyByteZero) {
  ASSERT_TRUE(lock.Lock(file));
  EXPECT_TRUE(lock.held());
  EXPECT_FALSE(OtherProcessCanLock(path));
  // Byte 1 stays free for others.
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock region {};
    region.l_type = F_WRLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 1;
    region.l_len = 1;
    // _exit skips the test framework's cleanup and the fixture's destructors in the child; status
    // 0 means the lock was granted.
    _exit(fcntl(fd, F_SETLK, &region) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(lock.Unlock(file));
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(OtherProcessCanLock(path));
  EXPECT_EQ(waits, 0);
}

TEST_F(BaseLockTest, LockRetriesThenFails) {
  LockHolder other(path);
  ASSERT_TRUE(other.locked());
  EXPECT_FALSE(lock.Lock(file));
  EXPECT_FALSE(lock.held());
  // One wait for each of the 4 lock_retries; unlocking has its own count of 3.
  EXPECT_EQ(waits, 4);
  EXPECT_EQ(last_wait, 10);
}

TEST_F(BaseLockTest, UnlockRetriesThenFailsAndTheFlagStays) {
  // The flag is set through one file; the unlock goes to another handle of
  // the same file, which holds nothing, so every unlock try is refused.
  ASSERT_TRUE(lock.Lock(file));
  File other_handle = File::Open(host, path, 1, kOpenReadWrite);
  EXPECT_FALSE(lock.Unlock(other_handle));
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(lock.Unlock(file));
  EXPECT_FALSE(lock.held());
}

TEST_F(BaseLockTest, ScopeTakesReleasesAndNests) {
  {
    LockScope outer(lock, file);
    EXPECT_TRUE(lock.held());
    {
      LockScope inner(lock, file);
      EXPECT_TRUE(lock.held());
    }
    EXPECT_TRUE(lock.held());  // the inner scope did not take it, so it leaves it
  }
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(OtherProcessCanLock(path));
}

TEST_F(BaseLockTest, ScopeReleasesWhenAnErrorPassesThrough) {
  try {
    LockScope scope(lock, file);
    RaiseRuntimeError(kDiskWriteError, "test");
  } catch (const RuntimeError&) {
  }
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(OtherProcessCanLock(path));
}

TEST_F(BaseLockTest, ScopeRaisesError33WhenRefused) {
  LockHolder other(path);
  ASSERT_TRUE(other.locked());
  try {
    LockScope scope(lock, file);
    // Reached only if the constructor did not throw.
    FAIL() << "no run-time error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kLockViolation);
    EXPECT_NE(error.detail().find("BASE.SQD"), std::string::npos);
  }
  EXPECT_EQ(waits, 4);
}

TEST_F(BaseLockTest, WithoutFileSharingNothingIsLocked) {
  sharing.share_present = false;
  LockHolder other(path);
  ASSERT_TRUE(other.locked());
  // Success without the flag: the other holder still has its lock, so a real attempt would be
  // refused and counted in waits.
  EXPECT_TRUE(lock.Lock(file));
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(lock.Unlock(file));
  { LockScope scope(lock, file); }
  EXPECT_EQ(waits, 0);
}

}  // namespace
}  // namespace korva
