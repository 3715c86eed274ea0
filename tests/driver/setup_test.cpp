/*
 * Runs SetUpInstallations and ConfirmConversion on small boards made in a test directory, with the
 * keys queued beforehand, and checks the loaded records, the exit codes, the report and the text
 * of the window. The keys must be queued before the call, in the order of the prompts: Renegade
 * path, Telegard path, version. A path answer ends with Enter, while the version takes the single
 * key 1 or 2, or Enter for its default. Tests that work through a table make a new board for each
 * row, because the answers, the window and the report all stay in the board's run.
 */
#include "driver/setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "driver/banner.h"
#include "platform/host/dirsearch.h"
#include "platform/host/error.h"
#include "records/record.h"
#include "support/board.h"

namespace korva {
namespace {

using korva::testing::TestBoard;

// Holds the smallest pair of installations that set-up accepts. Some tests run on this board
// itself; the table tests copy its files and variables to fresh boards.
class InstallationSetUp : public ::testing::Test {
 protected:
  void SetUp() override {
    board.WriteFile("C:\\RG\\RENEGADE.DAT", std::string(9471, '\0'));
    std::string config(9471, '\0');
    config[0] = 11;
    config.replace(1, 11, "C:\\RG\\DATA\\");
    board.WriteFile("C:\\RG\\RENEGADE.DAT", config);
    std::string scheme(231, '\0');
    // The first colour of the scheme lies at offset 31; the first test reads it back as colour(0).
    scheme[31] = 0x1E;
    board.WriteFile("C:\\RG\\DATA\\SCHEME.DAT", scheme);
    board.WriteFile("C:\\TG\\CONFIG.TG", std::string(7076, '\0'));
    // The search has to pass over bad entries: TELEGARD names a directory without CONFIG.TG and TG
    // is not set, so Telegard is found through BBS. Renegade is found through RG, as RENEGADE is
    // not set.
    run.host.settings.variables = {
        {"RG", "C:\\RG"}, {"TELEGARD", "C:\\NOWHERE"}, {"BBS", "C:\\TG"}};
  }
  std::string Screen() {
    std::string all;
    for (int row = 1; row <= 19; ++row) all += board.WindowRow(row) + "\n";
    return all;
  }
  TestBoard board;
  // Must stay below board: members are initialised in the order they are declared, and this one
  // refers into board.
  korva::Run& run = board.run;
};

TEST_F(InstallationSetUp, LocatesBothInstallationsAndLoadsTheRecords) {
  EXPECT_EQ(LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG"), "C:\\TG\\");
  EXPECT_EQ(LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"), "C:\\RG\\");
  board.keys.Add("\r\rx\r");  // both defaults, then 10-05 (x is ignored)
  ASSERT_TRUE(SetUpInstallations(run).ok());
  EXPECT_EQ(run.renegade_path, "C:\\RG\\");
  EXPECT_EQ(run.telegard_path, "C:\\TG\\");
  // The value is one less than the description length the report gives: 4 for the 5-line
  // descriptions of 10-05, 9 for the 10-line ones of 10-31.
  EXPECT_EQ(run.extended_lines_per_file, 4);
  EXPECT_EQ(run.renegade_config.dataDir(), "C:\\RG\\DATA\\");
  EXPECT_EQ(run.colour_scheme.colour(0), 0x1E);
  EXPECT_TRUE(run.renegade_config_file.is_open());  // kept open for the first stage
  std::string screen = Screen();
  EXPECT_NE(screen.find("Renegade path: C:\\RG\\"), std::string::npos);
  EXPECT_NE(screen.find("Telegard path: C:\\TG\\"), std::string::npos);
  EXPECT_NE(screen.find("Selection? [10-05]: 10-05"), std::string::npos);
  EXPECT_EQ(screen.find("xSelection"), std::string::npos);
}

TEST_F(InstallationSetUp, TypedPathsAreUpperCasedAndGetTheirBackslash) {
  // The first typed character replaces the offered path instead of adding to it. The 2 picks 10-31
  // with no Enter after it.
  board.keys.Add("c:\\rg\rc:\\tg\r2");
  ASSERT_TRUE(SetUpInstallations(run).ok());
  EXPECT_EQ(run.renegade_path, "C:\\RG\\");
  EXPECT_EQ(run.telegard_path, "C:\\TG\\");
  EXPECT_EQ(run.extended_lines_per_file, 9);
  std::string screen = Screen();
  // The backslash is added only to the path the run keeps; the window shows the path without it,
  // though in upper case.
  EXPECT_NE(screen.find("Renegade path: C:\\RG\n"), std::string::npos);
  EXPECT_NE(screen.find("Selection? [10-05]: 10-31"), std::string::npos);
}

// Both paths are wrong here, so the one that is complained about shows which is tested first.
TEST_F(InstallationSetUp, RenegadeIsTestedBeforeTelegard) {
  board.keys.Add("C:\\X\rC:\\Y\r\r");
  EXPECT_EQ(SetUpInstallations(run).exit_code, 3);  // no directory C:\X
  std::string screen = Screen();
  EXPECT_NE(screen.find("Aborted - C:\\X\\RENEGADE.DAT does not exist."), std::string::npos);
  EXPECT_EQ(screen.find("CONFIG.TG"), std::string::npos);
  // The low four bits of a text attribute are the foreground colour, and 12 is light red.
  EXPECT_EQ(board.console.screen().attribute & 0x0F, 12);
}

// An installation that is not there ends the run with the DOS error number
// of what is missing, and names the host path that was looked at.
TEST_F(InstallationSetUp, MissingInstallationsAbortWithWhatIsMissing) {
  struct Case {
    std::string keys;
    int exit_code;
    std::string screen;     // the abort line
    std::string complaint;  // the line for standard error, the board's root as ROOT
  };
  // The exit code tells how far the lookup got: 2 when the directory is there but the file is not,
  // 3 when the directory is missing, 15 when the drive letter is not mapped. The last case takes
  // the Renegade default with Enter, so that only its Telegard path fails.
  const Case cases[] = {
      {"C:\\RG\\DATA\r\r\r", 2, "Aborted - C:\\RG\\DATA\\RENEGADE.DAT does not exist.",
       "C:\\RG\\DATA\\RENEGADE.DAT does not exist (looked for ROOT/C/RG/DATA/RENEGADE.DAT)"},
      {"C:\\XX\r\r\r", 3, "Aborted - C:\\XX\\RENEGADE.DAT does not exist.",
       "C:\\XX\\RENEGADE.DAT does not exist: there is no directory ROOT/C/XX"},
      {"D:\\RG\r\r\r", 15, "Aborted - D:\\RG\\RENEGADE.DAT is on drive D:, an invalid drive.",
       "D:\\RG\\RENEGADE.DAT: invalid drive D: (map it with --drive D=DIR or KORVA_DRIVE_D=DIR)"},
      {"\rC:\\RG\r\r", 2, "Aborted - C:\\RG\\CONFIG.TG does not exist.",
       "C:\\RG\\CONFIG.TG does not exist (looked for ROOT/C/RG/CONFIG.TG)"},
  };
  for (const Case& c : cases) {
    TestBoard fresh;
    fresh.run.host.settings.variables = run.host.settings.variables;  // the same environment
    fresh.WriteFile("C:\\RG\\RENEGADE.DAT", std::string(9471, '\0'));
    fresh.keys.Add(c.keys);
    SetUpResult result = SetUpInstallations(fresh.run);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.keys;
    std::string complaint = c.complaint;
    // The board's directory is known only once the board is made, so the table writes ROOT for it.
    // Only the first ROOT is replaced, so a text can hold just one.
    if (auto root = complaint.find("ROOT"); root != std::string::npos) {
      complaint.replace(root, 4, fresh.root());
    }
    EXPECT_EQ(result.complaint, complaint) << c.keys;
    EXPECT_EQ(fresh.WindowRow(14), c.screen) << c.keys;
  }
}

// Typed on a terminal, a path whose installation is not there is refused at
// once, under the prompt, and asked again with the path as typed.
TEST_F(InstallationSetUp, ATypedPathThatIsNotThereIsAskedAgain) {
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> rows;  // the window's rows from the first prompt, ROOT the board
  };
  // In the second case the refused C:\R is offered again. The two-part key, a zero byte and then
  // O, is End: it keeps the text and moves behind it, so the G makes C:\RG. The length 2 is passed
  // because the zero byte would otherwise end the string.
  const Case cases[] = {
      {"no such directory, then the right one",
       "c:\\nope\rc:\\rg\r\r\r",
       {"Renegade path: C:\\NOPE", "C:\\NOPE\\RENEGADE.DAT does not exist.",
        "Renegade path: C:\\RG", "Telegard path: C:\\TG\\"}},
      {"the typed path is offered again to mend",
       "C:\\R\r" + std::string("\0O", 2) + "G\r\r\r",
       {"Renegade path: C:\\R", "C:\\R\\RENEGADE.DAT does not exist.", "Renegade path: C:\\RG",
        "Telegard path: C:\\TG\\"}},
      {"an unmapped drive, twice",
       "d:\rd:\\rg\rc:\\rg\r\r\r",
       {"Renegade path: D:", "D:\\RENEGADE.DAT is on drive D:, an invalid drive.",
        "Renegade path: D:\\RG", "D:\\RG\\RENEGADE.DAT is on drive D:, an invalid drive.",
        "Renegade path: C:\\RG", "Telegard path: C:\\TG\\"}},
      {"no CONFIG.TG",
       "\rc:\\rg\rc:\\tg\r\r",
       {"Renegade path: C:\\RG\\", "Telegard path: C:\\RG", "C:\\RG\\CONFIG.TG does not exist.",
        "Telegard path: C:\\TG"}},
  };
  for (const Case& c : cases) {
    TestBoard fresh;
    fresh.run.host.settings.variables = run.host.settings.variables;
    // These cases end in a full set-up, so the fresh board needs all three files with the contents
    // the fixture gave them.
    for (const char* file :
         {"C:\\RG\\RENEGADE.DAT", "C:\\RG\\DATA\\SCHEME.DAT", "C:\\TG\\CONFIG.TG"}) {
      fresh.WriteFile(file, board.ReadFile(file));
    }
    // This is what makes a wrong path be asked again. Without it the keys count as not typed on a
    // terminal, and the same mistake ends the run, as in the test above.
    fresh.keys.set_typed(true);
    fresh.keys.Add(c.keys);
    ASSERT_TRUE(SetUpInstallations(fresh.run).ok()) << c.what;
    EXPECT_EQ(fresh.run.renegade_path, "C:\\RG\\") << c.what;
    EXPECT_EQ(fresh.run.telegard_path, "C:\\TG\\") << c.what;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      std::string row = c.rows[i];
      if (auto root = row.find("ROOT"); root != std::string::npos)
        row.replace(root, 4, fresh.root());
      EXPECT_EQ(fresh.WindowRow(static_cast<int>(i) + 1), row) << c.what;
    }
    // A key left over would mean that a prompt expected by the case was never asked.
    EXPECT_EQ(fresh.keys.remaining(), 0u) << c.what;
  }
}

// With none of the variables naming an installation, the prompts offer the
// directory korva was started in; the program's own only when that one
// cannot be used.
TEST_F(InstallationSetUp, WithoutTheVariablesTheCurrentDirectoryIsOffered) {
  run.host.settings.variables.clear();
  run.host.settings.current_directory = "/srv/bbs/rg/";
  // Nothing here puts a RENEGADE.DAT in that directory: it is returned as a path to offer, not as
  // an installation that was found.
  EXPECT_EQ(LocateInstallation(run.host, {"RENEGADE", "RG", "BBS"}, "RENEGADE.DAT"),
            "/srv/bbs/rg/");
  run.host.settings.current_directory.clear();
  const std::string program = LocateInstallation(run.host, {"TELEGARD", "TG", "BBS"}, "CONFIG.TG");
  EXPECT_EQ(program, ProgramDirectory());
  // Keeps the comparison above from passing merely because both sides are empty.
  EXPECT_NE(program, "");
}

// A host path given is kept and shown as it was given, with its own "/"; a
// DOS path as DOS keeps it, in upper case.
TEST_F(InstallationSetUp, HostPathsAreShownAsGiven) {
  struct Case {
    std::string renegade, telegard;  // ROOT the board's directory
    int exit_code;
    std::string renegade_path, reason;
  };
  // The second case spells the directories in lower case though the board has them as C/RG and
  // C/TG: they are found all the same, and the path keeps the spelling given. The third shows that
  // a final "/" is not doubled.
  const Case cases[] = {
      {"c:\\rg", "/srv/nonexist", 3, "C:\\RG\\", "/srv/nonexist/CONFIG.TG does not exist"},
      {"ROOT/c/rg", "ROOT/c/tg", 0, "ROOT/c/rg/", ""},
      {"ROOT/c/RG/", "ROOT/c/RG", 2, "ROOT/c/RG/", "ROOT/c/RG/CONFIG.TG does not exist"},
  };
  for (const Case& c : cases) {
    TestBoard fresh;
    for (const char* file :
         {"C:\\RG\\RENEGADE.DAT", "C:\\RG\\DATA\\SCHEME.DAT", "C:\\TG\\CONFIG.TG"}) {
      fresh.WriteFile(file, board.ReadFile(file));
    }
    auto rooted = [&](std::string text) {
      if (auto root = text.find("ROOT"); root != std::string::npos) {
        text.replace(root, 4, fresh.root());
      }
      return text;
    };
    fresh.run.answers.renegade_path = rooted(c.renegade);
    fresh.run.answers.telegard_path = rooted(c.telegard);
    // Both paths come from the answers, so the only key needed is Enter for the version.
    fresh.keys.Add("\r");
    const SetUpResult result = SetUpInstallations(fresh.run);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.telegard;
    EXPECT_EQ(fresh.run.renegade_path, rooted(c.renegade_path));
    EXPECT_EQ(result.reason, rooted(c.reason));
    EXPECT_EQ(fresh.WindowRow(1), "Renegade path: " + InstallationPath(rooted(c.renegade)));
  }
}

TEST_F(InstallationSetUp, YesTakesTheLocatedDefaults) {
  run.answers.take_defaults = true;  // and no key at all
  ASSERT_TRUE(SetUpInstallations(run).ok());
  EXPECT_EQ(run.renegade_path, "C:\\RG\\");
  EXPECT_EQ(run.telegard_path, "C:\\TG\\");
  EXPECT_EQ(run.extended_lines_per_file, 4);
  // The prompts are still drawn with the answer filled in, although no key is read.
  EXPECT_NE(Screen().find("Selection? [10-05]: 10-05"), std::string::npos);
}

// Every answer goes into the report's list with how it was given, and the
// Renegade version with why it was taken. When EXTENDED.DAT fits one version
// only, the prompt offers it and Enter takes it; a version taken that does
// not fit is one of the run's warnings.
TEST_F(InstallationSetUp, TheReportSaysEachAnswerAndWhyTheVersion) {
  constexpr std::optional<std::size_t> kNone;  // no EXTENDED.DAT
  struct Case {
    const char* what;
    std::string keys;
    bool yes;
    std::optional<int> version;           // --renegade-version
    std::optional<std::size_t> extended;  // records of EXTENDED.DAT
    std::string path_how;                 // how the Renegade path was given
    std::string version_used;             // the report's "Renegade version used"
    std::string offered;                  // the prompt's default
    std::size_t warnings;
  } cases[] = {
      // clang-format off
      {"Enter at every prompt", "\r\r\r", false, {}, kNone,
       "the located directory, kept at the prompt",
       "10-05 (5-line descriptions), the prompt's default, taken with Enter", "10-05", 0},
      {"typed", "c:\\rg\r\r2", false, {}, kNone,
       "typed at the prompt (it offered C:\\RG\\)",
       "10-31 (10-line descriptions), typed at the prompt", "10-05", 0},
      {"Enter, only 10-31 fits", "\r\r\r", false, {}, 72,
       "the located directory, kept at the prompt",
       "10-31 (10-line descriptions), the prompt's default, the version EXTENDED.DAT fits, "
       "taken with Enter", "10-31", 0},
      {"1 typed, only 10-31 fits", "\r\r1", false, {}, 72,
       "the located directory, kept at the prompt",
       "10-05 (5-line descriptions), typed at the prompt; EXTENDED.DAT fits 10-31, not 10-05",
       "10-31", 1},
      {"Enter, both fit", "\r\r\r", false, {}, 0,
       "the located directory, kept at the prompt",
       "10-05 (5-line descriptions), the prompt's default, taken with Enter", "10-05", 0},
      {"--yes, only 10-31 fits", "", true, {}, 72,
       "taken by --yes: the located directory",
       "10-31 (10-line descriptions), taken by --yes, because EXTENDED.DAT fits it", "10-31", 0},
      {"--yes, both fit", "", true, {}, 0,
       "taken by --yes: the located directory",
       "10-05 (5-line descriptions), taken by --yes: the default, as EXTENDED.DAT fits both "
       "10-05 and 10-31", "10-05", 0},
      {"--yes, no EXTENDED.DAT", "", true, {}, kNone,
       "taken by --yes: the located directory",
       "10-05 (5-line descriptions), taken by --yes: the default, as there is no "
       "EXTENDED.DAT to tell by", "10-05", 0},
      {"--renegade-version that does not fit", "\r\r", false, 4, 72,
       "the located directory, kept at the prompt",
       "10-05 (5-line descriptions), given with --renegade-version; EXTENDED.DAT fits 10-31, "
       "not 10-05", "10-31", 1},
      // clang-format on
  };
  for (const Case& c : cases) {
    TestBoard fresh;
    fresh.run.host.settings.variables = run.host.settings.variables;
    for (const char* file :
         {"C:\\RG\\RENEGADE.DAT", "C:\\RG\\DATA\\SCHEME.DAT", "C:\\TG\\CONFIG.TG"}) {
      auto bytes = board.ReadFile(file);
      fresh.WriteFile(file, bytes);
    }
    // Asks whether a count is given, not whether it is above zero: 0 makes an empty EXTENDED.DAT,
    // which fits both versions, while kNone makes no file at all. The report words the two
    // differently under --yes.
    if (c.extended) {
      // One file area whose two files point at the first and the last group
      // of nine lines of 72, or (an empty EXTENDED.DAT) at none.
      Record<237> area;
      // The name in the area record leads to the area's file list, so AREA here must match
      // AREA.DIR below.
      area.SetText(41, 8, "AREA");
      fresh.WriteRecords("C:\\RG\\DATA\\FBASES.DAT", std::vector<Record<237>>{area});
      std::vector<Record<146>> entries(2);
      entries[0].SetText(0, 12, "FILE0");
      entries[0].SetI32(131, *c.extended == 72 ? 0 : -1);
      entries[1].SetText(0, 12, "FILE1");
      entries[1].SetI32(131, *c.extended == 72 ? 7 : -1);
      fresh.WriteRecords("C:\\RG\\DATA\\AREA.DIR", entries);
      fresh.WriteFile("C:\\RG\\DATA\\EXTENDED.DAT", std::vector<std::uint8_t>(*c.extended * 51));
    }
    fresh.keys.Add(c.keys);
    fresh.run.answers.take_defaults = c.yes;
    // Takes the lines per file, not a version number: 4 stands for 10-05.
    fresh.run.answers.extended_lines = c.version;
    ASSERT_TRUE(SetUpInstallations(fresh.run).ok()) << c.what;
    const auto& answers = fresh.run.report.answers;
    ASSERT_EQ(answers.size(), 3u) << c.what;
    EXPECT_EQ(answers[0].question, "Renegade path");
    EXPECT_EQ(answers[0].how, c.path_how) << c.what;
    EXPECT_EQ(answers[2].question, "Renegade version");
    EXPECT_EQ(fresh.run.report.renegade_version, c.version_used) << c.what;
    std::string screen;
    for (int row = 1; row <= 19; ++row) screen += fresh.WindowRow(row) + "\n";
    // The offer follows EXTENDED.DAT alone: it is 10-31 wherever only that version fits, even when
    // the answer is 10-05 by key or by option.
    EXPECT_NE(screen.find("Selection? [" + c.offered + "]: "), std::string::npos) << c.what << "\n"
                                                                                  << screen;
    // Must stop the test on a mismatch, since the first warning is read just below.
    ASSERT_EQ(fresh.run.report.warnings.size(), c.warnings) << c.what;
    if (c.warnings > 0) {
      EXPECT_NE(fresh.run.report.warnings[0].find("fits 10-31, not 10-05"), std::string::npos)
          << fresh.run.report.warnings[0];
    }
  }
}

// A record that cannot be read whole is thrown as a RuntimeError; a missing installation comes
// back as an exit code in the result instead. The file here has 100 of its 231 bytes.
TEST_F(InstallationSetUp, ShortOrMissingRecordsAreRunTimeErrors) {
  board.WriteFile("C:\\RG\\DATA\\SCHEME.DAT", std::string(100, '\0'));
  board.keys.Add("\r\r\r");
  try {
    SetUpInstallations(run);
    FAIL() << "a short SCHEME.DAT must stop the run";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), 100);
  }
}

