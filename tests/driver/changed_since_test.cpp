#include "driver/changed_since.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "console/pipe.h"
#include "driver/staging.h"
#include "platform/host/clock.h"
#include "platform/host/file.h"
#include "support/board.h"

namespace korva {
namespace {

using korva::testing::TestBoard;

class ChangedSince : public ::testing::Test {
 protected:
  void SetUp() override {
    board.run.telegard_path = "C:\\TG\\";
    board.run.host.settings.fixed_now = DateTime{2026, 12, 22, 9, 30, 0};
    for (const PlannedFile& file : plan.files) board.WriteFile(file.dos_path, "before");
  }
  // A staged run that writes every file of the plan anew, and its commit.
  void ConvertAndCommit() {
    StagedRun staged(board.run, plan);
    for (const PlannedFile& file : plan.files) {
      if (!file.written) continue;
      File created = File::Create(board.run.host, file.dos_path, 1);
      created.Write("converted", 9);
      created.Close();
    }
    staged.Commit(true);
  }
  std::string Screen() {
    std::string all;
    for (int row = 1; row <= 19; ++row) all += board.WindowRow(row) + "\n";
    return all;
  }
  TestBoard board;
  RunPlan plan = Plan();
  static RunPlan Plan() {
    RunPlan plan;
    plan.files = {{"C:\\TG\\MENUS\\MAIN.MNU", "Telegard menu MAIN.MNU", false, false, true},
                {"C:\\TG\\MSGS\\GENERAL.JHR", "JAM base GENERAL", false, false, true},
                {"C:\\TG\\MSGS\\GENERAL.SQD", "Squish base GENERAL", false, false, true},
                {"C:\\TG\\CONFIG.TG", "Telegard configuration", false, true, true},
                {"C:\\TG\\DATA\\NETWORK.DAT", "Telegard network settings", false, false, true},
                {"C:\\TG\\DATA\\USERS.DAT", "Telegard user list", false, false, true},
                {"C:\\RG\\DATA\\USERS.DAT", "Renegade user list"}};
    return plan;
  }
};

// Against the newest finished conversion, the files changed since are
// grouped as a sysop thinks of them, whatever order the plan has them in;
// a file removed since is not one the run replaces, and a message base in
// the format the run will not write is left out.
TEST_F(ChangedSince, GroupsTheFilesChangedSinceTheLastConversion) {
  EXPECT_FALSE(FindLastConversion(board.run, plan).has_value());  // never converted
  ConvertAndCommit();
  std::optional<LastConversion> last = FindLastConversion(board.run, plan);
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->converted_on, "2026-12-22 09:30:00");
  EXPECT_TRUE(last->changed.empty());

  for (const char* file : {"C:\\TG\\MENUS\\MAIN.MNU", "C:\\TG\\MSGS\\GENERAL.JHR",
                           "C:\\TG\\MSGS\\GENERAL.SQD", "C:\\TG\\CONFIG.TG",
                           "C:\\TG\\DATA\\USERS.DAT", "C:\\RG\\DATA\\USERS.DAT"}) {
    board.WriteFile(file, "used since");
  }
  std::filesystem::remove(board.Host("C:\\TG\\DATA\\NETWORK.DAT"));
  struct Case {
    const char* what;
    std::optional<char> all_areas;
    std::vector<std::string> groups;
  } cases[] = {
      {"the format is asked",
       {},
       {"users: C:\\TG\\DATA\\USERS.DAT", "configuration: C:\\TG\\CONFIG.TG",
        "message area GENERAL: C:\\TG\\MSGS\\GENERAL.JHR, C:\\TG\\MSGS\\GENERAL.SQD",
        "menus: C:\\TG\\MENUS\\MAIN.MNU"}},
      {"--messages squish",
       '2',
       {"users: C:\\TG\\DATA\\USERS.DAT", "configuration: C:\\TG\\CONFIG.TG",
        "message area GENERAL: C:\\TG\\MSGS\\GENERAL.SQD", "menus: C:\\TG\\MENUS\\MAIN.MNU"}},
      {"--messages skip",
       '3',
       {"users: C:\\TG\\DATA\\USERS.DAT", "configuration: C:\\TG\\CONFIG.TG",
        "menus: C:\\TG\\MENUS\\MAIN.MNU"}},
  };
  for (const Case& c : cases) {
    board.run.answers.all_areas_format = c.all_areas;
    last = FindLastConversion(board.run, plan);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->GroupTexts(), c.groups) << c.what;
  }
  EXPECT_EQ(last->ChangedCount("replaces"), "3 files the run replaces have");
}

