#include "platform/host/staging_volume.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/board.h"

namespace korva {
namespace {

using korva::testing::TempDir;
using korva::testing::WriteHostFile;

// What the run sees of a directory through the staging volume: the host's
// names, less what the run removed, with what it staged under the final
// names. A file the plan named (Remember) but the run never wrote changes
// nothing, and nothing of the run's shows on the host before the commit.
TEST(StagingVolume, ListsAndFindsWhatTheRunWroteAndRemovedOnly) {
  TempDir dir;
  const std::string d = dir.path();
  WriteHostFile(d + "/OLD.DAT", "x", 1);
  WriteHostFile(d + "/Gone.Dat", "x", 1);
  WriteHostFile(d + "/KEPT.DAT", "x", 1);
  StagingVolume staging(RealVolume(), "TEST-1", {d});
  for (const char* name : {"OLD.DAT", "Gone.Dat", "KEPT.DAT", "NEW.DAT", "UNWRITTEN.DAT"}) {
    staging.Remember(d + "/" + name);
  }
  for (const char* name : {"OLD.DAT", "NEW.DAT"}) {
    int fd = staging.Open(d + "/" + name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << name;
    staging.Close(fd);
  }
  ASSERT_EQ(staging.Remove(d + "/Gone.Dat"), 0);

  std::vector<std::string> names;
  ASSERT_EQ(staging.ListDirectory(d, names), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KEPT.DAT", "NEW.DAT", "OLD.DAT"}));
  EXPECT_EQ(staging.FindIgnoringCase(d, "new.dat"), "NEW.DAT");
  EXPECT_EQ(staging.FindIgnoringCase(d, "kept.dat"), "KEPT.DAT");
  EXPECT_EQ(staging.FindIgnoringCase(d, "GONE.DAT"), std::nullopt);
  EXPECT_EQ(staging.FindIgnoringCase(d, "unwritten.dat"), std::nullopt);
  EXPECT_TRUE(staging.WritesStayPrivate(d + "/OLD.DAT"));
  EXPECT_FALSE(staging.WritesStayPrivate(d + "/KEPT.DAT"));
  EXPECT_EQ(staging.Entries().size(), 3u);  // OLD.DAT, NEW.DAT, Gone.Dat

  // The host has all it had, and the staged files under their own names.
  std::vector<std::string> on_host;
  ASSERT_EQ(RealVolume().ListDirectory(d, on_host), 0);
  EXPECT_EQ(std::count_if(on_host.begin(), on_host.end(),
                          [](const std::string& n) { return n.starts_with(".korva-new-TEST-1-"); }),
            2);
  EXPECT_EQ(on_host.size(), 5u);
  staging.Discard();
  ASSERT_EQ(RealVolume().ListDirectory(d, on_host), 0);
  EXPECT_EQ(on_host.size(), 3u);
}

}  // namespace
}  // namespace korva
