// What a run finds in the Telegard message directory that it did not write,
// from one listing of the directory: a name in another case counts as the
// name, a directory named like a base's file does not, and the lists keep
// the order and the spelling they had when each name was looked up alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/conversion.h"
#include "support/board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

void Plant(const std::string& path, std::size_t bytes) {
  std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

TEST(LeftOvers, TheMessageDirectoryIsReadAsDosReadsIt) {
  korva::testing::TempDir dir;
  if (!korva::testing::WriteSampleBoard(dir.path())) GTEST_SKIP() << "the sample board generator did not run";
  const std::string msgs = dir.path() + "/C/TG/MSGS/";
  // A Squish file, in lower case, of a base the run writes in JAM; files
  // of a base it does not write, in mixed case, and a directory named like
  // one (which no directory search finds).
  Plant(msgs + "general.sqd", 10);
  Plant(msgs + "OLD.SQD", 7);
  Plant(msgs + "Old.Jdt", 5);
  Plant(msgs + "old.txt", 3);
  fs::create_directory(msgs + "GONE.JHR");

  ScriptedKeyboard keys;
  Console console(keys);
  HostSettings settings;
  settings.MapDrive('C', dir.path() + "/C");
  korva::Run run(console, settings);
  korva::testing::AnswerEverything(run);
  RunSettings run_settings;
  run_settings.no_backup = true;
  run_settings.report_file = dir.path() + "/report.txt";
  ASSERT_EQ(RunConversion(run, run_settings), 0);
  std::ifstream in(*run_settings.report_file);
  std::stringstream report;
  report << in.rdbuf();
  EXPECT_NE(report.str().find("\nLeft over from an earlier run in the other format (not written "
                              "by this one), 1 file, 10 bytes:\n"
                              "  C:\\TG\\MSGS\\GENERAL.SQD  10 bytes\n"
                              "Message bases in the Telegard message directory that this run "
                              "did not write, 2 files, 12 bytes:\n"
                              "  C:\\TG\\MSGS\\Old.Jdt  5 bytes\n"
                              "  C:\\TG\\MSGS\\OLD.SQD  7 bytes\n"),
            std::string::npos)
      << report.str();
}

}  // namespace
}  // namespace korva
