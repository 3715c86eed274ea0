// The host calls beside the files' own (access, the run lock's open-file
// locks, scratch directories, removing a tree, reading a link, the report
// file's check) go through the run's volume: a volume that fails one makes
// the operation fail as the host's failure would, with the run-time error
// and its DOS error number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/error.h"
#include "platform/host/fileops.h"
#include "platform/host/host.h"
#include "platform/host/probe.h"
#include "platform/host/runlock.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::FaultVolume;
using korva::testing::TempDir;
using korva::testing::WriteHostFile;

class HostCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    host.settings.MapDrive('C', dir.path());
    host.settings.temporary_directory = dir.path();
  }
  std::string At(const std::string& name) const { return dir.path() + "/" + name; }
  // Every failure of the volume off.
  void Heal() {
    volume.read_only = false;
    volume.access_error = volume.whole_lock_error = volume.unique_directory_error = 0;
    volume.remove_tree_error = volume.read_link_error = 0;
  }

  TempDir dir;
  FaultVolume volume;
  Host host{HostSettings{}, volume};
};

// Each failure of the volume, and the DOS error number the operation stops
// with.
TEST_F(HostCalls, EachFailureOfTheVolumeIsTheRunTimeError) {
  std::filesystem::create_directory(At("TREE"));
  WriteHostFile(At("TREE/FILE"), "abc", 3);
  std::filesystem::create_symlink("TREE/FILE", At("LINK"));
  struct Case {
    const char* what;
    std::function<void()> fail;  // sets the volume's failure
    std::function<void()> action;
    int error;
  };
  const Case cases[] = {
      {"locking the installation's directory", [&] { volume.whole_lock_error = ENOLCK; },
       [&] { RunLock::Take(host, "C:\\"); }, kDiskReadError},
      {"a scratch directory", [&] { volume.unique_directory_error = ENOSPC; },
       [&] { MakeScratchDirectory(host, "korva-test-"); }, kDiskWriteError},
      {"removing a tree", [&] { volume.remove_tree_error = EACCES; },
       [&] { RemoveTree(host, At("TREE")); }, kAccessDenied},
      {"reading a link", [&] { volume.read_link_error = EIO; },
       [&] { SymbolicLinkText(host, At("LINK")); }, kDiskReadError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Heal();
    c.fail();
    EXPECT_EQ(ErrorOf(c.action), c.error);
  }
  // Nothing was changed by the failed calls, and with the volume working
  // again each does its work.
  Heal();
  EXPECT_TRUE(std::filesystem::exists(At("TREE/FILE")));
  EXPECT_FALSE(std::filesystem::exists(At("KORVA.LCK")));
  EXPECT_EQ(SymbolicLinkText(host, At("LINK")), "TREE/FILE");
  EXPECT_EQ(SymbolicLinkText(host, At("TREE/FILE")), std::nullopt);
  const std::string scratch = MakeScratchDirectory(host, "korva-test-");
  EXPECT_TRUE(std::filesystem::is_directory(scratch));
  RemoveTree(host, At("TREE"));
  EXPECT_FALSE(std::filesystem::exists(At("TREE")));
  RemoveTree(host, At("TREE"));  // not there: nothing to do
  {
    std::optional<RunLock> lock = RunLock::Take(host, "C:\\");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(RunLock::Held(host, "C:\\"));
    // A volume that cannot test the lock sees none held.
    volume.whole_lock_error = EIO;
    EXPECT_FALSE(RunLock::Held(host, "C:\\"));
    volume.whole_lock_error = 0;
  }
  EXPECT_FALSE(std::filesystem::exists(At("KORVA.LCK")));
}

// access(2) of the probes and the report file's check come from the volume:
// what it refuses is not writable.
TEST_F(HostCalls, TheProbesAskTheVolume) {
  WriteHostFile(At("USERS.DAT"), "u", 1);
  EXPECT_EQ(WriteProbeError(ProbePath(host, "C:\\USERS.DAT")), 0);
  EXPECT_EQ(WriteProbeError(ProbePath(host, "C:\\NEW.DAT")), 0);
  std::string why;
  EXPECT_TRUE(HostFileWritable(volume, At("REPORT.TXT"), &why));
  EXPECT_FALSE(std::filesystem::exists(At("REPORT.TXT")));  // the test leaves nothing

  volume.access_error = EACCES;
  EXPECT_EQ(WriteProbeError(ProbePath(host, "C:\\USERS.DAT")), kAccessDenied);
  EXPECT_EQ(WriteProbeError(ProbePath(host, "C:\\NEW.DAT")), kAccessDenied);
  Heal();
  volume.read_only = true;
  EXPECT_FALSE(HostFileWritable(volume, At("REPORT.TXT"), &why));
  EXPECT_NE(why.find("REPORT.TXT"), std::string::npos) << why;
  EXPECT_FALSE(HostFileWritable(volume, At("USERS.DAT"), &why));
}

}  // namespace
}  // namespace korva
