// The --report file is written through the run's volume, as every file the
// run writes: a volume that refuses it makes the run say the report could
// not be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/conversion.h"
#include "support/board.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

using korva::testing::FaultVolume;
using korva::testing::TestBoard;

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Report, WrittenThroughTheRunsVolume) {
  struct Case {
    const char* what;
    bool read_only;
    std::int64_t space_left;
    bool written;
  };
  const Case cases[] = {
      {"a volume that works", false, -1, true},
      {"a read-only volume", true, -1, false},
      {"a full disk", false, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestBoard board;
    FaultVolume volume;
    volume.read_only = c.read_only;
    volume.space_left = c.space_left;
    board.run.host.set_volume(volume);
    board.keys.Add("N");  // the confirmation: nothing read or written but the report
    RunSettings settings;
    settings.report_file = board.Host("C:\\REPORT.TXT");
    RunOutcome outcome;
    EXPECT_EQ(RunConversion(board.run, settings, &outcome), 0);
    EXPECT_EQ(outcome.report_failed, !c.written);
    const std::string text = ReadText(*settings.report_file);
    if (c.written) {
      EXPECT_EQ(text.rfind("korva conversion report\n", 0), 0u) << text;
      EXPECT_NE(text.find("aborted at the confirmation"), std::string::npos) << text;
    } else {
      EXPECT_LT(text.size(), 40u) << text;  // nothing, or what fitted on the disk
    }
  }
}

}  // namespace
}  // namespace korva
