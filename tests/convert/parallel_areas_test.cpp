// Message areas converted on several threads make what converting them in
// turn makes: the same files byte for byte, the same report, the same screen,
// and the same error at the same area when one fails.
#include "convert/parallel_areas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert/message_test_base.h"
#include "convert/stages.h"
#include "msgbase/msgbase_support.h"
#include "platform/host/error.h"
#include "platform/host/interrupt.h"
#include "platform/host/ordered_work.h"
#include "support/board.h"
#include "support/errors.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;

// Every file of the Telegard tree, by its path below the drive.
std::map<std::string, std::vector<std::uint8_t>> TelegardFiles(const TestBoard& board) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  const fs::path root = board.Host("C:\\TG");
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadHostFile(entry.path().string());
    }
  }
  return files;
}

std::vector<std::string> ReportLines(const TestBoard& board) {
  std::vector<std::string> lines;
  for (const StageReport& stage : board.run.report.stages) {
    lines.insert(lines.end(), stage.lines.begin(), stage.lines.end());
  }
  for (const RunReport::Base& base : board.run.report.bases) {
    lines.push_back(base.name + " " + base.format + " " + std::to_string(base.messages));
  }
  return lines;
}

std::vector<std::string> ScreenRows(const TestBoard& board) {
  std::vector<std::string> rows;
  for (int row = 1; row <= 19; ++row) rows.push_back(board.WindowRow(row));
  return rows;
}

std::vector<StoredMessage> Messages(const std::string& area, int count) {
  std::vector<StoredMessage> messages;
  for (int i = 0; i < count; ++i) {
    messages.push_back(
        Message("Sender " + std::to_string(i), "All", area + " " + std::to_string(i),
                {"line one of " + area, std::string(static_cast<std::size_t>(i * 37 % 250), 'x')},
                i % 5 == 3 ? message_status::kDeleted : std::uint8_t{0}));
  }
  return messages;
}

// A board of twelve areas: JAM and Squish, one not converted, one whose
// Renegade base is missing, one refused name, and one base name twice (in
// two cases), whose later area replaces the earlier's base.
void WriteBoard(TestBoard& board) {
  board.run.host.settings.fixed_now = ParseDateTime("1996-03-20 12:00:00");
  board.run.host.sharing.share_present = true;
  std::vector<RenegadeMessageAreaRecord> areas;
  const std::vector<std::string> bases = {"GENERAL", "ECHO1", "ECHO2", "SYSOP", "LOST",  "SQ1",
                                          "DUP",     "ECHO3", "dup",   "SQ2",   "NOTME", "A\x01"};
  for (std::size_t i = 0; i < bases.size(); ++i) {
    areas.push_back(MessageArea("Area " + std::to_string(i), bases[i], i % 2));
    if (bases[i] != "LOST" && bases[i] != "A\x01") {
      WriteRenegadeBase(board, bases[i], Messages(bases[i], 5 + static_cast<int>(i) * 7));
    }
  }
  WriteMessageAreas(board, areas);
  WriteRenegadeBase(board, "EMAIL", Messages("EMAIL", 9));
  board.run.answers.all_areas_format = '1';
  board.run.answers.area_formats = {{"SQ1", 'S'}, {"SQ2", 'S'}, {"NOTME", 'D'}};
}

TEST(ParallelAreas, MakeWhatConvertingInTurnMakes) {
  TestBoard in_turn, parallel;
  WriteBoard(in_turn);
  WriteBoard(parallel);
  in_turn.run.host.settings.threads = 1;
  parallel.run.host.settings.threads = 4;
  ASSERT_EQ(ParallelAreas::ThreadsFor(parallel.run, 10), 4u);
  ConvertMessageAreas(in_turn.run);
  ConvertMessageAreas(parallel.run);

  auto files = TelegardFiles(in_turn);
  EXPECT_TRUE(files.count("MSGS/GENERAL.JHR") && files.count("MSGS/SQ2.SQD"));
  EXPECT_FALSE(files.count("MSGS/NOTME.JHR") || files.count("MSGS/LOST.JHR"));
  EXPECT_TRUE(files == TelegardFiles(parallel));
  EXPECT_EQ(ReportLines(in_turn), ReportLines(parallel));
  EXPECT_EQ(ScreenRows(in_turn), ScreenRows(parallel));
}