// Several runs in one second get KORVA-...-002 up to -010: the last is the
// tenth. A conversion undone by RESTORE.SH is no longer the installation's
// last.
TEST_F(ChangedSince, TheLastConversionIsTheNewestFinishedOne) {
  for (int run = 1; run <= 10; ++run) ConvertAndCommit();
  std::optional<LastConversion> last = FindLastConversion(board.run, plan);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->safety_folder.ends_with("KORVA-20261222-093000-010")) << last->safety_folder;
  EXPECT_TRUE(last->changed.empty());
  ASSERT_EQ(std::system(("sh '" + last->safety_folder + "/RESTORE.SH' >/dev/null 2>&1").c_str()),
            0);
  last = FindLastConversion(board.run, plan);
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->safety_folder.ends_with("KORVA-20261222-093000-009")) << last->safety_folder;
}

// The question before replacing what changed: No unless the sysop says Y
// or gives --replace-changed; --yes alone stops with a complaint naming the
// files; a dry run asks or stops as the run would.
TEST_F(ChangedSince, AsksBeforeReplacingWhatChanged) {
  ConvertAndCommit();
  std::string complaint;
  EXPECT_TRUE(ConfirmReplacingChanged(board.run, plan, false, complaint));  // nothing changed
  EXPECT_EQ(Screen().find("converted by korva"), std::string::npos);
  board.WriteFile("C:\\TG\\DATA\\USERS.DAT", "a user signed up");
  struct Case {
    const char* keys;
    bool yes, replace_changed, dry_run;
    bool goes_ahead;
    const char* shown;  // on the screen
  } cases[] = {
      {"xN", false, false, false, false, "Replace them? [No]: No"},
      {"\r", false, false, false, false, "Replace them? [No]: No"},
      {"y", false, false, false, true, "Replace them? [No]: Yes"},
      {"", false, true, false, true, "Replace them? [No]: Yes"},
      {"", true, true, false, true, "Replace them? [No]: Yes"},
      {"", true, false, false, false, "give --replace-changed"},
      {"", true, false, true, false, "  users: USERS.DAT"},
      {"y", false, false, true, true, "The dry run changes none of them"},
  };
  for (const Case& c : cases) {
    ClearWindow(board.console);  // the question writes nothing but the screen
    board.keys.Add(c.keys);
    board.run.answers.take_defaults = c.yes;
    board.run.answers.replace_changed = c.replace_changed;
    complaint.clear();
    EXPECT_EQ(ConfirmReplacingChanged(board.run, plan, c.dry_run, complaint), c.goes_ahead)
        << c.keys;
    std::string screen = Screen();
    std::replace(screen.begin(), screen.end(), '\n', ' ');
    EXPECT_NE(screen.find("converted by korva on 2026-12-22 09:30:00. 1 file the run"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find(c.shown), std::string::npos) << c.keys << "\n" << screen;
    const bool refused = c.yes && !c.replace_changed;
    EXPECT_EQ(complaint.empty(), !refused) << complaint;
    if (refused) {
      EXPECT_NE(complaint.find("1 file changed since korva converted C:\\TG\\ on 2026-12-22 "
                               "09:30:00 would be replaced: C:\\TG\\DATA\\USERS.DAT"),
                std::string::npos)
          << complaint;
    }
  }
}

}  // namespace
}  // namespace korva
