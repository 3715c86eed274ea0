#include "platform/host/dirlistings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/board.h"

namespace korva {
namespace {

using korva::testing::TempDir;

void Touch(const std::string& path) {
  std::ofstream(path) << "x";
}

// The same questions, with the listings kept and with every listing read
// afresh: the answers must agree, whoever changes the directory in between.
class Listings : public ::testing::TestWithParam<bool> {
 protected:
  DirectoryListings listings{GetParam()};
  TempDir dir;
  std::string Find(std::string_view name) {
    return listings.FindIgnoringCase(dir.path(), name).value_or("(none)");
  }
};

TEST_P(Listings, FollowChangesMadeByAnyoneAfterTheFirstQuestion) {
  Touch(dir.path() + "/Users.Dat");
  Touch(dir.path() + "/menu.mnu");
  Touch(dir.path() + "/MENU.MNU");
  EXPECT_EQ(Find("USERS.DAT"), "Users.Dat");
  EXPECT_EQ(Find("Menu.Mnu"), "MENU.MNU");  // the smallest of several
  EXPECT_EQ(Find("NEW.JHR"), "(none)");

  // Made, removed and renamed by another program since.
  Touch(dir.path() + "/new.jhr");
  EXPECT_EQ(Find("NEW.JHR"), "new.jhr");
  std::remove((dir.path() + "/MENU.MNU").c_str());
  EXPECT_EQ(Find("MENU.MNU"), "menu.mnu");
  std::rename((dir.path() + "/Users.Dat").c_str(), (dir.path() + "/USERS.OLD").c_str());
  EXPECT_EQ(Find("users.dat"), "(none)");
  EXPECT_EQ(Find("users.old"), "USERS.OLD");
  std::filesystem::create_directory(dir.path() + "/Sub");
  EXPECT_EQ(Find("SUB"), "Sub");
}

TEST_P(Listings, ADirectoryReplacedAtItsPathIsListedAfresh) {
  std::string inner = dir.path() + "/msgs";
  std::filesystem::create_directory(inner);
  Touch(inner + "/GENERAL.JHR");
  EXPECT_EQ(listings.FindIgnoringCase(inner, "general.jhr").value_or(""), "GENERAL.JHR");

  // Renamed away and another directory put in its place.
  std::filesystem::rename(inner, dir.path() + "/old");
  std::filesystem::create_directory(inner);
  Touch(inner + "/Local.Jhr");
  EXPECT_FALSE(listings.FindIgnoringCase(inner, "general.jhr").has_value());
  EXPECT_EQ(listings.FindIgnoringCase(inner, "LOCAL.JHR").value_or(""), "Local.Jhr");

  // Removed: nothing is found, and a new one is read when it comes.
  std::filesystem::remove_all(inner);
  EXPECT_FALSE(listings.FindIgnoringCase(inner, "local.jhr").has_value());
  std::filesystem::create_directory(inner);
  Touch(inner + "/local.JHR");
  EXPECT_EQ(listings.FindIgnoringCase(inner, "LOCAL.JHR").value_or(""), "local.JHR");
}

INSTANTIATE_TEST_SUITE_P(KeptAndNot, Listings, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "Kept" : "ReadEachTime";
                         });

TEST(DirectoryListingsCost, ADirectoryIsReadOnceWhateverIsMadeInIt) {
  TempDir dir;
  DirectoryListings listings;
  for (int n = 0; n < 300; ++n) {
    std::string name = "AREA" + std::to_string(n) + ".JHR";
    ASSERT_FALSE(listings.FindIgnoringCase(dir.path(), name).has_value());
    Touch(dir.path() + "/" + name);
    ASSERT_EQ(listings.FindIgnoringCase(dir.path(), "area" + std::to_string(n) + ".jhr"), name);
  }
  EXPECT_EQ(listings.listings_read(), 1u);
}

}  // namespace
}  // namespace korva
