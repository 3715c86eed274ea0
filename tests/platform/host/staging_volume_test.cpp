#include "platform/host/staging_volume.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/board.h"

namespace korva {
namespace {

using korva::testing::ReadHostFile;
using korva::testing::TempDir;
using korva::testing::WriteHostFile;

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
  auto bytes = ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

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

// A tag no one can guess: 64 random bits beside the time and the process;
// and only names of the exact staged form are staged files, so that a
// sysop's own ".korva-new-..." file is never taken for one.
// The targets are kept by directory, each under its own lock: threads
// staging files in several directories at once, and one file from all of
// them, leave each target once, in the order first written, listed and
// found in its own directory only; twins of another case are found as one
// name, the smallest.
TEST(StagingVolume, ThreadsStagingInSeveralDirectoriesKeepEachTargetOnce) {
  TempDir dir;
  const std::vector<std::string> dirs = {dir.path() + "/A", dir.path() + "/B", dir.path() + "/C"};
  for (const std::string& d : dirs) fs::create_directory(d);
  WriteHostFile(dirs[0] + "/SHARED.DAT", "old", 3);
  StagingVolume staging(RealVolume(), "TEST-1", dirs);
  staging.Remember(dirs[0] + "/SHARED.DAT");
  constexpr int kThreads = 8;
  constexpr int kFiles = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kFiles; ++n) {
        const std::string path =
            dirs[static_cast<std::size_t>(n % 3)] + "/T" + std::to_string(t) + "-" +
            std::to_string(n) + ".DAT";
        int fd = staging.Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        staging.Close(fd);
        fd = staging.Open(dirs[0] + "/SHARED.DAT", O_RDWR);
        ASSERT_GE(fd, 0);
        staging.Close(fd);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  const std::vector<StagingVolume::Entry> entries = staging.Entries();
  EXPECT_EQ(entries.size(), std::size_t{kThreads * kFiles + 1});
  EXPECT_EQ(staging.EntryCount(), entries.size());
  std::set<std::string> targets;
  for (const StagingVolume::Entry& entry : entries) {
    EXPECT_TRUE(targets.insert(entry.target).second) << entry.target;
    EXPECT_EQ(fs::path(entry.staged).parent_path(), fs::path(entry.target).parent_path());
  }
  EXPECT_EQ(Text(dirs[0] + "/SHARED.DAT"), "old");  // copied in once, the host's untouched
  for (const StagingVolume::Entry& entry : entries) {
    if (entry.target == dirs[0] + "/SHARED.DAT") {
      EXPECT_EQ(Text(entry.staged), "old");
    }
  }
  std::vector<std::string> names;
  ASSERT_EQ(staging.ListDirectory(dirs[1], names), 0);
  EXPECT_EQ(names.size(), std::size_t{kThreads * 17});  // n % 3 == 1 for 17 of 0..49
  EXPECT_EQ(staging.FindIgnoringCase(dirs[2], "t3-2.dat"), "T3-2.DAT");
  EXPECT_EQ(staging.FindIgnoringCase(dirs[0], "t3-2.dat"), std::nullopt);

  for (const char* twin : {"Twin.Dat", "TWIN.DAT", "twin.dat"}) {
    int fd = staging.Open(dirs[2] + "/" + twin, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << twin;
    staging.Close(fd);
  }
  EXPECT_EQ(staging.FindIgnoringCase(dirs[2], "twin.DAT"), "TWIN.DAT");
  ASSERT_EQ(staging.Remove(dirs[2] + "/TWIN.DAT"), 0);  // staged only: its entry goes
  EXPECT_EQ(staging.FindIgnoringCase(dirs[2], "twin.DAT"), "Twin.Dat");
  EXPECT_EQ(staging.EntryCount(), std::size_t{kThreads * kFiles + 3});

  // What was only noted goes (a file written after it is seen as it is
  // then); what the run wrote stays.
  staging.Remember(dirs[1] + "/NOTED.DAT");
  WriteHostFile(dirs[1] + "/NOTED.DAT", "another program's", 17);
  staging.ForgetUnwritten();
  EXPECT_EQ(staging.EntryCount(), std::size_t{kThreads * kFiles + 3});
  EXPECT_TRUE(staging.Changed().empty());
  int fd = staging.Open(dirs[1] + "/NOTED.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  staging.Close(fd);
  EXPECT_TRUE(staging.Changed().empty());
  EXPECT_EQ(staging.EntryCount(), std::size_t{kThreads * kFiles + 4});

  staging.Discard();
  EXPECT_EQ(staging.EntryCount(), 0u);
  for (const std::string& d : dirs) {  // the host's own files only
    for (const auto& entry : fs::directory_iterator(d)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "SHARED.DAT" || name == "NOTED.DAT") << name;
    }
  }
}

TEST(StagingVolume, TagsAreRandomAndOnlyTheExactFormIsAStagedName) {
  const std::string a = NewStagingTag("19950509-061320");
  const std::string b = NewStagingTag("19950509-061320");
  EXPECT_NE(a, b);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(a.size(), std::string("19950509-061320-").size() + pid.size() + 1 + 16) << a;
  auto parsed = ParseStagedName(".korva-new-" + a + "-MAIN.MNU");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->tag, a);
  EXPECT_EQ(parsed->pid, ::getpid());
  EXPECT_EQ(parsed->target, "MAIN.MNU");

  struct Case {
    const char* name;
    const char* target;  // nullptr: no staged name
  };
  const Case cases[] = {
      {".korva-new-19950509-061320-42-0123456789abcdef-MA040.JHR", "MA040.JHR"},
      {".korva-new-19950509-061320-42-USERS.DAT", "USERS.DAT"},  // an earlier version's
      {".korva-new-mynotes", nullptr},
      {".korva-new-19950509-061320-USERS.DAT", nullptr},
      {".korva-new-1995050-061320-42-USERS.DAT", nullptr},
      {".korva-new-19950509-061320-42-", nullptr},
      {".korva-old-19950509-061320-42-USERS.DAT", nullptr},
  };
  for (const Case& c : cases) {
    auto got = ParseStagedName(c.name);
    EXPECT_EQ(got.has_value(), c.target != nullptr) << c.name;
    if (got && c.target) {
      EXPECT_EQ(got->target, c.target) << c.name;
    }
  }
  EXPECT_TRUE(ProcessAlive(::getpid()));
  EXPECT_FALSE(ProcessAlive(999999999));
}

// A name planted at a staged file's place (a hard link to a file outside
// the trees, or a symbolic link) is never written through, nor removed: a
// staged file is always made new.
TEST(StagingVolume, APlantedStagedNameIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    bool symbolic;
    bool in_place;  // the run changes the file in place (copied in first)
  };
  const Case cases[] = {{"a hard link, the file made anew", false, false},
                        {"a hard link, the file changed in place", false, true},
                        {"a symbolic link, the file made anew", true, false},
                        {"a symbolic link, the file changed in place", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string d = dir.path();
    WriteHostFile(d + "/outside", "the sysop's own", 15);
    WriteHostFile(d + "/tree/MAIN.MNU", "old menu", 8);
    const std::string planted = d + "/tree/.korva-new-TEST-1-MAIN.MNU";
    if (c.symbolic) {
      fs::create_symlink(d + "/outside", planted);
    } else {
      fs::create_hard_link(d + "/outside", planted);
    }
    StagingVolume staging(RealVolume(), "TEST-1", {d + "/tree"});
    const int flags = O_RDWR | O_CREAT | (c.in_place ? 0 : O_TRUNC);
    int fd = staging.Open(d + "/tree/MAIN.MNU", flags, 0644);
    EXPECT_EQ(fd, -EEXIST);
    if (fd >= 0) staging.Close(fd);
    EXPECT_EQ(Text(d + "/outside"), "the sysop's own");
    EXPECT_TRUE(fs::is_symlink(planted) || fs::exists(planted));
    EXPECT_EQ(Text(d + "/tree/MAIN.MNU"), "old menu");
    EXPECT_TRUE(staging.Entries().empty());
  }
}

// Run as root in a tree that belongs to the BBS user, a new file is the BBS
// user's, as a file the run replaces keeps its owner.
TEST(StagingVolume, ANewFileTakesItsDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  TempDir dir;
  const std::string d = dir.path() + "/tree";
  fs::create_directories(d);
  ASSERT_EQ(::chown(d.c_str(), 4321, 4322), 0);
  StagingVolume staging(RealVolume(), "TEST-1", {d});
  int fd = staging.Open(d + "/NEW.DAT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  staging.Close(fd);
  struct stat made;
  ASSERT_EQ(::lstat((d + "/.korva-new-TEST-1-NEW.DAT").c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, 4321u);
  EXPECT_EQ(made.st_gid, 4322u);
}

}  // namespace
}  // namespace korva
