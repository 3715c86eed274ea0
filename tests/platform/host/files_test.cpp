#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/host.h"
#include "platform/host/sharing.h"
#include "support/board.h"
#include "support/errors.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::TempDir;

void Touch(const std::string& path, const std::string& content = "x") {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << content;
}

class DosPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    host.settings.MapDrive('C', dir.path());
    Touch(dir.path() + "/rg/data/users.dat");
    Touch(dir.path() + "/rg/Menus/MAIN.MNU");
    Touch(dir.path() + "/rg/data/.hidden");
    std::filesystem::create_directories(dir.path() + "/rg/data/subdir");
  }
  TempDir dir;
  Host host;
};

TEST_F(DosPaths, ResolveCaseInsensitivelyWithEitherSeparator) {
  const std::string root = dir.path();
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\USERS.DAT"), root + "/rg/data/users.dat");
  EXPECT_EQ(*ResolveDosPath(host, "c:/rg/Data/Users.Dat"), root + "/rg/data/users.dat");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\"), root + "/rg/data/");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\rg\\menus\\main.mnu"), root + "/rg/Menus/MAIN.MNU");
  // A missing name is kept as written, and nothing after it is looked up.
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\NEW.DAT"), root + "/rg/data/NEW.DAT");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\NOPE\\RG\\X"), root + "/NOPE/RG/X");
  // Without a drive letter the path is the host's; a lone backslash is its root.
  EXPECT_EQ(*ResolveDosPath(host, "\\"), "/");
  EXPECT_EQ(*ResolveDosPath(host, root + "\\RG\\DATA\\USERS.DAT"), root + "/rg/data/users.dat");
  EXPECT_FALSE(ResolveDosPath(host, "Q:\\ANY").has_value());
}

// Names are looked up in a listing kept from the first search of a
// directory: what another program makes, removes or renames there since is
// seen all the same.
TEST_F(DosPaths, ANameMadeByAnotherProgramAfterTheFirstSearchIsFound) {
  const std::string root = dir.path();
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\NEW.DAT"), root + "/rg/data/NEW.DAT");
  Touch(root + "/rg/data/new.dat");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\NEW.DAT"), root + "/rg/data/new.dat");
  std::filesystem::rename(root + "/rg/data/new.dat", root + "/rg/data/New.Dat");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\NEW.DAT"), root + "/rg/data/New.Dat");
  std::filesystem::remove(root + "/rg/data/New.Dat");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA\\NEW.DAT"), root + "/rg/data/NEW.DAT");
}

