#include "driver/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "convert/plan.h"
#include "platform/host/commit.h"
#include "platform/host/runlock.h"
#include "records/record.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva {
namespace {

using korva::testing::ErrorOf;
using korva::testing::TestBoard;

namespace fs = std::filesystem;

// A board whose one file area keeps its list in Renegade's data directory,
// its files pointing at the description groups given, and an EXTENDED.DAT
// of `lines` records.
void DescribedBoard(TestBoard& board, std::size_t lines, const std::vector<int>& groups) {
  Record<237> area;
  area.SetText(41, 8, "AREA");
  board.WriteRecords("C:\\RG\\DATA\\FBASES.DAT", std::vector<Record<237>>{area});
  std::vector<Record<146>> entries(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    entries[i].SetText(0, 12, "FILE" + std::to_string(i));
    entries[i].SetI32(131, groups[i]);
  }
  board.WriteRecords("C:\\RG\\DATA\\AREA.DIR", entries);
  board.WriteFile("C:\\RG\\DATA\\EXTENDED.DAT", std::vector<std::uint8_t>(lines * 51));
}

TEST(RenegadeVersion, TheVersionsThatExtendedDatFits) {
  struct Case {
    std::size_t lines;
    std::vector<int> groups;
    bool fits_1005, fits_1031;
  } cases[] = {
      {36, {0, 4, 8, -1}, true, false},  // nine groups of four
      {72, {0, 3, 7}, false, true},      // eight groups of nine
      {36, {0, 3}, false, true},         // both whole; only 10-31 ends at the last group
      {0, {-1, -1}, true, true},         // nothing described: nothing to tell
      {73, {0}, false, false},           // a record cut short
      {40, {20}, false, false},          // a group beyond the end
  };
  for (const Case& c : cases) {
    TestBoard board;
    DescribedBoard(board, c.lines, c.groups);
    VersionFit fit = FitRenegadeVersions(board.run.host, board.run.renegade_config);
    EXPECT_TRUE(fit.known);
    EXPECT_EQ(fit.fits_1005, c.fits_1005) << c.lines;
    EXPECT_EQ(fit.fits_1031, c.fits_1031) << c.lines;
  }
  TestBoard board;  // no EXTENDED.DAT: nothing known, nothing warned of
  VersionFit fit = FitRenegadeVersions(board.run.host, board.run.renegade_config);
  EXPECT_FALSE(fit.known);
  EXPECT_TRUE(fit.fits(4) && fit.fits(9));
}

class RunCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteFile("C:\\RG\\DATA\\USERS.DAT", "renegade users");
    plan.files = {{"C:\\RG\\DATA\\USERS.DAT", "Renegade user list"},
                  {"C:\\TG\\DATA\\USERS.DAT", "Telegard user list", false, false, true}};
    plan.directories = {"C:\\TG\\DATA\\"};
  }
  std::string Screen() const {
    std::string text;
    for (int row = 1; row <= 19; ++row) text += board.WindowRow(row) + "\n";
    return text;
  }
  TestBoard board;
  RunPlan plan;
};

TEST_F(RunCheck, ASoundPlanGoesAheadHoldingItsDirectories) {
  std::string data = board.Host("C:\\TG\\DATA\\");
  {
    DirectoryLocks held = RequireRunCanGoAhead(board.run, plan, false);
    EXPECT_TRUE(DirectoryLocks::Held(board.run.host.volume(), data));
    // A second run writing there, through whatever path: refused.
    EXPECT_EQ(ErrorOf([&] { (void)RequireRunCanGoAhead(board.run, plan, false); }), 33);
    EXPECT_NE(Screen().find("BUSY C:\\TG\\DATA\\: directory: another korva run is writing"),
              std::string::npos)
        << Screen();
    // A dry run writes none of them: it takes nothing and is not held up.
    EXPECT_EQ(ErrorOf([&] { (void)RequireRunCanGoAhead(board.run, plan, true); }), 0);
  }
  EXPECT_FALSE(DirectoryLocks::Held(board.run.host.volume(), data));  // and nothing is left behind
  EXPECT_TRUE(fs::is_empty(data));
}