TEST_F(InstallationSetUp, ReadOnlyRenegadeBoardStillLoads) {
  chmod(board.Host("C:\\RG\\RENEGADE.DAT").c_str(), 0444);
  chmod(board.Host("C:\\RG\\DATA\\SCHEME.DAT").c_str(), 0444);
  // Without the directory's write permission no file can be made or removed in it either, so
  // set-up has to manage by reading alone.
  chmod(board.Host("C:\\RG\\DATA\\").c_str(), 0555);
  board.keys.Add("\r\r\r");
  EXPECT_TRUE(SetUpInstallations(run).ok());
}

TEST(Confirmation, KeysAsTheWarningSays) {
  struct Case {
    std::string keys;
    bool proceeds;
  };
  // Keys with no meaning are skipped until one answers: in "q7 y" only the y counts. In the last
  // case, dropping just the zero byte would leave an N and wrongly answer no.
  const Case cases[] = {
      {"y", true},    {"Y", true},
      {"\r", true},   {"n", false},
      {"N", false},   {"\x1b", false},
      {"q7 y", true}, {std::string("\0N", 2) + "y", true},  // a two-part key is ignored whole
  };
  for (const Case& c : cases) {
    TestBoard board;
    board.keys.Add(c.keys);
    ShowBanner(board.console);
    EXPECT_EQ(ConfirmConversion(board.console), c.proceeds) << c.keys;
    // The whole row is compared, so this also checks that no key, ignored or accepted, is echoed
    // after the prompt.
    EXPECT_EQ(board.WindowRow(5), "Proceed with conversion? [Yes]:");
    EXPECT_EQ(board.WindowRow(7), c.proceeds ? "" : "Aborted.");
  }
}

}  // namespace
}  // namespace korva