// "." and ".." as DOS takes them, on the text; a path the host would read
// as another (a control character) or that climbs above its drive's root is
// refused, and no file operation ever reaches the host with it.
TEST_F(DosPaths, DotsResolveAsDosDoesAndHostilePathsAreRefused) {
  const std::string root = dir.path();
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\..\\RG\\DATA\\USERS.DAT"), root + "/rg/data/users.dat");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\.\\DATA\\..\\..\\FILES\\"), root + "/FILES/");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\.."), root + "/");
  EXPECT_EQ(*ResolveDosPath(host, "..\\TG\\X"), "../TG/X");  // relative: for the host to resolve

  struct Case {
    std::string path;
    const char* reason;
  };
  const Case refused[] = {
      {std::string("\\srv\\victim.txt\0ABCDEFGHIJUTILS.FB", 32), "it holds a control character"},
      {"C:\\RG\\MSGS\\GEN\x01RAL.JHR", "it holds a control character"},
      {"C:\\RG\\DATA\x7F\\X", "it holds a control character"},
      {"C:\\..\\..\\..\\..\\..\\..\\..\\..\\srv\\out\\UTILS.FB",
       "its \"..\" climbs above the root of drive C:"},
      {"C:\\RG\\..\\..\\OUT", "its \"..\" climbs above the root of drive C:"},
      {"C:..\\OUT", "its \"..\" climbs above the root of drive C:"},
      {"\\..\\etc\\passwd", "its \"..\" climbs above the root"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(ShownDosPath(c.path));
    EXPECT_EQ(RefusedDosPath(c.path).value_or("-"), c.reason);
    EXPECT_FALSE(ResolveDosPath(host, c.path).has_value());
    EXPECT_FALSE(FileExists(host, c.path));
    EXPECT_EQ(ErrorOf([&] { File::Create(host, c.path, 1); }), kPathNotFound);
    EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, c.path, 1); }), kPathNotFound);
  }
  EXPECT_EQ(ShownDosPath(std::string("A\0B\x1B"
                                     "C\x7F",
                                     6)),
            "A^@B^[C^?");
  EXPECT_FALSE(RefusedDosPath("C:\\RG\\..\\FILES\\").has_value());
  // A file named from a directory text and a base name: one whose name
  // begins with a dot (a directory of "." with the name right after it, an
  // empty base name) is no DOS name. A hidden directory on the way is the
  // host's.
  for (const char* dotted : {".NEWUP.FB", "C:\\TG\\DATA\\.FB", "C:.X"}) {
    EXPECT_EQ(RefusedFileName(dotted).value_or("-"),
              "its file name begins with a dot, which DOS does not take")
        << dotted;
  }
  EXPECT_EQ(RefusedFileName("C:\\..\\X.FB").value_or("-"),
            "its \"..\" climbs above the root of drive C:");
  for (const char* plain :
       {"C:\\RG\\.\\FILES\\..", "\\srv\\.board\\RG\\DATA\\USERS.DAT", "C:\\TG\\FILES\\NEWUP.FB"}) {
    EXPECT_FALSE(RefusedFileName(plain).has_value()) << plain;
  }
  // A base name is run together with its directory: it may name a
  // subdirectory, never climb out.
  EXPECT_EQ(RefusedBaseName("..\\..\\X").value_or("-"), "its \"..\" climbs out of its directory");
  EXPECT_EQ(RefusedBaseName("GEN\tRAL").value_or("-"), "it holds a control character");
  EXPECT_FALSE(RefusedBaseName("SUB\\..\\GENERAL").has_value());
  EXPECT_FALSE(RefusedBaseName("GENERAL").has_value());
  EXPECT_FALSE(
      RefusedDosPath("C:\\RG\\DATA\\\x84RGER.DAT").has_value());  // CP437 letters are names
}

TEST_F(DosPaths, DirectoryNameRunTogetherWithAFileName) {
  // A data directory stored without its backslash names a file beside it.
  Touch(dir.path() + "/rg/DATAUSERS.DAT");
  EXPECT_EQ(*ResolveDosPath(host, "C:\\RG\\DATA" + std::string("USERS.DAT")),
            dir.path() + "/rg/DATAUSERS.DAT");
}

TEST_F(DosPaths, FileExistsFindsOrdinaryFilesOnly) {
  EXPECT_TRUE(FileExists(host, "C:\\RG\\DATA\\USERS.DAT"));
  EXPECT_TRUE(FileExists(host, "C:\\RG\\DATA\\*.DAT"));
  EXPECT_TRUE(FileExists(host, "C:\\RG\\DATA\\USER?.DAT"));
  EXPECT_FALSE(FileExists(host, "C:\\RG\\DATA\\SUBDIR"));
  EXPECT_FALSE(FileExists(host, "C:\\RG\\DATA\\.HIDDEN"));
  EXPECT_FALSE(FileExists(host, "C:\\RG\\DATA\\"));
  EXPECT_FALSE(FileExists(host, "C:\\RG\\DATA\\MISSING.DAT"));
  EXPECT_FALSE(FileExists(host, "Q:\\RG\\DATA\\USERS.DAT"));  // unmapped drive
  // A read-only file is an ordinary file.
  chmod((dir.path() + "/rg/data/users.dat").c_str(), 0444);
  EXPECT_TRUE(FileExists(host, "C:\\RG\\DATA\\USERS.DAT"));
}