TEST_F(RunCheck, WhatTheCheckCallsAProblemStopsTheRunBeforeWriting) {
  // (the edit to the plan, the error the run stops with, what the screen says)
  struct Case {
    const char* what;
    void (*edit)(TestBoard&, RunPlan&);
    int code;
    const char* said;
  } cases[] = {
      {"a Telegard file that is the Renegade one, spelt otherwise",
       [](TestBoard&, RunPlan& p) { p.files[1].dos_path = "c:\\tg\\..\\rg\\data\\users.dat"; }, 5,
       "CLASH c:\\tg\\..\\rg\\data\\users.dat: Telegard user list would be written over"},
      {"a Telegard directory linked to Renegade's",
       [](TestBoard& b, RunPlan&) {
         fs::remove_all(b.Host("C:\\TG\\DATA\\"));
         fs::create_directory_symlink("../RG/DATA", b.Host("C:\\TG\\") + "DATA");
       },
       5, "CLASH C:\\TG\\DATA\\USERS.DAT"},
      {"a FIFO where a Renegade file is read",
       [](TestBoard& b, RunPlan&) {
         fs::remove(b.Host("C:\\RG\\DATA\\USERS.DAT"));
         ASSERT_EQ(mkfifo(b.Host("C:\\RG\\DATA\\USERS.DAT").c_str(), 0644), 0);
       },
       5, "BLOCKED C:\\RG\\DATA\\USERS.DAT: Renegade user list: a FIFO is in its place"},
      {"a FIFO where a Telegard file is written",
       [](TestBoard& b, RunPlan&) {
         ASSERT_EQ(mkfifo(b.Host("C:\\TG\\DATA\\").append("USERS.DAT").c_str(), 0644), 0);
       },
       5, "BLOCKED C:\\TG\\DATA\\USERS.DAT: Telegard user list: a FIFO is in its place"},
      {"a link that leads round to itself where a Telegard file is written",
       [](TestBoard& b, RunPlan&) {
         const std::string users = b.Host("C:\\TG\\DATA\\").append("USERS.DAT");
         fs::create_symlink(users, users);
       },
       2, "BLOCKED C:\\TG\\DATA\\USERS.DAT: Telegard user list: a link to"},
      {"two Telegard files that are one file through a hard link",
       [](TestBoard& b, RunPlan& p) {
         b.WriteFile("C:\\TG\\DATA\\USERS.DAT", "telegard users");
         fs::create_hard_link(b.Host("C:\\TG\\DATA\\").append("USERS.DAT"),
                              b.Host("C:\\TG\\DATA\\").append("HISTORY.DAT"));
         p.files.push_back({"C:\\TG\\DATA\\HISTORY.DAT", "Telegard history", false, false, true});
       },
       5, "CLASH C:\\TG\\DATA\\HISTORY.DAT: Telegard history is, through a link, the same"},
      {"a Telegard directory that is Renegade's message directory, spelt otherwise",
       [](TestBoard&, RunPlan& p) {
         p.files.push_back({"c:\\rg\\msgs\\GENERAL.JHR", "JAM base GENERAL", false, false, true});
         p.directories.push_back("c:\\rg\\msgs\\");
       },
       5, "CLASH c:\\rg\\msgs\\: directory: it is Renegade's message directory"},
      {"a Renegade file one byte larger than a DOS file holds",
       [](TestBoard& b, RunPlan&) {
         fs::resize_file(b.Host("C:\\RG\\DATA\\USERS.DAT"), std::int64_t{1} << 31);
       },
       201, "TOO LARGE C:\\RG\\DATA\\USERS.DAT: Renegade user list: 2,147,483,648 bytes"},
      {"an --area-format name of no area",
       [](TestBoard& b, RunPlan& p) {
         p.message_bases = {"EMAIL", "GENERAL"};
         b.run.answers.area_formats["GENRAL"] = 'D';
       },
       2, "UNKNOWN GENRAL: --area-format names no message area"},
  };
  for (const Case& c : cases) {
    TestBoard fresh;
    fresh.WriteFile("C:\\RG\\DATA\\USERS.DAT", "renegade users");
    RunPlan edited = plan;
    c.edit(fresh, edited);
    EXPECT_EQ(ErrorOf([&] { (void)RequireRunCanGoAhead(fresh.run, edited, false); }), c.code)
        << c.what;
    std::string screen;
    for (int row = 1; row <= 19; ++row) screen += fresh.WindowRow(row) + "\n";
    EXPECT_NE(screen.find("The run cannot go ahead: 1 problem(s)"), std::string::npos)
        << c.what << "\n"
        << screen;
    EXPECT_NE(screen.find(c.said), std::string::npos) << c.what << "\n" << screen;
    EXPECT_FALSE(DirectoryLocks::Held(fresh.run.host.volume(), fresh.Host("C:\\RG\\DATA\\")));
  }
}

// A Renegade file of the largest size DOS gives a file is read as any other.
TEST_F(RunCheck, ARenegadeFileAsLargeAsDosHoldsGoesAhead) {
  fs::resize_file(board.Host("C:\\RG\\DATA\\USERS.DAT"), (std::int64_t{1} << 31) - 1);
  EXPECT_EQ(ErrorOf([&] { (void)RequireRunCanGoAhead(board.run, plan, true); }), 0) << Screen();
}

