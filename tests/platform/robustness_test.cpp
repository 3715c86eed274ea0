// The platform's refusals, as DOS made them: a directory without write bits
// takes no new entry, whoever runs the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/error.h"
#include "platform/fileops.h"
#include "platform/host.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

TEST(ReadOnlyDirectories, TakeNoNewDirectory) {
  TempDir dir;
  Host host;
  const std::string locked = dir.path() + "/LOCKED";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ErrorOf([&] { MakeDirectories(host, locked + "/NEW"); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { MakeDirectories(host, locked + "/NEW/DEEPER/"); }), kAccessDenied);
  EXPECT_FALSE(fs::exists(locked + "/NEW"));
  // What is there already needs making no more; a writable directory below
  // a read-only one takes new ones.
  EXPECT_EQ(ErrorOf([&] { MakeDirectories(host, locked); }), 0);
  fs::permissions(locked, fs::perms::owner_all);
  fs::create_directory(locked + "/OPEN");
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(ErrorOf([&] { MakeDirectories(host, locked + "/OPEN/NEW/DEEPER"); }), 0);
  EXPECT_TRUE(fs::is_directory(locked + "/OPEN/NEW/DEEPER"));
}

}  // namespace
}  // namespace korva::testing