TEST(DosWildcards, MatchNameAndExtensionApart) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.MNU", "main.mnu", true},
      {"*.MNU", "MAIN.MNU.BAK", false},
      {"*.*", "NEWS", true},
      {"*.*", "news.ans", true},
      {"*", "anything.txt", true},
      {"NEWS.*", "news.asc", true},
      {"N?WS.ANS", "NEWS.ANS", true},
      {"NEWS?.ANS", "NEWS.ANS", true},
      {"NEWS?.ANS", "NEWSXY.ANS", false},
      {"NEWS", "news", true},
      {"NEWS", "news.ans", false},
      {"*.A?S", "x.ans", true},
      {"*.A?S", "x.asc", false},
      {"M*.MNU", "main.mnu", true},
      {"M*.MNU", "file.mnu", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesDosWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST_F(DosPaths, FindFilesListsMatchesInNameOrder) {
  Touch(dir.path() + "/rg/Menus/file.mnu");
  Touch(dir.path() + "/rg/Menus/Zeta.MNU");
  Touch(dir.path() + "/rg/Menus/readme.txt");
  std::filesystem::create_directories(dir.path() + "/rg/Menus/dir.mnu");
  EXPECT_EQ(FindFiles(host, "C:\\RG\\MENUS\\*.MNU"),
            (std::vector<std::string>{"file.mnu", "MAIN.MNU", "Zeta.MNU"}));
  EXPECT_TRUE(FindFiles(host, "C:\\RG\\NOWHERE\\*.MNU").empty());
  EXPECT_TRUE(FindFiles(host, "Q:\\*.*").empty());
}

TEST_F(DosPaths, DirectoriesStartingWithAPathBeingTyped) {
  std::filesystem::create_directories(dir.path() + "/rg/data/.hidden-dir");
  std::filesystem::create_directories(dir.path() + "/rg/Dump");
  std::filesystem::create_directories(dir.path() + "/tg");
  const std::string root = dir.path();
  struct Case {
    std::string typed;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"C:\\RG\\D", {"data", "Dump"}},  // case ignored, directories only, as stored
      {"c:/rg/m", {"Menus"}},
      {"C:\\RG\\DATA\\", {"subdir"}},  // not the hidden one, nor the files
      {"C:", {"rg", "tg"}},
      {"C:\\RG\\X", {}},
      {"C:\\NOPE\\", {}},
      {"Q:\\", {}},  // an unmapped drive
      {root + "/R", {"rg"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoriesStartingWith(host, c.typed), c.names) << c.typed;
  }
}

TEST_F(DosPaths, FailuresCarryTheirDosErrorNumbers) {
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "C:\\RG\\DATA\\MISSING.DAT", 1); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "C:\\RG\\NOWHERE\\USERS.DAT", 1); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "Q:\\USERS.DAT", 1); }), kInvalidDrive);
  EXPECT_EQ(ErrorOf([&] { File::Create(host, "C:\\RG\\NOWHERE\\NEW.DAT", 1); }), kPathNotFound);
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "C:\\RG\\DATA\\SUBDIR", 1); }), kAccessDenied);
  // Reading past the end is error 100.
  EXPECT_EQ(ErrorOf([&] {
              File file = File::OpenRead(host, "C:\\RG\\DATA\\USERS.DAT", 10);
              char buffer[10];
              file.Read(buffer, 1);
            }),
            kDiskReadError);
  // A read-only file cannot be opened for writing, replaced or deleted, as
  // under DOS, even when the program runs as root; it can still be read.
  chmod((dir.path() + "/rg/data/users.dat").c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { File::Open(host, "C:\\RG\\DATA\\USERS.DAT", 1, kOpenReadWrite); }),
            kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::Create(host, "C:\\RG\\DATA\\USERS.DAT", 1); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::Delete(host, "C:\\RG\\DATA\\USERS.DAT"); }), kAccessDenied);
  EXPECT_EQ(ErrorOf([&] { File::OpenRead(host, "C:\\RG\\DATA\\USERS.DAT", 1); }), 0);
  chmod((dir.path() + "/rg/data/users.dat").c_str(), 0644);
  // A read-only directory takes no new file.
  chmod((dir.path() + "/rg/data").c_str(), 0555);
  EXPECT_EQ(ErrorOf([&] { File::Create(host, "C:\\RG\\DATA\\FRESH.DAT", 1); }), kAccessDenied);
  chmod((dir.path() + "/rg/data").c_str(), 0755);
  // Writing to a file opened for reading is refused.
  EXPECT_NE(ErrorOf([&] {
              File file = File::OpenRead(host, "C:\\RG\\DATA\\USERS.DAT", 1);
              file.Write("y", 1);
            }),
            0);
}

