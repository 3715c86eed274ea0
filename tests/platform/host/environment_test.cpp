/*
 * Checks how ReadHostSettings turns KORVA_ environment variables and the current directory into
 * settings, and how it reports a value it refuses. The tests change the process around the call,
 * then compare the refusal text or the returned fields. Environment and working directory are
 * shared by the whole process, so each test puts back what it changed.
 */
#include "platform/host/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace korva {
namespace {

// Sets one variable for the life of the object, and puts back what was there.
class Setting {
 public:
  Setting(const char* name, const char* value) : name_(name) {
    // Copied before setenv, which may overwrite the text getenv points to.
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~Setting() {
    // No old value means the variable was unset, which differs from set but empty, so it is
    // removed again.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HostSettings, BadValuesAreRefusedByName) {
  struct Case {
    const char* name;
    const char* value;
    const char* refused;  // the start of the line; empty when taken
  };
  // 1995-02-29 is refused but 1996-02-29 taken, as only 1996 is a leap year.
  const Case cases[] = {
      {"KORVA_THREADS", "abc", "KORVA_THREADS=abc: give a number of threads from 1 to 9999"},
      {"KORVA_THREADS", "0", "KORVA_THREADS=0: give"},
      {"KORVA_THREADS", "-1", "KORVA_THREADS=-1: give"},
      {"KORVA_THREADS", "12345", "KORVA_THREADS=12345: give"},
      {"KORVA_THREADS", "3", ""},
      {"KORVA_THREADS", "", ""},  // empty is unset
      {"KORVA_NOW", "garbage", "KORVA_NOW=garbage: give a date and time \"YYYY-MM-DD HH:MM:SS\""},
      {"KORVA_NOW", "1995-05-09 06:13:20 and more", "KORVA_NOW=1995-05-09 06:13:20 and more: "},
      {"KORVA_NOW", "1995-5-9 6:13:20", "KORVA_NOW=1995-5-9 6:13:20: "},
      {"KORVA_NOW", "1995-02-29 06:13:20", "KORVA_NOW=1995-02-29 06:13:20: "},
      {"KORVA_NOW", "1995-05-09 24:00:00", "KORVA_NOW=1995-05-09 24:00:00: "},
      {"KORVA_NOW", "1979-12-31 23:59:59", "KORVA_NOW=1979-12-31 23:59:59: "},
      {"KORVA_NOW", "1996-02-29 23:59:59", ""},
      {"KORVA_SHARE", "maybe", "KORVA_SHARE=maybe: give 0 (no region locks"},
      {"KORVA_SHARE", "no", "KORVA_SHARE=no: give 0"},
      {"KORVA_SHARE", "1", ""},
  };
  for (const Case& c : cases) {
    // Destroyed at the end of each pass, so no case sees the value of the one before.
    Setting setting(c.name, c.value);
    // Filled beforehand so that an accepted value must also clear it.
    std::string refused = "left from before";
    ReadHostSettings(refused);
    if (*c.refused == '\0') {
      EXPECT_EQ(refused, "") << c.name << "=" << c.value;
    } else {
      // Searching back from position 0 can match only there, which makes this a prefix test.
      EXPECT_EQ(refused.rfind(c.refused, 0), 0u) << refused;
      EXPECT_EQ(refused.find('\n'), std::string::npos) << refused;
    }
  }
}

TEST(HostSettings, GoodValuesAreTaken) {
  Setting threads("KORVA_THREADS", "3"), now("KORVA_NOW", "1995-05-09 06:13:20"),
      share("KORVA_SHARE", "0");
  std::string refused;
  const HostSettings settings = ReadHostSettings(refused);
  EXPECT_EQ(refused, "");
  EXPECT_EQ(settings.threads, 3u);
  EXPECT_EQ(settings.fixed_now, (DateTime{1995, 5, 9, 6, 13, 20}));
  EXPECT_FALSE(settings.share_installed);
  // The directory the program runs in, as the set-up offers it.
  ASSERT_FALSE(settings.current_directory.empty());
  EXPECT_EQ(settings.current_directory.front(), '/');
  EXPECT_EQ(settings.current_directory.back(), '/');
}

// A directory removed under the program cannot be offered.
TEST(HostSettings, ARemovedCurrentDirectoryIsNotOffered) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  char scratch[] = "/tmp/korva-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  ASSERT_EQ(chdir(scratch), 0);
  std::string refused;
  EXPECT_EQ(ReadHostSettings(refused).current_directory, std::string(scratch) + "/");
  // The process still stands in the removed directory, so its path can no longer be found.
  rmdir(scratch);
  EXPECT_EQ(ReadHostSettings(refused).current_directory, "");
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace
}  // namespace korva
