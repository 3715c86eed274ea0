// The report of a whole run: its head (version, date, command line, every
// answer, the Renegade version and why), its stage times without the time
// spent at the prompts, its end, and its copy in the safety folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "driver/conversion.h"
#include "platform/host/error.h"
#include "support/board.h"

namespace korva {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Keys that come slowly, as a sysop thinks at each prompt.
class SlowKeyboard : public ScriptedKeyboard {
 public:
  using ScriptedKeyboard::ScriptedKeyboard;
  char ReadKey() override {
    std::this_thread::sleep_for(kDelay);
    return ScriptedKeyboard::ReadKey();
  }
  static constexpr auto kDelay = 400ms;
};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The seconds of the stage `name` as the report gives them ("users (0.012 s)").
double StageSeconds(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("\n" + name + " (");
  if (at == std::string::npos) return -1;
  return std::stod(report.substr(at + name.size() + 3));
}

TEST(Report, SaysWhatTheRunWasToldAndIsKeptInTheSafetyFolder) {
  korva::testing::TempDir dir;
  const std::string command =
      "python3 " KORVA_SOURCE_DIR "/tools/sampleboard/generate.py " + dir.path() + " > /dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the sample board generator did not run";
  // Y at the confirmation, 10-31 at the version, JAM for every area at the
  // e-mail area: three keys, each after a wait.
  SlowKeyboard keys("Y21");
  Console console(keys);
  HostSettings settings;
  settings.MapDrive('C', dir.path() + "/C");
  settings.fixed_now = DateTime{1996, 3, 20, 12, 0, 0};
  korva::Run run(console, settings);
  run.answers.renegade_path = "C:\\RG";
  run.answers.telegard_path = "C:\\TG";
  RunSettings run_settings;
  run_settings.report_file = dir.path() + "/report.txt";
  run_settings.command_line = {"--renegade", "C:\\RG",   "--telegard",
                               "C:\\TG",     "--report", *run_settings.report_file};
  ASSERT_EQ(RunConversion(run, run_settings), 0);

  const std::string report = ReadText(*run_settings.report_file);
  const std::string head =
      "korva conversion report\n\n"
      "korva 1.0.0\n"
      "Date: 1996-03-20 12:00:00\n"
      "Command line: korva --renegade 'C:\\RG' --telegard 'C:\\TG' --report " +
      *run_settings.report_file +
      "\n"
      "Answers:\n"
      "  Proceed with conversion?: Yes (typed at the prompt)\n"
      "  Renegade path: C:\\RG (given with --renegade)\n"
      "  Telegard path: C:\\TG (given with --telegard)\n"
      "  Renegade version: 10-31 (typed at the prompt)\n"
      "  Format of EMAIL: JAM (the key 1 typed at the prompt)\n"
      "  Format of GENERAL: JAM (the key 1 typed at EMAIL, for all remaining areas)\n";
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_NE(report.find("\nRenegade version used: 10-31 (10-line descriptions), typed at the "
                        "prompt\n\nRenegade installation: C:\\RG\\\n"),
            std::string::npos)
      << report;
  // It ends with the warnings, then how the run ended.
  const std::size_t warnings = report.rfind(": what was not converted as it stood\n");
  const std::size_t ending = report.rfind("\nThe run finished: every stage ran.\n");
  ASSERT_NE(warnings, std::string::npos) << report;
  ASSERT_NE(ending, std::string::npos) << report;
  EXPECT_LT(warnings, ending);
  EXPECT_EQ(ending + std::string("\nThe run finished: every stage ran.\n").size(), report.size());

  // The waits at the prompts are not the stages' time: the set-up waited at
  // the version prompt, the message areas at the e-mail area's.
  const double limit = std::chrono::duration<double>(SlowKeyboard::kDelay).count() * 0.75;
  EXPECT_GE(console.waited_seconds(), 3 * limit);
  EXPECT_GE(StageSeconds(report, "set-up"), 0);
  EXPECT_LT(StageSeconds(report, "set-up"), limit) << report;
  EXPECT_GE(StageSeconds(report, "message areas"), 0) << report;
  EXPECT_LT(StageSeconds(report, "message areas"), limit) << report;

  // The same report, with the commit's lines, in the safety folder.
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(dir.path() + "/C/TG")) {
    if (entry.path().filename().string().starts_with("KORVA-")) {
      folders.push_back(entry.path().string());
    }
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(ReadText(folders[0] + "/REPORT.TXT"), report);
  EXPECT_NE(report.find("  Commit: "), std::string::npos);
}

// A run that stops before its commit makes no safety folder, so it keeps its
// report only where --report says.
TEST(Report, ARunStoppedBeforeItsCommitLeavesNoFolder) {
  korva::testing::TempDir dir;
  const std::string command =
      "python3 " KORVA_SOURCE_DIR "/tools/sampleboard/generate.py " + dir.path() + " > /dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the sample board generator did not run";
  fs::remove(dir.path() + "/C/RG/DATA/HISTORY.DAT");
  ScriptedKeyboard keys;
  Console console(keys);
  HostSettings settings;
  settings.MapDrive('C', dir.path() + "/C");
  korva::Run run(console, settings);
  run.answers.proceed = run.answers.take_defaults = true;
  run.answers.renegade_path = "C:\\RG";
  run.answers.telegard_path = "C:\\TG";
  run.answers.all_areas_format = '1';
  RunSettings run_settings;
  run_settings.report_file = dir.path() + "/report.txt";
  EXPECT_THROW(RunConversion(run, run_settings), RuntimeError);
  const std::string report = ReadText(*run_settings.report_file);
  EXPECT_NE(report.find("  Renegade version: 10-31 (taken by --yes, because EXTENDED.DAT fits "
                        "it)\n"),
            std::string::npos)
      << report;
  for (const auto& entry : fs::directory_iterator(dir.path() + "/C/TG")) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("KORVA-")) << entry.path();
  }
}

}  // namespace
}  // namespace korva
