// The report of a whole run: its head (version, date, command line, every
// answer, the Renegade version and why), its stage times without the time
// spent at the prompts, its end, and its copy in the safety folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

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

// The report's time of each phase: the whole run's seconds, and each
// phase's name and seconds in their order (the waits at prompts last).
struct PhaseTimes {
  double whole = -1;
  std::vector<std::pair<std::string, double>> rows;

  double Sum() const {
    double sum = 0;
    for (const auto& row : rows) sum += row.second;
    return sum;
  }
  double Of(const std::string& name) const {
    for (const auto& row : rows) {
      if (row.first == name) return row.second;
    }
    return -1;
  }
};
PhaseTimes PhasesOf(const std::string& report) {
  PhaseTimes times;
  const std::string head = "\nTime of the whole run (";
  const std::size_t at = report.find(head);
  if (at == std::string::npos) return times;
  std::istringstream lines(report.substr(at + head.size()));
  std::string line;
  std::getline(lines, line);
  times.whole = std::stod(line);
  while (std::getline(lines, line) && line.starts_with("  ")) {
    const std::size_t open = line.rfind(" (");
    std::string name = line.substr(2, open - 2);
    while (name.back() == ' ') name.pop_back();
    times.rows.emplace_back(name, std::stod(line.substr(open + 2)));
  }
  return times;
}

TEST(Report, SaysWhatTheRunWasToldAndIsKeptInTheSafetyFolder) {
  korva::testing::TempDir dir;
  if (!korva::testing::WriteSampleBoard(dir.path())) GTEST_SKIP() << "the sample board generator did not run";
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
  // korva started a while before the run: its options took that long.
  constexpr auto kOptions = 300ms;
  run_settings.started = std::chrono::steady_clock::now() - kOptions;
  const auto began = std::chrono::steady_clock::now();
  ASSERT_EQ(RunConversion(run, run_settings), 0);
  const double took =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began + kOptions).count();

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

  // Every phase of the run is timed, in the run's order, and they add up
  // to the whole run: the waits at the prompts are a line of their own.
  const PhaseTimes phases = PhasesOf(report);
  std::vector<std::string> names;
  for (const auto& row : phases.rows) names.push_back(row.first);
  EXPECT_EQ(names, (std::vector<std::string>{"options", "confirmation", "set-up",
                                             "lock and recovery", "plan", "check", "staging",
                                             "stages", "read-back", "left-overs", "commit",
                                             "ending", "the rest", "waiting at prompts"}))
      << report;
  EXPECT_NEAR(phases.Sum(), phases.whole, 0.001 * static_cast<double>(phases.rows.size()))
      << report;
  EXPECT_LE(phases.whole, took + 0.001) << report;
  EXPECT_GE(phases.whole, took - 0.1) << report;
  EXPECT_GE(phases.Of("options"), std::chrono::duration<double>(kOptions).count()) << report;
  EXPECT_GE(phases.Of("waiting at prompts"), 3 * limit) << report;
  EXPECT_LT(phases.Of("confirmation"), limit) << report;
  EXPECT_LT(phases.Of("set-up"), limit) << report;
  EXPECT_LT(phases.Of("stages"), limit) << report;
  EXPECT_LT(report.find("\nTime of the whole run ("), warnings) << report;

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
  if (!korva::testing::WriteSampleBoard(dir.path())) GTEST_SKIP() << "the sample board generator did not run";
  fs::remove(dir.path() + "/C/RG/DATA/HISTORY.DAT");
  ScriptedKeyboard keys;
  Console console(keys);
  HostSettings settings;
  settings.MapDrive('C', dir.path() + "/C");
  korva::Run run(console, settings);
  korva::testing::AnswerEverything(run);
  RunSettings run_settings;
  run_settings.report_file = dir.path() + "/report.txt";
  EXPECT_THROW(RunConversion(run, run_settings), RuntimeError);
  const std::string report = ReadText(*run_settings.report_file);
  // The phases it went through are timed, up to the check it stopped in.
  const PhaseTimes phases = PhasesOf(report);
  EXPECT_GE(phases.Of("check"), 0) << report;
  EXPECT_EQ(phases.Of("staging"), -1) << report;
  EXPECT_GE(phases.Of("the rest"), 0) << report;
  EXPECT_NEAR(phases.Sum(), phases.whole, 0.001 * static_cast<double>(phases.rows.size()))
      << report;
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
