#include "platform/host/lookup_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/board.h"

namespace korva {
namespace {

using korva::testing::TempDir;
using korva::testing::WriteHostFile;

// However many names a directory is asked about (past the number after which
// the cache lists the directory once), the cache answers as the host does:
// the name as it is there, the smallest of case twins, none for a name that
// is not there; and a file made through it is found.
TEST(LookupCache, FindsNamesIgnoringCaseAsTheHostDoes) {
  TempDir dir;
  WriteHostFile(dir.path() + "/Users.Dat", "x", 1);
  WriteHostFile(dir.path() + "/menu.mnu", "x", 1);
  WriteHostFile(dir.path() + "/MENU.MNU", "x", 1);
  // The first ones are asked of the host one by one, the later ones found
  // in the listing.
  std::vector<std::string> asked;
  for (int n = 0; n < 40; ++n) {
    const std::string name = "MA" + std::to_string(100 + n) + ".JHR";
    if (n % 3 == 0) WriteHostFile(dir.path() + "/" + name, "x", 1);
    asked.push_back(n % 2 == 0 ? name : "ma" + std::to_string(100 + n) + ".jhr");
  }
  asked.insert(asked.end(), {"USERS.DAT", "Menu.Mnu", "users.dat", "NONE.DAT", ""});
  Volume& host = RealVolume();
  LookupCacheVolume cache(host);
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : asked) {
      EXPECT_EQ(cache.FindIgnoringCase(dir.path(), name), host.FindIgnoringCase(dir.path(), name))
          << name << " (round " << round << ")";
    }
  }

  int fd = cache.Open(dir.path() + "/NEW.JHR", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  cache.Close(fd);
  EXPECT_EQ(cache.FindIgnoringCase(dir.path(), "new.jhr"), "NEW.JHR");
  EXPECT_EQ(cache.FindIgnoringCase(dir.path(), "menu.mnu"), "MENU.MNU");
}

// A status asked without following links, then with: what lstat(2) said of
// a file or a missing name answers for stat(2) as well, but a link is
// followed to what it names.
TEST(LookupCache, AStatusFollowsALinkThatTheLinksOwnStatusShowed) {
  TempDir dir;
  const std::string d = dir.path();
  WriteHostFile(d + "/FILE.DAT", "x", 1);
  ASSERT_EQ(symlink("FILE.DAT", (d + "/LINK.DAT").c_str()), 0);
  LookupCacheVolume cache(RealVolume());
  struct stat own {
  }, followed{}, file{};
  ASSERT_EQ(cache.Status(d + "/LINK.DAT", own, /*follow_links=*/false), 0);
  ASSERT_EQ(cache.Status(d + "/LINK.DAT", followed, /*follow_links=*/true), 0);
  ASSERT_EQ(cache.Status(d + "/FILE.DAT", file, /*follow_links=*/false), 0);
  EXPECT_TRUE(S_ISLNK(own.st_mode));
  EXPECT_TRUE(S_ISREG(followed.st_mode));
  EXPECT_EQ(followed.st_ino, file.st_ino);
  ASSERT_EQ(cache.Status(d + "/FILE.DAT", followed, /*follow_links=*/true), 0);
  EXPECT_EQ(followed.st_ino, file.st_ino);
  EXPECT_EQ(cache.Status(d + "/NONE.DAT", own, false), -ENOENT);
  EXPECT_EQ(cache.Status(d + "/NONE.DAT", own, true), -ENOENT);
}

}  // namespace
}  // namespace korva
