#include "driver/options.h"

#include <gtest/gtest.h>

namespace korva {
namespace {

TEST(Options, GoodCommandLines) {
  ParsedOptions p = ParseOptions({"--renegade", "C:\\RG", "--telegard=C:\\TG", "--renegade-version",
                                  "10-31", "--messages", "Squish", "--area-format", "general=skip",
                                  "--area-format=NETMAIL=jam", "--yes", "--drive", "c=/srv/bbs",
                                  "--report", "out.txt", "--no-backup", "--log", "korva.log",
                                  "--unsafe-io"});
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(*o.renegade, "C:\\RG");
  EXPECT_EQ(*o.telegard, "C:\\TG");
  EXPECT_EQ(*o.extended_lines, 9);
  EXPECT_EQ(*o.messages, '2');
  EXPECT_EQ(o.area_formats.at("GENERAL"), 'D');
  EXPECT_EQ(o.area_formats.at("NETMAIL"), 'J');
  EXPECT_TRUE(o.yes);
  EXPECT_TRUE(o.no_backup);
  EXPECT_TRUE(o.unsafe_io);
  EXPECT_FALSE(ParseOptions({}).options.unsafe_io);
  EXPECT_NE(ParseOptions({"--unsafe-io=1"}).error, "");
  ASSERT_EQ(o.drives.size(), 1u);
  EXPECT_EQ(o.drives[0], (std::pair<char, std::string>{'C', "/srv/bbs"}));
  EXPECT_EQ(*o.report_file, "out.txt");
  EXPECT_EQ(*o.log_file, "korva.log");
  EXPECT_FALSE(o.check);
  EXPECT_FALSE(ParseOptions({}).options.yes);
  EXPECT_EQ(*ParseOptions({"--renegade-version=10-05"}).options.extended_lines, 4);
  EXPECT_TRUE(ParseOptions({"--check", "--dry-run"}).options.dry_run);
}

TEST(Options, BadCommandLinesNameTheOption) {
  struct Case {
    std::vector<std::string> args;
    const char* names;
  };
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"file.txt"}, "file.txt"},
      {{"--renegade"}, "--renegade"},
      {{"--renegade-version", "10-99"}, "--renegade-version"},
      {{"--messages", "hudson"}, "--messages"},
      {{"--area-format", "GENERAL"}, "--area-format"},
      {{"--area-format", "=jam"}, "--area-format"},
      {{"--area-format", "TOOLONGNAME=jam"}, "--area-format"},
      {{"--drive", "CC=/x"}, "--drive"},
      {{"--drive", "1=/x"}, "--drive"},
      {{"--yes=no"}, "--yes"},
      {{"--report"}, "--report"},
      {{"--log"}, "--log"},
      {{"--log="}, "--log"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    EXPECT_NE(p.error.find(c.names), std::string::npos) << p.error;
    EXPECT_EQ(p.error.find('\n'), std::string::npos);  // one line
  }
}

// --help names every option it takes, -h among them; --version says the
// version, the copyright and the licence, as GNU tools do.
TEST(Options, HelpAndVersion) {
  const std::string usage = KorvaUsage();
  for (const char* option :
       {"-h, --help", "--version", "--log FILE", "--report FILE", "--check", "--dry-run",
        "--no-backup", "--unsafe-io", "--yes", "--drive", "KORVA_THREADS", "TMPDIR"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(ParseOptions({"-h"}).options.help);
  const std::string version = KorvaVersion();
  EXPECT_EQ(version.rfind("korva 1.0.0\n", 0), 0u) << version;
  EXPECT_NE(version.find("\nCopyright (C) "), std::string::npos) << version;
  EXPECT_NE(version.find("\nLicense "), std::string::npos) << version;
  EXPECT_NE(version.find("NO WARRANTY"), std::string::npos) << version;
}

TEST(Options, HelpFitsIn80Columns) {
  std::string usage = KorvaUsage();
  std::size_t start = 0;
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace korva