// Two areas whose base names lead to one set of files (".\\MA001" beside
// "MA001"; "ma001" in another case) are never written at once: on one
// thread and on six, the later area's base replaces the earlier's, whole,
// and the report and the screen say so.
TEST(ParallelAreas, TwoNamesOfOneBaseAreWrittenOneAfterTheOther) {
  struct Case {
    char key;  // for every area
    const char* index;
    std::size_t record_size;
    int records;  // of the 400 messages, every fifth deleted
  };
  const Case cases[] = {{'1', "C:\\TG\\MSGS\\MA001.JDX", 8, 400},
                        {'2', "C:\\TG\\MSGS\\MA001.SQI", 12, 320}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::vector<std::map<std::string, std::vector<std::uint8_t>>> trees;
    for (std::size_t threads : {1u, 6u}) {
      SCOPED_TRACE(threads);
      TestBoard board;
      board.run.host.settings.fixed_now = ParseDateTime("1996-03-20 12:00:00");
      board.run.host.settings.threads = threads;
      const std::vector<std::string> bases = {"MA001", "ECHO1", ".\\MA001", "ECHO2", "ma001"};
      std::vector<RenegadeMessageAreaRecord> areas;
      for (std::size_t i = 0; i < bases.size(); ++i) {
        areas.push_back(MessageArea("Area " + std::to_string(i), bases[i]));
      }
      WriteMessageAreas(board, areas);
      WriteRenegadeBase(board, "MA001", Messages("MA001", 400));
      WriteRenegadeBase(board, "ECHO1", Messages("ECHO1", 30));
      WriteRenegadeBase(board, "ECHO2", Messages("ECHO2", 30));
      board.run.answers.all_areas_format = c.key;
      ConvertMessageAreas(board.run);

      EXPECT_EQ(board.ReadFile(c.index).size(),
                c.record_size * static_cast<std::size_t>(c.records));
      std::vector<std::string> said;
      int ma001 = 0;
      for (const std::string& line : ReportLines(board)) {
        if (line.find("replaced") != std::string::npos) said.push_back(line);
        if (line.rfind("MA001 ", 0) == 0 || line.rfind(".\\MA001 ", 0) == 0 ||
            line.rfind("ma001 ", 0) == 0) {
          ++ma001;
        }
      }
      EXPECT_EQ(said, (std::vector<std::string>{
                          "area 3 (.\\MA001): its base replaced the one area 1 (MA001) wrote, "
                          "the same files",
                          "area 5 (ma001): its base replaced the one area 3 (.\\MA001) wrote, "
                          "the same files"}));
      EXPECT_EQ(ma001, 1);  // the one base there is, to read back
      EXPECT_NE(board.WindowRow(19).find("area 5 (ma001): its base replaced"), std::string::npos)
          << board.WindowRow(19);
      trees.push_back(TelegardFiles(board));
    }
    EXPECT_TRUE(trees[0] == trees[1]);
  }
}

