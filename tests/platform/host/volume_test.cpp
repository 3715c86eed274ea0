// The volumes under the files: a dry run's staging, which never lets a
// write out of its scratch directory whatever the path, and the test volume
// that fails as full, read-only or slow disks do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "platform/host/staging_volume.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using testing::ErrorOf;
using testing::FaultVolume;
using testing::ReadHostFile;
using testing::TempDir;
using testing::WriteHostFile;

std::string Text(const std::string& host_path) {
  auto bytes = ReadHostFile(host_path);
  return std::string(bytes.begin(), bytes.end());
}

void Put(const std::string& host_path, const std::string& text) {
  WriteHostFile(host_path, text.data(), text.size());
}

// A dry run's staging. Drive C: is the board; beside it, outside, a
// directory no dry run may touch; the scratch directory is a third, where
// the files of C:\TG\DATA go under C/TG/DATA.
class DryRunStaging : public ::testing::Test {
 protected:
  DryRunStaging() {
    fs::create_directories(board + "/TG/DATA");
    fs::create_directories(outside + "/srv/out");
    fs::create_directories(scratch);
    Put(board + "/TG/DATA/USERS.DAT", "old users");
    Put(outside + "/srv/out/KEEP.DAT", "keep");
    host.settings.MapDrive('C', board);
    staging.emplace(RealVolume(), "TEST-1", std::vector<std::string>{board + "/TG/DATA"},
                    StagingVolume::Scratch{scratch, {{board + "/TG/DATA", "C/TG/DATA"}}});
    host.set_volume(*staging);
  }
  // Every file under a directory, with its contents; links as links.
  std::map<std::string, std::string> Tree(const std::string& root) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_symlink()) {
        files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        files[entry.path().string()] = Text(entry.path().string());
      }
    }
    return files;
  }
  void Write(const std::string& dos_path, const std::string& text) {
    File file = File::Create(host, dos_path, 1);
    file.Write(text.data(), text.size());
    file.Close();
  }
  std::string Read(const std::string& dos_path) {
    File file = File::OpenRead(host, dos_path, 1);
    std::string text(static_cast<std::size_t>(file.SizeInBytes()), '\0');
    file.Read(text.data(), text.size());
    return text;
  }
  std::string InScratch(const std::string& path) const {
    return fs::canonical(scratch).string() + path;
  }

  TempDir dir;
  const std::string board = dir.path() + "/board";
  const std::string outside = dir.path() + "/outside";
  const std::string scratch = dir.path() + "/scratch";
  std::optional<StagingVolume> staging;  // made once its directories are there
  Host host;
};

TEST_F(DryRunStaging, WritesLandInTheScratchDirectoryAndReadsSeeThem) {
  const auto board_before = Tree(board);
  Write("C:\\TG\\DATA\\USERS.DAT", "new users");
  Write("C:\\TG\\DATA\\MAREAS.DAT", "areas");
  EXPECT_EQ(Read("C:\\TG\\DATA\\USERS.DAT"), "new users");
  EXPECT_EQ(Read("C:\\TG\\DATA\\MAREAS.DAT"), "areas");
  EXPECT_TRUE(FileExists(host, "C:\\TG\\DATA\\MAREAS.DAT"));
  EXPECT_EQ(FindFiles(host, "C:\\TG\\DATA\\*.DAT"),
            (std::vector<std::string>{"MAREAS.DAT", "USERS.DAT"}));
  EXPECT_EQ(Tree(board), board_before);
  // Under their drive letter and DOS path, with their own names.
  EXPECT_EQ(Text(InScratch("/C/TG/DATA/MAREAS.DAT")), "areas");
  EXPECT_EQ(Text(InScratch("/C/TG/DATA/USERS.DAT")), "new users");

  // A removed file is gone for the run and still there on the host; one
  // opened for writing again starts as the run left it.
  File::Delete(host, "C:\\TG\\DATA\\USERS.DAT");
  EXPECT_FALSE(FileExists(host, "C:\\TG\\DATA\\USERS.DAT"));
  EXPECT_EQ(ErrorOf([&] { Read("C:\\TG\\DATA\\USERS.DAT"); }), kFileNotFound);
  File areas = File::Open(host, "C:\\TG\\DATA\\MAREAS.DAT", 1, kOpenReadWrite);
  areas.WriteAt(0, "A", 1);
  areas.Close();
  EXPECT_EQ(Read("C:\\TG\\DATA\\MAREAS.DAT"), "Areas");
  EXPECT_EQ(Tree(board), board_before);
  staging->Discard();
  EXPECT_FALSE(fs::exists(InScratch("/C/TG/DATA/MAREAS.DAT")));
}