// Every entry of Renegade's menu directory that a menu's name matches is in
// the plan, an ordinary file or not (the check then names what is in the
// way); a directory of such a name is no menu.
TEST(Plan, ListsEveryRenegadeMenuThatIsNoDirectory) {
  TestBoard board;
  board.WriteFile("C:\\RG\\MENUS\\MAIN.MNU", "Main\r\n");
  const std::string menus = board.Host("C:\\RG\\MENUS\\");
  ASSERT_EQ(mkfifo((menus + "FIFO.MNU").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", menus + "ZERO.MNU");
  fs::create_symlink("GONE.MNU", menus + "DANGLING.MNU");
  fs::create_directory(menus + "FOLDER.MNU");
  std::vector<std::string> listed;
  for (const PlannedFile& file : PlanRun(board.run).files) {
    if (file.renegade && file.what.starts_with("Renegade menu ")) listed.push_back(file.dos_path);
  }
  EXPECT_EQ(listed,
            (std::vector<std::string>{"C:\\RG\\MENUS\\DANGLING.MNU", "C:\\RG\\MENUS\\FIFO.MNU",
                                      "C:\\RG\\MENUS\\MAIN.MNU", "C:\\RG\\MENUS\\ZERO.MNU"}));
}

// A board whose configurations can be read, as the command line's check
// reads them before the run.
void ReadableBoard(TestBoard& board) {
  korva::Run& run = board.run;
  board.WriteFile("C:\\RG\\RENEGADE.DAT",
                  std::vector<std::uint8_t>(run.renegade_config.data(),
                                            run.renegade_config.data() + RenegadeConfig::kSize));
  board.WriteFile("C:\\RG\\DATA\\SCHEME.DAT", std::string(ColourScheme::kSize, '\0'));
  const TelegardConfig& config = run.telegard.config();
  board.WriteFile("C:\\TG\\CONFIG.TG",
                  std::vector<std::uint8_t>(config.data(), config.data() + TelegardConfig::kSize));
  for (const char* file :
       {"USERS.DAT", "FBASES.DAT", "EXTENDED.DAT", "MBASES.DAT", "HISTORY.DAT"}) {
    board.WriteFile(std::string("C:\\RG\\DATA\\") + file, "");
  }
  run.answers.renegade_path = "C:\\RG";
  run.answers.telegard_path = "C:\\TG";
}

// A --report file that is a file of either installation, by any path that
// leads there (a link either way, a hard link, another case), is refused;
// one of its own is not. `said`: what the refusal says after the path given,
// empty when there is none.
TEST(RefusedCommandLine, AReportThatIsAFileOfEitherInstallation) {
  struct Case {
    const char* what;
    // Makes the board so and gives the --report path.
    std::string (*report)(TestBoard& board, const std::string& outside);
    std::string said;
  } cases[] = {
      {"a new file of its own",
       [](TestBoard&, const std::string& outside) { return outside + "/report.txt"; }, ""},
      {"a file of its own, written before",
       [](TestBoard&, const std::string& outside) {
         korva::testing::WriteHostFile(outside + "/report.txt", "old", 3);
         return outside + "/report.txt";
       },
       ""},
      {"a link to Telegard's CONFIG.TG",
       [](TestBoard& board, const std::string& outside) {
         fs::create_symlink(board.Host("C:\\TG\\CONFIG.TG"), outside + "/report.txt");
         return outside + "/report.txt";
       },
       " is C:\\TG\\CONFIG.TG, the Telegard configuration of the Telegard installation"},
      {"a hard link of Renegade's USERS.DAT",
       [](TestBoard& board, const std::string& outside) {
         fs::create_hard_link(board.Host("C:\\RG\\DATA\\USERS.DAT"), outside + "/report.txt");
         return outside + "/report.txt";
       },
       " is C:\\RG\\DATA\\USERS.DAT, the "},
      {"the file Renegade's MBASES.DAT links to",
       [](TestBoard& board, const std::string& outside) {
         korva::testing::WriteHostFile(outside + "/report.txt", "", 0);
         fs::remove(board.Host("C:\\RG\\DATA\\MBASES.DAT"));
         fs::create_symlink(outside + "/report.txt", board.Host("C:\\RG\\DATA\\MBASES.DAT"));
         return outside + "/report.txt";
       },
       " is C:\\RG\\DATA\\MBASES.DAT, the "},
      {"CONFIG.TG in another case",
       [](TestBoard& board, const std::string&) { return board.Host("C:\\TG\\") + "config.tg"; },
       " is C:\\TG\\CONFIG.TG, the "},
      {"a new file in Renegade's data directory",
       [](TestBoard& board, const std::string&) { return board.Host("C:\\RG\\DATA\\") + "R.TXT"; },
       " is in C:\\RG\\DATA\\, a directory of the Renegade installation"},
      {"a Telegard file's name in another case",
       [](TestBoard& board, const std::string&) {
         board.WriteFile("C:\\TG\\NOTES.TXT", "the sysop's");
         return board.Host("C:\\TG\\") + "notes.txt";
       },
       " names C:\\TG\\NOTES.TXT in another case"},
  };
  for (const Case& c : cases) {
    TestBoard board;
    ReadableBoard(board);
    const std::string outside = board.root() + "/outside";
    fs::create_directories(outside);
    const std::string report = c.report(board, outside);
    const std::optional<std::string> refused = RefusedCommandLine(board.run, report);
    if (c.said.empty()) {
      EXPECT_EQ(refused, std::nullopt) << c.what << ": " << *refused;
    } else {
      ASSERT_NE(refused, std::nullopt) << c.what;
      EXPECT_EQ(refused->rfind("--report: " + report + c.said, 0), 0u)
          << c.what << ": " << *refused;
    }
  }
}

// What earlier runs left: --check lists the safety folders with their sizes,
// says what becomes of a commit that was stopped, and names the staged files
// of a run that was killed. Notes, not problems: the run can go ahead.
TEST(Check, ListsTheSafetyFoldersAndTheFilesAKilledRunStaged) {
  TestBoard board;
  korva::Run& run = board.run;
  ReadableBoard(board);
  board.WriteFile("C:\\TG\\DATA\\HISTORY.DAT", "");
  board.WriteFile("C:\\TG\\KORVA-19960320-120000\\0001-USERS.DAT", std::string(1234567, 'u'));
  board.WriteFile("C:\\TG\\KORVA-19960320-120000\\DONE", "korva commit finished\n");
  CommitJournal finished;
  finished.folder = board.Host("C:\\TG\\") + "KORVA-19960320-120000";
  WriteJournal(run.host.volume(), finished);
  // A commit killed part way, its journal whole; and a run killed before its
  // journal was.
  fs::create_directories(board.Host("C:\\TG\\") + "KORVA-19960321-120000");
  CommitJournal journal;
  journal.folder = board.Host("C:\\TG\\") + "KORVA-19960321-120000";
  WriteJournal(run.host.volume(), journal);
  board.WriteFile("C:\\TG\\KORVA-19960322-120000\\RESTORE.TXT", "12345");
  // A killed run's (no process has that id), a live run's (this process
  // stands for it) and the sysop's own, which only looks like one.
  const std::string data = board.Host("C:\\TG\\DATA\\");
  const std::string stale = data + ".korva-new-19960322-120000-999999999-USERS.DAT";
  const std::string live = data + ".korva-new-19960322-120000-" + std::to_string(::getpid()) +
                           "-0123456789abcdef-USERS.DAT";
  const std::string own = data + ".korva-new-mynotes";
  for (const std::string* path : {&stale, &live, &own}) {
    korva::testing::WriteHostFile(*path, "x", 1);
  }

  CheckResult result = CheckInstallations(run);
  const std::string table = result.table;
  EXPECT_NE(table.find("Safety folders of earlier runs in C:\\TG\\"), std::string::npos) << table;
  EXPECT_NE(table.find("\n  kept      KORVA-19960320-120000       1,234,623 bytes\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("\n  NOTE      KORVA-19960321-120000       "), std::string::npos) << table;
  EXPECT_NE(table.find("its commit was stopped part way: the next run finishes it"),
            std::string::npos);
  EXPECT_NE(table.find("\n  NOTE      KORVA-19960322-120000       5 bytes\n"), std::string::npos)
      << table;
  EXPECT_NE(table.find("its run stopped before its commit began: nothing of it"),
            std::string::npos);
  std::string joined = table;  // a long host path goes on an indented line
  for (std::size_t at; (at = joined.find("\n            .korva")) != std::string::npos;) {
    joined.erase(at, 13);
  }
  EXPECT_NE(joined.find("  NOTE      " + stale + "\n"), std::string::npos) << table;
  EXPECT_NE(joined.find("a korva run that is converting now"), std::string::npos) << table;
  EXPECT_NE(joined.find("  BUSY      " + live + "\n"), std::string::npos) << table;
  EXPECT_EQ(joined.find("  NOTE      " + live), std::string::npos) << table;
  EXPECT_EQ(joined.find("mynotes"), std::string::npos) << table;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  EXPECT_EQ(result.problems, 0) << table;
  for (const std::string* path : {&stale, &live, &own}) {
    EXPECT_TRUE(fs::exists(*path));  // the check writes nothing
  }
}

}  // namespace
}  // namespace korva
