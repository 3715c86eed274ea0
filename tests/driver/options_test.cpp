/*
 * Checks the command line parser and the texts it goes with, without running a conversion.
 * Argument lists go through ParseOptions, which hands back the parsed options together with an
 * error text that is empty on success, so a test looks at the error before it relies on the
 * values. The help text is then compared with the man page, both reduced to sets of option names
 * by one helper, and the names found there are fed back to the parser.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace korva {
namespace {

TEST(Options, GoodCommandLines) {
  // Mixes the two spellings of a value, the next argument and the part after "=", so both stay
  // covered.
  ParsedOptions p = ParseOptions({"--renegade", "C:\\RG", "--telegard=C:\\TG", "--renegade-version",
                                  "10-31", "--messages", "Squish", "--area-format", "general=skip",
                                  "--area-format=NETMAIL=jam", "--yes", "--drive", "c=/srv/bbs",
                                  "--report", "out.txt", "--no-backup", "--log", "korva.log",
                                  "--unsafe-io", "--replace-changed"});
  // Fatal on purpose: the lines below dereference optionals, which must not be done when parsing
  // failed.
  ASSERT_EQ(p.error, "");
  const Options& o = p.options;
  EXPECT_EQ(*o.renegade, "C:\\RG");
  EXPECT_EQ(*o.telegard, "C:\\TG");
  // The version is kept as its number of description lines: 10-31 gives 9, and 10-05 further down
  // gives 4.
  EXPECT_EQ(*o.extended_lines, 9);
  EXPECT_EQ(*o.messages, '2');
  // Area names are stored in capitals, so "general=skip" is found under GENERAL, with skip kept as
  // 'D'.
  EXPECT_EQ(o.area_formats.at("GENERAL"), 'D');
  EXPECT_EQ(o.area_formats.at("NETMAIL"), 'J');
  EXPECT_TRUE(o.yes);
  EXPECT_TRUE(o.no_backup);
  EXPECT_TRUE(o.unsafe_io);
  EXPECT_FALSE(ParseOptions({}).options.unsafe_io);
  // A switch takes no value, not even "1".
  EXPECT_NE(ParseOptions({"--unsafe-io=1"}).error, "");
  EXPECT_TRUE(o.replace_changed);
  ASSERT_EQ(o.drives.size(), 1u);
  EXPECT_EQ(o.drives[0], (std::pair<char, std::string>{'C', "/srv/bbs"}));
  EXPECT_EQ(*o.report_file, "out.txt");
  EXPECT_EQ(*o.log_file, "korva.log");
  EXPECT_FALSE(o.check);
  EXPECT_FALSE(ParseOptions({}).options.yes);
  EXPECT_EQ(*ParseOptions({"--renegade-version=10-05"}).options.extended_lines, 4);
  EXPECT_TRUE(ParseOptions({"--check", "--dry-run"}).options.dry_run);
  EXPECT_TRUE(ParseOptions({"--remove-leftovers"}).options.remove_leftovers);
  EXPECT_EQ(*ParseOptions({"--prune-safety-folders", "3"}).options.prune_safety_folders, 3);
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
      {{"--replace-changed=1"}, "--replace-changed"},
      {{"--report"}, "--report"},
      {{"--log"}, "--log"},
      {{"--log="}, "--log"},
      {{"--prune-safety-folders"}, "--prune-safety-folders"},
      {{"--prune-safety-folders", "two"}, "--prune-safety-folders"},
      {{"--prune-safety-folders=-1"}, "--prune-safety-folders"},
      {{"--remove-leftovers=yes"}, "--remove-leftovers"},
  };
  for (const Case& c : cases) {
    ParsedOptions p = ParseOptions(c.args);
    // An accepted command line fails here too, since an empty error contains no option name.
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
        "--no-backup", "--unsafe-io", "--yes", "--replace-changed", "--drive", "KORVA_THREADS",
        "TMPDIR"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  EXPECT_TRUE(ParseOptions({"-h"}).options.help);
  const std::string version = KorvaVersion();
  // Searching backwards from position 0 can match only at the start, so this tests the first line.
  EXPECT_EQ(version.rfind("korva 1.0.0\n", 0), 0u) << version;
  EXPECT_NE(version.find("\nCopyright (C) "), std::string::npos) << version;
  EXPECT_NE(version.find("\nLicense "), std::string::npos) << version;
  EXPECT_NE(version.find("NO WARRANTY"), std::string::npos) << version;
}

// The options of a line of the help's list or of a man page heading: each
// word that begins with "-" before the description.
std::set<std::string> OptionsOf(const std::string& line) {
  std::set<std::string> options;
  std::istringstream words(line);
  // Stops at the first word without a dash: "  -h, --help  Show" gives -h and --help, and "--log
  // FILE" gives --log alone.
  for (std::string word; words >> word && word[0] == '-';) {
    if (word.back() == ',') word.pop_back();
    options.insert(word);
  }
  return options;
}

// Every option --help lists is one the man page's OPTIONS describes, and
// the other way round; each is one korva takes.
TEST(Options, HelpAndTheManPageListTheSameOptions) {
  std::set<std::string> help;
  std::istringstream usage(KorvaUsage());
  for (std::string line; std::getline(usage, line);) {
    if (line.starts_with("  -")) help.merge(OptionsOf(line));
  }
  std::ifstream page(KORVA_SOURCE_DIR "/docs/man/korva.1");
  ASSERT_TRUE(page) << "docs/man/korva.1";
  std::set<std::string> man;
  bool in_options = false, heading = false;
  for (std::string line; std::getline(page, line);) {
    // Any other section heading switches collecting off again.
    if (line.starts_with(".SH")) in_options = line == ".SH OPTIONS";
    if (!in_options) continue;
    if (heading && (line.starts_with(".B ") || line.starts_with(".BI "))) {
      // ".BI \-\-keep " DIR"": the roff's "\-" is a "-".
      std::string plain;
      // Starts after the macro's space and drops the backslash of each "\-", so the example
      // becomes --keep " DIR" and the quote ends the option list.
      for (std::size_t i = line.find(' ') + 1; i < line.size(); ++i) {
        if (line.compare(i, 2, "\\-") == 0) ++i;
        plain += line[i];
      }
      man.merge(OptionsOf(plain));
    }
    // Remembered for the next line, because the options stand on the line right after .TP.
    heading = line == ".TP";
  }
  EXPECT_EQ(help, man);
  // Two empty sets would also be equal; this catches a list whose layout is no longer recognised.
  EXPECT_GT(help.size(), 15u);
  for (const std::string& option : help) {
    // Given alone, an option that needs a value still fails, so only the "unknown option" error
    // counts.
    const std::string error = ParseOptions({option}).error;
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << option;
  }
}

TEST(Options, HelpFitsIn80Columns) {
  std::string usage = KorvaUsage();
  std::size_t start = 0;
  // The length leaves out the newline; text after the last newline would not be measured.
  for (std::size_t end; (end = usage.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

}  // namespace
}  // namespace korva