// A file the run changes in place is copied into the scratch directory
// first: the host's stays as it was.
TEST_F(DryRunStaging, AFileChangedInPlaceStartsAsTheHostsCopy) {
  File users = File::Open(host, "C:\\TG\\DATA\\USERS.DAT", 1, kOpenReadWrite);
  users.WriteAt(0, "N", 1);
  users.Close();
  EXPECT_EQ(Read("C:\\TG\\DATA\\USERS.DAT"), "Nld users");
  EXPECT_EQ(Text(board + "/TG/DATA/USERS.DAT"), "old users");
}

// Paths that climb, through "..", through links, or in ways a host would
// cut short, still write only inside the scratch directory. A DOS path that
// climbs above its drive's root is refused before it reaches any volume; the
// staging keeps even the raw host paths that climb inside.
TEST_F(DryRunStaging, NoPathWritesOutsideTheScratchDirectory) {
  fs::create_directory_symlink(outside + "/srv", board + "/TG/LINK");
  fs::create_symlink(outside + "/srv/out/KEEP.DAT", board + "/TG/DATA/LINKED.DAT");
  const auto board_before = Tree(board);
  const auto outside_before = Tree(outside);
  const int depth = static_cast<int>(std::count(board.begin(), board.end(), '/'));
  std::string up;
  for (int i = 0; i < depth + 3; ++i) up += "..\\";
  struct Case {
    std::string path;
    int error;  // of the write
  };
  const Case climbing[] = {
      {"C:\\" + up + outside.substr(1) + "\\srv\\out\\KEEP.DAT", kPathNotFound},
      {"C:\\TG\\..\\..\\outside\\srv\\out\\KEEP.DAT", kPathNotFound},
      {"C:\\TG\\NEW\\..\\..\\..\\outside\\srv\\out\\NEW.DAT", kPathNotFound},
      {"C:\\TG\\LINK\\out\\KEEP.DAT", 0},
      {"C:\\TG\\DATA\\LINKED.DAT", 0},
      {outside + "/srv/out/KEEP.DAT", 0},
  };
  for (const Case& c : climbing) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ErrorOf([&] { Write(c.path, "overwritten"); }), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(Read(c.path), "overwritten");
    EXPECT_EQ(ErrorOf([&] { File::Delete(host, c.path); }), 0);
  }
  std::string raw_up;
  for (int i = 0; i < depth + 3; ++i) raw_up += "../";
  for (const std::string& path : {scratch + "/" + raw_up + outside.substr(1) + "/srv/out/KEEP.DAT",
                                  board + "/TG/LINK/../../outside/srv/out/NEW.DAT"}) {
    SCOPED_TRACE(path);
    const int fd = staging->Open(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(staging->WriteAt(fd, "overwritten", 11, 0), 11);
    staging->Close(fd);
  }
  // What no drive reaches is under its whole host path.
  EXPECT_EQ(Text(InScratch(fs::canonical(outside).string() + "/srv/out/NEW.DAT")), "overwritten");
  EXPECT_EQ(Tree(outside), outside_before);
  EXPECT_EQ(Tree(board), board_before);
  // A name with a NUL in it names nothing, rather than the part before it.
  EXPECT_EQ(ErrorOf([&] { Write(std::string("C:\\TG\\DATA\\USERS.DAT\0.BAK", 25), "x"); }),
            kPathNotFound);
  // Nor do the calls that would reach around the staging.
  std::string pattern = board + "/TG/NEWXXXXXX";
  EXPECT_EQ(staging->MakeUniqueDirectory(pattern), -EPERM);
  EXPECT_EQ(staging->RemoveTree(board + "/TG/DATA"), -EPERM);
  EXPECT_EQ(staging->Rename(board + "/TG/DATA/USERS.DAT", outside + "/USERS.DAT"), -EPERM);
  EXPECT_EQ(Tree(board), board_before);
  EXPECT_EQ(Tree(outside), outside_before);
}