// A read or write that fails once the file is open names the host's cause
// where DOS has none for it (two mounts, a link, a read-only file system), as
// a failed open does: never "read past the end of the file".
TEST_F(DosPaths, AReadOrWriteThatFailsNamesTheHostsCause) {
  korva::testing::FaultVolume faults;
  const Host on_faults(host.settings, faults);
  for (int error : {EXDEV, ELOOP, EROFS}) {
    for (bool writing : {false, true}) {
      SCOPED_TRACE(std::string(writing ? "writing, " : "reading, ") + std::to_string(error));
      faults.read_error = writing ? 0 : error;
      faults.write_error = writing ? error : 0;
      std::string detail;
      try {
        if (writing) {
          File file = File::Create(on_faults, "C:\\RG\\DATA\\NEW.DAT", 1);
          file.Write("y", 1);
          file.Close();
        } else {
          File file = File::OpenRead(on_faults, "C:\\RG\\DATA\\USERS.DAT", 1);
          char byte;
          file.Read(&byte, 1);
        }
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& e) {
        detail = e.detail();
      }
      EXPECT_NE(detail.find(HostErrorText(error)), std::string::npos) << detail;
      EXPECT_EQ(detail.find("read past the end"), std::string::npos) << detail;
    }
  }
}

TEST_F(DosPaths, ErrorReportNamesNumberAndPlace) {
  try {
    File::OpenRead(host, "C:\\RG\\DATA\\SCHEME.DAT", 231);
    FAIL();
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Report().substr(0, 24), "Runtime error 002 at fil");
    EXPECT_EQ(error.Report().back(), '.');
    EXPECT_NE(error.detail().find("SCHEME.DAT"), std::string::npos);
  }
}

TEST_F(DosPaths, RecordsAreReadAndWrittenByNumber) {
  File file = File::Create(host, "C:\\RG\\DATA\\NEW.DAT", 4);
  file.Write("AAAABBBB", 2);
  EXPECT_EQ(file.Size(), 2);
  file.Seek(1);
  file.Write("CCCC", 1);
  file.Seek(0);
  char buffer[9] = {};
  file.Read(buffer, 2);
  EXPECT_STREQ(buffer, "AAAACCCC");
  file.WriteAt(9, "Z", 1);
  EXPECT_EQ(file.Size(), 2);  // a partial record at the end is not a record
  EXPECT_EQ(file.SizeInBytes(), 10);
  file.Seek(1);
  file.Truncate();
  EXPECT_EQ(file.SizeInBytes(), 4);
  file.Close();
  // A new file takes the name of an existing one of another case.
  File again = File::Create(host, "C:\\RG\\DATA\\new.dat", 4);
  EXPECT_EQ(again.host_path(), dir.path() + "/rg/data/NEW.DAT");
}

TEST_F(DosPaths, LocksFollowDosRules) {
  FileSharing sharing;
  sharing.StartUp(true);
  ASSERT_TRUE(sharing.share_present);
  EXPECT_EQ(sharing.default_open_mode, 0x42);
  sharing.SetFileMode(0x18);  // a reserved bit: no change
  EXPECT_EQ(sharing.default_open_mode, 0x42);
  sharing.SetFileMode(0x02);
  EXPECT_EQ(sharing.default_open_mode, 0x02);

  File file = File::Open(host, "C:\\RG\\DATA\\USERS.DAT", 1, kOpenReadWrite);
  EXPECT_FALSE(UnlockRegion(sharing, file, 0, 1));  // not held
  EXPECT_TRUE(LockRegion(sharing, file, 0, 1));
  EXPECT_FALSE(LockRegion(sharing, file, 0, 1));  // held already
  // Another process is refused while we hold the byte.
  pid_t child = fork();
  if (child == 0) {
    File other = File::Open(host, "C:\\RG\\DATA\\USERS.DAT", 1, kOpenReadWrite);
    _exit(other.LockBytes(0, 1) ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(UnlockRegion(sharing, file, 0, 1));

  // Record size 256: record 0, count 1 is bytes 0 to 255.
  File big = File::Open(host, "C:\\RG\\DATA\\USERS.DAT", 256, kOpenReadWrite);
  EXPECT_TRUE(LockRegion(sharing, big, 0, 1));
  EXPECT_FALSE(big.LockBytes(255, 1));
  EXPECT_TRUE(big.LockBytes(256, 1));

  // Without SHARE every request fails and the open mode stays.
  FileSharing none;
  none.StartUp(false);
  EXPECT_FALSE(none.share_present);
  none.SetFileMode(0x42);
  EXPECT_EQ(none.default_open_mode, 0x02);
  EXPECT_FALSE(LockRegion(none, file, 0, 1));
}

}  // namespace
}  // namespace korva