// The engine beneath both stages: jobs taken up in their order whatever
// order the threads finish them in, a job after an earlier one of the same
// key only once that one is done, and nothing started after a failure.
// Jobs so short that they are done before the work is set up are no
// exception.
TEST(OrderedJobs, TakenUpInOrderAfterTheirEarlierOnesAndNoneAfterAFailure) {
  struct Outcome {
    std::vector<int> seen;  // the jobs done before this one, by this one's key
  };
  ThreadPool pool(4);
  for (int round = 0; round < 200; ++round) {
    const std::vector<std::string> keys = {"A", "B", "A", "C", "B", "A"};
    std::mutex mutex;
    std::vector<int> done;  // under mutex
    const int fails = round % 2 == 0 ? -1 : 3;
    std::vector<int> jobs = {0, 1, 2, 3, 4, 5};
    OrderedJobs<int, Outcome> work(pool, jobs, EarlierOfTheSameKey(keys), 4, [&] {
      return [&](const int& job, Outcome& outcome) {
        std::lock_guard hold(mutex);
        for (int earlier : done) {
          if (keys[static_cast<std::size_t>(earlier)] == keys[static_cast<std::size_t>(job)]) {
            outcome.seen.push_back(earlier);
          }
        }
        done.push_back(job);
        if (job == fails) throw std::runtime_error("job 3 fails");
      };
    });
    std::vector<std::vector<int>> taken;
    int stopped_at = -1;
    for (std::size_t n = 0; n < jobs.size(); ++n) {
      try {
        work.Finish(
            n, [](Outcome&) {}, [&](Outcome& outcome) { taken.push_back(outcome.seen); });
      } catch (const std::runtime_error&) {
        stopped_at = static_cast<int>(n);
        break;
      }
    }
    EXPECT_EQ(stopped_at, fails);
    const std::vector<std::vector<int>> expected = {{}, {}, {0}, {}, {1}, {0, 2}};
    const std::size_t reached = fails < 0 ? 6 : static_cast<std::size_t>(fails) + 1;
    ASSERT_EQ(taken.size(), reached);
    for (std::size_t n = 0; n < reached; ++n) EXPECT_EQ(taken[n], expected[n]) << n;
  }
}

// Only areas whose formats are all known go to threads: a prompt still to
// come converts every area in turn, and so does a volume not to be shared.
TEST(ParallelAreas, PromptsAndOwnVolumesConvertInTurn) {
  TestBoard board;
  board.run.host.settings.threads = 4;
  EXPECT_EQ(ParallelAreas::ThreadsFor(board.run, 1), 1u);
  EXPECT_EQ(ParallelAreas::ThreadsFor(board.run, 100), 4u);
  board.run.host.settings.threads = 0;
  EXPECT_LE(ParallelAreas::ThreadsFor(board.run, 100), ParallelAreas::kMaxThreads);

  ForwardingVolume own(RealVolume());
  board.run.host.set_volume(own);
  EXPECT_EQ(ParallelAreas::ThreadsFor(board.run, 100), 1u);
}

// One area fails: the stage stops at it with its error, after writing the
// records and report lines of the areas before it, as in turn.
TEST(ParallelAreas, AFailedAreaStopsTheStageWhereItWouldInTurn) {
  struct Case {
    const char* what;
    int error;
    bool interrupt;  // Ctrl-C while waiting for the lock, not its last retry
  };
  const Case cases[] = {
      {"a base another program keeps locked", kLockViolation, false},
      {"Ctrl-C while waiting for another program's lock", kBreak, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<std::string>> reports;
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t threads : {1u, 4u}) {
      TestBoard board;
      WriteBoard(board);
      board.run.host.settings.threads = threads;
      board.run.jam.lock_policy().lock_retries = 3;
      board.run.jam.lock_policy().wait = [&](std::uint16_t) {
        if (c.interrupt) RequestInterrupt();
      };
      board.WriteFile("C:\\TG\\MSGS\\SYSOP.JHR", "");
      msgbase_testing::LockHolder tosser(board.Host("C:\\TG\\MSGS\\SYSOP.JHR"));
      ASSERT_TRUE(tosser.locked());
      EXPECT_EQ(ErrorOf([&] { ConvertMessageAreas(board.run); }), c.error) << threads;
      ClearInterrupt();
      reports.push_back(ReportLines(board));
      records.push_back(board.ReadFile("C:\\TG\\DATA\\MAREAS.DAT"));
    }
    // The e-mail area and the three before SYSOP. Ctrl-C stops the threads
    // wherever each is, so the stage may stop before it reaches SYSOP.
    EXPECT_EQ(records[0].size(), 4u * 380u);
    if (!c.interrupt) {
      EXPECT_EQ(reports[0], reports[1]);
      EXPECT_EQ(records[0], records[1]);
    } else {
      EXPECT_LE(records[1].size(), records[0].size());
    }
  }
}

}  // namespace
}  // namespace korva::testing