// A directory the host lacks is not made for a new file: the run would have
// stopped there, so the dry run does too.
TEST_F(DryRunStaging, MissingDirectoriesStayMissing) {
  EXPECT_EQ(ErrorOf([&] { Write("C:\\TG\\NOWHERE\\NEW.DAT", "x"); }), kPathNotFound);
  EXPECT_FALSE(fs::exists(board + "/TG/NOWHERE"));
  EXPECT_FALSE(fs::exists(InScratch(fs::canonical(board).string() + "/TG/NOWHERE")));
}

// Two directories never share their place in the scratch directory: one
// whose host path is another's place is staged nowhere.
TEST(DryRunStagingPlaces, ADirectoryWhosePlaceIsTakenStagesNothing) {
  TempDir dir;
  fs::create_directories(dir.path() + "/a");
  fs::create_directories(dir.path() + "/scratch");
  const std::string b = fs::canonical(dir.path()).string() + "/b";
  fs::create_directories(b);
  StagingVolume staging(RealVolume(), "TEST-1", {dir.path() + "/a"},
                        StagingVolume::Scratch{dir.path() + "/scratch", {{dir.path() + "/a", b}}});
  int fd = staging.Open(dir.path() + "/a/F", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  staging.Close(fd);
  EXPECT_EQ(staging.Open(b + "/F", O_WRONLY | O_CREAT | O_TRUNC, 0644), -EEXIST);
  EXPECT_EQ(staging.Entries().size(), 1u);
}

class Faults : public ::testing::Test {
 protected:
  Faults() {
    host.settings.MapDrive('C', dir.path());
    Put(dir.path() + "/OLD.DAT", "old");
  }
  TempDir dir;
  FaultVolume volume;
  Host host{HostSettings{}, volume};
};

TEST_F(Faults, AFullDiskStopsTheWriteWithError101) {
  volume.space_left = 5;
  File file = File::Create(host, "C:\\NEW.DAT", 1);
  file.Write("abc", 3);
  EXPECT_EQ(ErrorOf([&] { file.Write("defgh", 5); }), kDiskWriteError);
  file.Close();
  EXPECT_EQ(Text(dir.path() + "/NEW.DAT"), "abcde");  // what fitted is on the disk
  EXPECT_EQ(volume.short_writes, 1);
}

TEST_F(Faults, ShortWritesAreCarriedOnUntilAllIsWritten) {
  volume.most_bytes_a_write = 3;
  File file = File::Create(host, "C:\\NEW.DAT", 1);
  file.Write("0123456789", 10);
  file.Close();
  EXPECT_EQ(Text(dir.path() + "/NEW.DAT"), "0123456789");
  EXPECT_EQ(volume.writes, 4);
}

TEST_F(Faults, AReadOnlyVolumeRefusesEveryChange) {
  volume.read_only = true;
  EXPECT_EQ(ErrorOf([&] { File::Create(host, "C:\\NEW.DAT", 1); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::Open(host, "C:\\OLD.DAT", 1, kOpenReadWrite); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::Delete(host, "C:\\OLD.DAT"); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "C:\\OLD.DAT", 1).Close(); }), 0);
  EXPECT_EQ(Text(dir.path() + "/OLD.DAT"), "old");
}

}  // namespace
}  // namespace korva
