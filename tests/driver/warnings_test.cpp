#include "driver/warnings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace korva {
namespace {

RunReport WithWarnings(const std::vector<std::string>& warnings) {
  RunReport report;
  report.warnings = warnings;
  return report;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Warnings of one kind read the same but for the file, area or command they
// name: the name before the colon, numbers, quoted texts and what stands in
// brackets.
TEST(Warnings, OfOneKindReadTheSameButForWhatTheyName) {
  struct Case {
    std::string a, b;
  };
  for (const Case& c : std::vector<Case>{
           {"MAIN.MNU: command 7 (key N, \"(N)ew user letter\", OP 21) has no Telegard "
            "counterpart: its option was left empty; set it in Telegard's menu editor",
            "FILES.MNU: command 12 (key T, \"Time\", OP 3) has no Telegard counterpart: its "
            "option was left empty; set it in Telegard's menu editor"},
           {"GENERAL: 9 of 9 message texts lie outside C:\\RG\\MSGS\\GENERAL.DAT, written empty",
            "LOCAL: 120 of 4000 message texts lie outside C:\\RG\\MSGS\\GENERAL.DAT, written "
            "empty"},
           {"EMAIL: not converted, as chosen", "OLDSTUFF: not converted, as chosen"},
           {"C:\\RG\\DATA\\USERS.DAT ends in a partial record: 100 of its 1567 bytes after 3 "
            "whole records, left out",
            "C:\\RG\\DATA\\FBASES.DAT ends in a partial record: 2 of its 400 bytes after 1 "
            "whole records, left out"},
       }) {
    EXPECT_EQ(WarningKind(c.a), WarningKind(c.b)) << c.a;
  }
  EXPECT_EQ(WarningKind("EMAIL: not converted, as chosen"), "not converted, as chosen");
  EXPECT_EQ(WarningKind("C:\\RG\\DATA\\USERS.DAT ends in a partial record: 100 of its 1567 "
                        "bytes after 3 whole records, left out"),
            "PATH ends in a partial record: N of its N bytes after N whole records, left out");
  EXPECT_NE(WarningKind("MAIN.MNU: command 2 (OG) has no Telegard counterpart: its code was left "
                        "blank"),
            WarningKind("MAIN.MNU: command 3 (OP 21) has no Telegard counterpart: its option was "
                        "left empty"));
}

// Up to ten warnings are listed one by one; more are grouped by kind, with a
// count each, in the order each kind first arose (a kind of one warning shown
// as that warning), when the report lists them; without a report to hold the list, it is shown
// whole. The count of all of them is the last line, saying where they are.
TEST(Warnings, MoreThanTenAreGroupedByKindWhenTheReportListsThem) {
  std::vector<std::string> warnings;
  for (int i = 1; i <= 9; ++i)
    warnings.push_back("AREA" + std::to_string(i) + ": not converted, as chosen");
  warnings.push_back(
      "MAIN.MNU: command 7 (key N, \"New user letter\", OP 21) has no Telegard "
      "counterpart: its option was left empty; set it in Telegard's menu editor");
  RunEnding ending{"above\n", "The Telegard files as they were are in C:\\TG\\KORVA-1\\.\n",
                   false,     "the report /tmp/r.txt",
                   {},        {}};
  const std::string ten = EndingText(WithWarnings(warnings), ending);
  EXPECT_NE(ten.find("Warnings: what was not converted as it stood\n  AREA1: not converted"),
            std::string::npos)
      << ten;
  warnings.push_back(
      "FILES.MNU: command 12 (key T, \"Time bank\", OP 3) has no Telegard "
      "counterpart: its option was left empty; set it in Telegard's menu editor");
  warnings.push_back("AREA10: not converted, as chosen");
  warnings.push_back(
      "LOSTBASE: skipped, its base files are missing (C:\\RG\\MSGS\\LOSTBASE.HDR, "
      ".DAT)");
  const std::string grouped = EndingText(WithWarnings(warnings), ending);
  EXPECT_EQ(grouped,
            "above\n"
            "Warnings by kind: what was not converted as it stood\n"
            "     10  not converted, as chosen\n"
            "      2  command N has no Telegard counterpart: its option was left empty; set\n"
            "         it in Telegard's menu editor\n"
            "      1  LOSTBASE: skipped, its base files are missing\n"
            "         (C:\\RG\\MSGS\\LOSTBASE.HDR, .DAT)\n"
            "The Telegard files as they were are in C:\\TG\\KORVA-1\\.\n"
            "The run finished with 13 warnings (grouped above; each is listed in the report\n"
            "    /tmp/r.txt).\n");
  ending.report_place.clear();
  const std::string whole = EndingText(WithWarnings(warnings), ending);
  EXPECT_NE(whole.find("  AREA10: not converted, as chosen\n"), std::string::npos) << whole;
  EXPECT_TRUE(whole.ends_with("The run finished with 13 warnings (listed above).\n")) << whole;
  for (const std::string& line : LinesOf(grouped + whole)) EXPECT_LE(line.size(), 79u) << line;
}

// The last screen has kEndingRows for the ending: lines that need room come
// only while it fits, the fullest that fits first, and the spare warning is
// left to the report (or to --report) when that makes the ending fit.
TEST(Warnings, TheEndingKeepsToTheRowsOfTheLastScreen) {
  const std::string spare = "2 texts look different as Telegard draws them (PREVIEW.HTML)";
  auto ending_of = [&](std::size_t rows_after, std::string report_place) {
    RunEnding ending;
    for (std::size_t i = 0; i < rows_after; ++i) ending.after += "line " + std::to_string(i) + "\n";
    ending.report_place = std::move(report_place);
    ending.if_room = {"note 1\nnote 2\nnote 3\n", "one line\n"};
    ending.spare_warning = spare;
    return ending;
  };
  const RunReport report = WithWarnings({"EMAIL: not converted, as chosen", spare});
  struct Case {
    std::size_t rows_after;  // besides the header, two warnings and the count
    std::string report_place;
    std::string extra;  // the if_room lines shown, "" for none
    bool spare_shown;
    std::string count;
  } cases[] = {
      {10, "the report r.txt", "note 3", true, "(listed above and in the report)."},
      {12, "the report r.txt", "one line", true, "(listed above and in the report)."},
      {13, "the report r.txt", "", true, "(listed above and in the report)."},
      {14, "the report r.txt", "", false, "(1 listed above, all in the report)."},
      {14, "", "", false, "(1 listed above; --report lists all)."},
      {15, "the report r.txt", "", true, "(listed above and in the report)."},  // full anyway
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows_after);
    const std::string text = EndingText(report, ending_of(c.rows_after, c.report_place));
    const std::vector<std::string> lines = LinesOf(text);
    EXPECT_EQ(lines.size() <= kEndingRows, c.rows_after < 15);
    EXPECT_EQ(text.find(spare) != std::string::npos, c.spare_shown);
    EXPECT_EQ(text.find("note 1") != std::string::npos, c.extra == "note 3");
    if (!c.extra.empty()) {
      EXPECT_EQ(lines[lines.size() - 2], c.extra);
    }
    EXPECT_EQ(text.find("one line") != std::string::npos, c.extra == "one line");
    EXPECT_EQ(lines.back(), "The run finished with 2 warnings " + c.count);
  }
}

}  // namespace
}  // namespace korva
