// The platform's refusals, as DOS made them: a directory without write bits
// takes no new entry, whoever runs the program; and the one way out of a
// stage, the run-time error.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/host/error.h"
#include "platform/host/fileops.h"
#include "platform/host/host.h"
#include "platform/terminal/keyboard.h"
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

namespace korva {
namespace {

// Only the run-time error leaves a stage: whatever else the standard library
// throws becomes it, with the number the run-time library gave such a fault.
TEST(OneWayOut, EveryOtherExceptionBecomesTheRunTimeError) {
  struct Case {
    std::function<void()> fault;
    int code;
  };
  const Case cases[] = {
      {[] { (void)std::string("abc").substr(4); }, kRangeCheckError},  // std::out_of_range
      {[] { throw std::logic_error("not a key"); }, kRangeCheckError},
      {[] { throw std::system_error(ENOSPC, std::generic_category(), "writing"); },
       kDiskWriteError},
      {[] { throw std::system_error(ENOENT, std::generic_category(), "opening"); }, kFileNotFound},
      {[] { throw std::bad_alloc(); }, kHeapOverflow},
      {[] { throw 7; }, kRangeCheckError},
      {[] { RaiseRuntimeError(kAccessDenied, "as it was"); }, kAccessDenied},
  };
  for (const Case& c : cases) {
    try {
      WithOneWayOut(c.fault, "the test stage");
      ADD_FAILURE() << "nothing raised";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), c.code) << error.detail();
    }
  }
  // The end of scripted keys is the programs' own ending, left as it is; a
  // value comes back through.
  EXPECT_THROW(WithOneWayOut([] { throw InputEnded(); }, "the test stage"), InputEnded);
  EXPECT_EQ(WithOneWayOut([] { return 42; }, "the test stage"), 42);
}

}  // namespace
}  // namespace korva
