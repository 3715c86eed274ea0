// The volumes under the files: the dry run's overlay, which never lets a
// write out of its scratch directory whatever the path, and the test volume
// that fails as full, read-only or slow disks do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "platform/host/overlay_volume.h"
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

// Drive C: is the board; beside it, outside, a directory no dry run may
// touch; the overlay's scratch directory is a third.
class Overlay : public ::testing::Test {
 protected:
  Overlay() {
    fs::create_directories(board + "/TG/DATA");
    fs::create_directories(outside + "/srv/out");
    fs::create_directories(scratch);
    Put(board + "/TG/DATA/USERS.DAT", "old users");
    Put(outside + "/srv/out/KEEP.DAT", "keep");
    host.settings.MapDrive('C', board);
    host.set_volume(overlay);
  }
  // Every file under the board and outside, with its contents.
  std::map<std::string, std::string> Tree(const std::string& root) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files[entry.path().string()] = Text(entry.path().string());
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

  TempDir dir;
  const std::string board = dir.path() + "/board";
  const std::string outside = dir.path() + "/outside";
  const std::string scratch = dir.path() + "/scratch";
  OverlayVolume overlay{RealVolume(), scratch};
  Host host;
};

TEST_F(Overlay, WritesLandInTheScratchCopyAndReadsSeeThem) {
  const auto board_before = Tree(board);
  Write("C:\\TG\\DATA\\USERS.DAT", "new users");
  Write("C:\\TG\\DATA\\MAREAS.DAT", "areas");
  EXPECT_EQ(Read("C:\\TG\\DATA\\USERS.DAT"), "new users");
  EXPECT_EQ(Read("C:\\TG\\DATA\\MAREAS.DAT"), "areas");
  EXPECT_TRUE(FileExists(host, "C:\\TG\\DATA\\MAREAS.DAT"));
  EXPECT_EQ(FindFiles(host, "C:\\TG\\DATA\\*.DAT"),
            (std::vector<std::string>{"MAREAS.DAT", "USERS.DAT"}));
  EXPECT_EQ(Tree(board), board_before);
  const std::string canonical = fs::canonical(board).string();
  EXPECT_EQ(Text(fs::canonical(scratch).string() + canonical + "/TG/DATA/MAREAS.DAT"), "areas");

  // An existing file opened for writing starts as the host's; a removed one
  // is gone for the run and still there on the host.
  File users = File::Open(host, "C:\\TG\\DATA\\USERS.DAT", 1, kOpenReadWrite);
  users.WriteAt(0, "N", 1);
  users.Close();
  EXPECT_EQ(Read("C:\\TG\\DATA\\USERS.DAT"), "New users");
  File::Delete(host, "C:\\TG\\DATA\\USERS.DAT");
  EXPECT_FALSE(FileExists(host, "C:\\TG\\DATA\\USERS.DAT"));
  EXPECT_EQ(ErrorOf([&] { Read("C:\\TG\\DATA\\USERS.DAT"); }), kFileNotFound);
  EXPECT_EQ(Tree(board), board_before);
}

// Paths that climb, through "..", through links, or in ways a host would
// cut short, still write only inside the scratch directory. A DOS path that
// climbs above its drive's root is refused before it reaches any volume; the
// overlay keeps even the raw host paths that climb inside.
TEST_F(Overlay, NoPathWritesOutsideTheScratchCopy) {
  fs::create_directory_symlink(outside + "/srv", board + "/TG/LINK");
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
    const int fd = overlay.Open(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "overwritten", 11), 11);
    ::close(fd);
  }
  EXPECT_EQ(Tree(outside), outside_before);
  EXPECT_EQ(Tree(board), board_before);
  // A name with a NUL in it names nothing, rather than the part before it.
  EXPECT_EQ(ErrorOf([&] { Write(std::string("C:\\TG\\DATA\\USERS.DAT\0.BAK", 25), "x"); }),
            kPathNotFound);
  EXPECT_EQ(overlay.Canonical(std::string("/tmp\0/x", 7)), std::nullopt);
  EXPECT_EQ(Tree(board), board_before);
}

TEST_F(Overlay, CanonicalPathsComparedByComponents) {
  const std::string root = fs::canonical(dir.path()).string();
  EXPECT_EQ(overlay.Canonical(root + "/board/./TG//DATA/../DATA/USERS.DAT"),
            root + "/board/TG/DATA/USERS.DAT");
  EXPECT_EQ(overlay.Canonical("/../../x/y/../z"), "/x/z");
  // A neighbour whose name starts like the scratch directory's is not inside it.
  fs::create_directories(scratch + "2");
  EXPECT_EQ(overlay.StandIn(scratch + "2/F"), root + "/scratch" + root + "/scratch2/F");
  EXPECT_EQ(overlay.StandIn(scratch + "/F"), root + "/scratch/F");
  // A loop of links is no path.
  fs::create_symlink(board + "/LOOP", board + "/LOOP");
  EXPECT_EQ(overlay.Canonical(board + "/LOOP/X"), std::nullopt);
}

// A directory the host lacks is not made for a new file: the run would have
// stopped there, so the dry run does too.
TEST_F(Overlay, MissingDirectoriesStayMissing) {
  EXPECT_EQ(ErrorOf([&] { Write("C:\\TG\\NOWHERE\\NEW.DAT", "x"); }), kPathNotFound);
  EXPECT_FALSE(fs::exists(board + "/TG/NOWHERE"));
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
