/*
 * Drives the korvamci converter end to end: each fixture test works in a fresh temporary
 * directory, writes a colour scheme and some display files, runs the program in process, and
 * compares the files, the screen rows and the exit code with what is expected. RunKorvaMci reports
 * through three channels, which the tests keep apart: a return code, an optional complaint string
 * for refusals, and a thrown RuntimeError when a host call fails. Failures are provoked by real
 * permissions, by a file size limit, or by Volume subclasses that step in around single host
 * calls. Since file names resolve against the current directory, which belongs to the whole
 * process, the tests of one process cannot run in parallel threads.
 */
#include "displaycode/korvamci.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "console/banner.h"
#include "console/console.h"
#include "platform/host/error.h"
#include "platform/terminal/keyboard.h"
#include "support/fault_volume.h"

namespace korva {
namespace {

namespace fs = std::filesystem;

// Sets or clears the immutable flag of a file; false when the file system or
// the process's rights do not allow it.
bool SetImmutable(const std::string& path, bool on) {
  // A read-only descriptor is enough for the flag ioctls, and it also opens a directory, which the
  // unwritable directory test relies on.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  // The flags are read first and written back with one bit changed, so the file's other flags
  // survive. A file system without these flags fails at the first ioctl, and nothing is set.
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// A file that cannot be opened for writing, as a DOS read-only file: its write
// permissions taken away and, for the superuser (whom permissions do not
// stop), the immutable flag set. Undone at the end of the test.
class ReadOnlyFile {
 public:
  // The permissions go first and the flag last, because once a file is immutable its permissions
  // can no longer be changed. The file must already exist and hold its content by then.
  explicit ReadOnlyFile(std::string path) : path_(std::move(path)) {
    fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (::geteuid() == 0) immutable_ = SetImmutable(path_, true);
  }
  // Undone in the reverse order: the flag has to go before the permissions can be changed. An
  // immutable file cannot be unlinked either, so without this step TearDown would leave the
  // directory behind.
  ~ReadOnlyFile() {
    if (immutable_) SetImmutable(path_, false);
    fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
  }
  // False when this process could write to the file all the same.
  bool effective() const { return ::geteuid() != 0 || immutable_; }

 private:
  std::string path_;
  // True only when the flag was really set here, so the destructor clears nothing it did not set.
  bool immutable_ = false;
};

// Gives each test its own directory as the current one, because SCHEME.DAT and relative file
// specifications are looked up from there. The helpers Write, Read, Exists and Names take paths
// relative to it; Row, AllOutput, Output and Attribute read the screen that Run left.
class KorvaMciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of a string
    // that is not const.
    std::string pattern = (fs::temp_directory_path() / "korvamci-test-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, so that the next test does not start
    // from a current directory that is gone. Errors of the removal are dropped through the
    // error_code instead of being thrown.
    fs::current_path(previous_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Creates missing parent directories, so a test can name "RG/W.ANS" right away, and replaces a
  // file that is there. Binary mode on both the writing and the reading side keeps CR LF and
  // Ctrl-Z byte for byte.
  static void Write(const std::string& name, const std::string& bytes) {
    if (fs::path(name).has_parent_path()) fs::create_directories(fs::path(name).parent_path());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // Gives an empty string for a file that is missing as well as for an empty one, so a test that
  // expects emptiness has to check Exists too.
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Looks at the name itself and does not follow a link, so a link whose target is gone still
  // counts as existing.
  static bool Exists(const std::string& name) { return fs::exists(fs::symlink_status(name)); }
  // The names in a directory, hidden ones included, in order.
  static std::vector<std::string> Names(const std::string& directory = ".") {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    // A directory is iterated in no fixed order. The sort is by byte value, so capitals come
    // before small letters: "SCHEME.DAT" stands before "fbases.dat" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  // A scheme whose entry 1 is yellow on black and entry 2 white on blue.
  static void WriteScheme(std::size_t size = 231) {
    // From byte 31 on, each entry holds its own number, so entry 9, at byte 40, is 9. Entries 1
    // and 2 are then set to 14 (0x0E) and 31 (0x1F), which is why the tests expect ^1 to become
    // `0E and ^2 to become `1F. The default 231 bytes leave 200 entries.
    std::string bytes(size, '\0');
    for (std::size_t n = 31; n < size; ++n) bytes[n] = static_cast<char>(n - 31);
    if (size > 33) {
      bytes[32] = 14;
      bytes[33] = 31;
    }
    Write("SCHEME.DAT", bytes);
  }

  // Puts the program name in front, as main would receive it, and goes through the real argument
  // parser. Every call in a test uses the same console_ and host_, so a setting such as a mapped
  // drive lasts for the later runs of that test.
  int Run(std::initializer_list<const char*> args) {
    std::vector<const char*> argv = {"korvamci"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunKorvaMci(console_, host_,
                       ParseKorvaMciArguments(static_cast<int>(argv.size()), argv.data()));
  }

  // Screen row (1-based), trailing blanks dropped.
  std::string Row(int row) const {
    std::string text = console_.screen().RowText(row);
    // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the row reads as "".
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // The rows under the banner, from row 7 to the last one written.
  std::vector<std::string> AllOutput() const {
    std::vector<std::string> rows;
    // Row 7 is the first below the banner's five rows and the empty sixth, so index i of the
    // result is screen row 7 + i. Only blank rows at the end are dropped; one in the middle stays,
    // as the second line of kSyntax does.
    for (int row = 7; row <= Screen::kRows; ++row) rows.push_back(Row(row));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }
  // The same without the lines of codes and warnings counted (the line after
  // each converted file, the count of the run): the names and notes.
  std::vector<std::string> Output() const {
    std::vector<std::string> rows = AllOutput();
    // Both the plural and the singular ending are matched: "1 file converted, 3 warnings" and a
    // line that ends in ", 1 warning" go. The space before the 1 keeps the match to a whole
    // number. The text of a single warning stays in the result, so a test whose files cause
    // warnings has to search the list instead of comparing it whole.
    std::erase_if(rows, [](const std::string& row) {
      return row.ends_with("warnings") || row.ends_with(" 1 warning") ||
             row.find("translated, ") != std::string::npos;
    });
    return rows;
  }
  std::uint8_t Attribute(int column, int row) const {
    return console_.screen().At(column, row).attr;
  }

  std::string dir_;
  fs::path previous_;
  // Declared before console_, which takes it in its constructor; members are built in the order of
  // their declaration.
  ScriptedKeyboard keys_;
  Console console_{keys_, nullptr, PipeDialect::kKorvaMci};
  Host host_;
};

// Compared with Output() line for line, the empty second row included. The same text is expected
// when no file is named and when SCHEME.DAT is missing; only the exit code tells the two cases
// apart.
const std::vector<std::string> kSyntax = {
    "Syntax: KORVAMCI <filespec>",
    "",
    "IMPORTANT: Your Renegade SCHEME.DAT file must exist in the current directory",
    "for KORVAMCI to properly convert files (it is required for converting",
    "Renegade's ^# style colour codes.  You need to either copy this program to",
    "your RENEGADE\\DATA\\ directory and run it from there, or copy SCHEME.DAT",
    "to the directory you are running it from.",
};

// ---- Arguments ----

TEST(KorvaMciArguments, EveryArgumentIsAFileSpecification) {
  // An empty argument is dropped, not taken as a specification that matches nothing.
  const char* none[] = {"korvamci", ""};
  EXPECT_TRUE(ParseKorvaMciArguments(2, none).file_specs.empty());
  // What a shell makes of an unquoted *.ANS: every name is converted.
  const char* many[] = {"korvamci", "A.ANS", "B.ANS", "--", "-C.ANS"};
  // The "--" ends the options and is not kept itself, so "-C.ANS" after it is a file name. Without
  // it the leading dash would make it an unknown option, as with "-x" below.
  EXPECT_EQ(ParseKorvaMciArguments(5, many).file_specs,
            (std::vector<std::string>{"A.ANS", "B.ANS", "-C.ANS"}));
  // The two flags are recorded independently, so asking for both sets both.
  const char* help[] = {"korvamci", "-h", "--version"};
  EXPECT_TRUE(ParseKorvaMciArguments(3, help).help);
  EXPECT_TRUE(ParseKorvaMciArguments(3, help).version);
  const char* bad[] = {"korvamci", "*.ANS", "-x"};
  EXPECT_EQ(ParseKorvaMciArguments(3, bad).error, "unknown option '-x'");
  std::string usage = KorvaMciUsage();
  // Each pass measures one line: start is just past the last newline and end is at the next one,
  // so end - start leaves the newline out. The limit of 80 is the width of the screen.
  for (std::size_t start = 0, end; (end = usage.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
  }
}

// ---- Banner and syntax text ----

TEST_F(KorvaMciTest, BannerInFiveRowsThenAnEmptyRow) {
  WriteScheme();
  // The run ends with 1 as nothing matched, yet the banner is complete: it is drawn whether or not
  // there is work.
  EXPECT_EQ(Run({"*.XYZ"}), 1);  // it matches nothing
  EXPECT_EQ(Row(1), std::string(80, kLowerHalfBlock));
  EXPECT_EQ(Row(2), std::string(1, kFullBlock) +
                        " KORVAMCI - Renegade -> Telegard v3.0+ MCI/Colour Code Conversion Utility"
                        "     " +
                        kFullBlock);
  // The full length shows that the row's last cell is not blank, since Row drops trailing blanks.
  EXPECT_EQ(Row(3).size(), 80u);
  EXPECT_EQ(Row(3).front(), kDarkShade);
  EXPECT_NE(Row(3).find("KORVAMCI"), std::string::npos);
  EXPECT_EQ(Row(4).front(), kMediumShade);
  EXPECT_NE(Row(4).find("man korvamci"), std::string::npos);
  EXPECT_EQ(Row(5), std::string(80, kUpperHalfBlock));
  EXPECT_EQ(Row(6), "");
  // Colours, as korvamci's pipe codes give them.
  EXPECT_EQ(Attribute(1, 1), 0x09);
  // In an attribute the high digit is the background and the low one the foreground. So 0x19 at
  // the start of row 2 is light blue (9) on blue (1), 0x1F is white on that blue, and 0x18 at its
  // right end is dark grey on it.
  EXPECT_EQ(Attribute(80, 1), 0x01);
  EXPECT_EQ(Attribute(1, 2), 0x19);
  EXPECT_EQ(Attribute(3, 2), 0x1F);
  EXPECT_EQ(Attribute(80, 2), 0x18);
  EXPECT_EQ(Attribute(3, 3), 0x19);
  EXPECT_EQ(Attribute(3, 4), 0x17);
  EXPECT_EQ(Attribute(1, 5), 0x01);
  EXPECT_EQ(Attribute(2, 5), 0x08);
}

TEST_F(KorvaMciTest, WithoutAnArgumentTheSyntaxText) {
  // The scheme and a convertible file are both there, so only the missing argument can bring up
  // the syntax text. That is no failure: the exit code is 0.
  WriteScheme();
  Write("WELCOME.ANS", "%LO");
  EXPECT_EQ(Run({}), 0);
  EXPECT_EQ(Output(), kSyntax);
  EXPECT_EQ(Attribute(1, 7), 0x07);
  EXPECT_EQ(Read("WELCOME.ANS"), "%LO");
  EXPECT_EQ(Names(), (std::vector<std::string>{"SCHEME.DAT", "WELCOME.ANS"}));
}

TEST_F(KorvaMciTest, WithoutSchemeDatTheSyntaxText) {
  Write("WELCOME.ANS", "%LO");
  EXPECT_EQ(Run({"*.ANS"}), 1);  // asked to convert, it could not
  EXPECT_EQ(Output(), kSyntax);
  EXPECT_EQ(Read("WELCOME.ANS"), "%LO");
  EXPECT_EQ(Names(), (std::vector<std::string>{"WELCOME.ANS"}));
}

TEST_F(KorvaMciTest, SchemeDatFoundInAnyCase) {
  WriteScheme();
  // The host's file names tell capitals from small letters, so the program has to search for the
  // scheme without regard to case, as DOS would.
  fs::rename("SCHEME.DAT", "scheme.dat");
  Write("WELCOME.ANS", "^1x");
  EXPECT_EQ(Run({"WELCOME.ANS"}), 0);
  EXPECT_EQ(Read("WELCOME.ANS"), "`0Ex");
}

// ---- Converting ----

TEST_F(KorvaMciTest, ConvertsEachFileAndKeepsItsOriginal) {
  WriteScheme();
  // The two callers' codes show where a width goes: %BN becomes ~SA in place, while %CN#05 becomes
  // ~EL05~CC, the width now in front of the code. In NEWS a width of #00 is dropped altogether, so
  // %AB#00 becomes ~TG.
  const std::string welcome = "^1Hello %BN!\r\nYou are caller %CN#05.\r\n";
  Write("WELCOME.ANS", welcome);
  Write("NEWS", "%AB#00 news ^2today");
  Write("OLD.BAK", "%LO old backup");
  // "*.*" follows the DOS rule and also matches NEWS, which has no dot. It matches OLD.BAK and
  // SCHEME.DAT too; those are held back by rules of their own, the backup without a word and the
  // scheme with a note.
  EXPECT_EQ(Run({"*.*"}), 0);

  EXPECT_EQ(Read("WELCOME.ANS"), "`0EHello ~SA!\r\nYou are caller ~EL05~CC.\r\n");
  EXPECT_EQ(Read("WELCOME.BAK"), welcome);
  EXPECT_EQ(Read("NEWS"), "~TG news `1Ftoday");
  EXPECT_EQ(Read("NEWS.BAK"), "%AB#00 news ^2today");
  EXPECT_EQ(Read("OLD.BAK"), "%LO old backup");  // passed over
  // The colour scheme that the run reads is left as it is, with no backup.
  EXPECT_FALSE(Exists("SCHEME.BAK"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEWS", "NEWS.BAK", "OLD.BAK", "SCHEME.DAT",
                                               "WELCOME.ANS", "WELCOME.BAK"}));
  EXPECT_EQ(Output(), (std::vector<std::string>{
                          "NEWS",
                          "SCHEME.DAT",
                          "  the colour scheme of this run: left as it is",
                          "WELCOME.ANS",
                          "*Done*",
                      }));
  // After each converted file, its codes counted; the run's count at the end.
  EXPECT_EQ(AllOutput()[1], "  1 MCI code and 1 colour code translated, no warnings");
  // Index 6 follows from two lines for each of the three names shown: NEWS and its count,
  // SCHEME.DAT and its note, WELCOME.ANS and its count. The total comes next, then "*Done*".
  EXPECT_EQ(AllOutput()[6], "2 files converted, no warnings");
  EXPECT_EQ(Attribute(1, 7), 0x07);
  // Row 10 is index 3 of the output, the note under SCHEME.DAT. Notes are indented by two blanks,
  // so column 3 holds their first letter, here in dark grey.
  EXPECT_EQ(Attribute(3, 10), 0x08);
}

TEST_F(KorvaMciTest, EmptyFileStaysEmptyWithAnEmptyBackup) {
  WriteScheme();
  Write("EMPTY.TXT", "");
  EXPECT_EQ(Run({"EMPTY.TXT"}), 0);
  EXPECT_EQ(Read("EMPTY.TXT"), "");
  // Without this check the next line would pass with no backup at all, since Read gives "" for a
  // missing file.
  ASSERT_TRUE(Exists("EMPTY.BAK"));
  EXPECT_EQ(Read("EMPTY.BAK"), "");
}

TEST_F(KorvaMciTest, FileWithoutCodesIsRewrittenTheSameAndBackedUp) {
  // A file is not skipped for having nothing to translate: it is still rewritten and still gets a
  // backup.
  WriteScheme();
  Write("PLAIN.TXT", "Nothing to see here.\r\n");
  EXPECT_EQ(Run({"PLAIN.TXT"}), 0);
  EXPECT_EQ(Read("PLAIN.TXT"), "Nothing to see here.\r\n");
  EXPECT_EQ(Read("PLAIN.BAK"), "Nothing to see here.\r\n");
}

TEST_F(KorvaMciTest, FilesGrowAndShrinkWithTheirCodes) {
  WriteScheme();
  // The same code grows or shrinks with its width: %AB#05 goes from 6 bytes to 8, as ~EL05~TG, and
  // %AB#00 from 6 to 3, as ~TG. The size check catches old bytes left behind the new end.
  Write("GROW.TXT", "%AB#05");
  Write("SHRINK.TXT", "%AB#00");
  EXPECT_EQ(Run({"*.TXT"}), 0);
  EXPECT_EQ(Read("GROW.TXT"), "~EL05~TG");
  EXPECT_EQ(Read("SHRINK.TXT"), "~TG");  // ends right after the text
  EXPECT_EQ(fs::file_size("SHRINK.TXT"), 3u);
}

TEST_F(KorvaMciTest, CodesAtLineEndsAndAtTheEndOfTheFile) {
  WriteScheme();
  // A percent sign needs two characters after it to be converted. In "100%" they are CR and LF, so
  // it becomes ~ and the line end is kept. In "50%" and "tail %A" the file ends too soon, and the
  // text stays as it is, like the lone caret in C.TXT.
  Write("A.TXT", "100%\r\n^1\r\n50%");
  Write("B.TXT", "tail %A");
  Write("C.TXT", "caret ^");
  EXPECT_EQ(Run({"?.TXT"}), 0);
  EXPECT_EQ(Read("A.TXT"), "100~\r\n`0E\r\n50%");
  EXPECT_EQ(Read("B.TXT"), "tail %A");
  EXPECT_EQ(Read("C.TXT"), "caret ^");
}

TEST_F(KorvaMciTest, FilesOfAnyLengthConvertWhole) {
  WriteScheme();
  std::string original;
  std::string converted;
  for (int i = 0; i < 10000; ++i) {  // 110,000 bytes, growing to 150,000
    original += "^1%AB#05%LO";
    converted += "`0E~EL05~TG~UA";
  }
  Write("BIG.ANS", original);
  EXPECT_EQ(Run({"BIG.ANS"}), 0);
  EXPECT_EQ(Read("BIG.ANS"), converted);
  EXPECT_EQ(Read("BIG.BAK"), original);
}

TEST_F(KorvaMciTest, EveryRunKeepsEveryEarlierBackup) {
  WriteScheme();
  // The double percent sign makes the file change on the second run as well. First %% gives ~% and
  // the LO after it is left alone; in the next run %LO is a code and becomes ~UA. Each backup
  // therefore has its own content: the original in .BAK, the result of run 1 in .BK1 and that of
  // run 2 in .BK2.
  Write("WELCOME.ANS", "%LO ^1 %%LO");
  for (int run = 1; run <= 3; ++run) EXPECT_EQ(Run({"WELCOME.ANS"}), 0);
  EXPECT_EQ(Read("WELCOME.BAK"), "%LO ^1 %%LO");  // the original, for good
  EXPECT_EQ(Read("WELCOME.BK1"), "~UA `0E ~%LO");
  EXPECT_EQ(Read("WELCOME.BK2"), "~UA `0E ~~UA");
  EXPECT_EQ(Output().back(), "*Done*");
  EXPECT_NE(std::find(Output().begin(), Output().end(),
                      "  WELCOME.BAK is kept; this file's backup is WELCOME.BK2"),
            Output().end());
}

TEST_F(KorvaMciTest, WithEveryBackupNameTakenTheFileIsLeftAsItIs) {
  WriteScheme();
  Write("NEWS.ANS", "%LO");
  Write("NEWS.BAK", "");
  // The extension stays within three characters: BK1 to BK9, then B10 to B99. With NEWS.BAK that
  // makes 100 names, and when none is free the program gives up the conversion instead of
  // overwriting a backup.
  for (int n = 1; n <= 99; ++n) Write((n < 10 ? "NEWS.BK" : "NEWS.B") + std::to_string(n), "");
  EXPECT_EQ(Run({"NEWS.ANS"}), 1);
  EXPECT_EQ(Read("NEWS.ANS"), "%LO");
  EXPECT_EQ(Output(),
            (std::vector<std::string>{
                "NEWS.ANS", "  every backup name from NEWS.BAK to NEWS.B99 is taken: left as it is",
                "*Done*"}));
}

TEST_F(KorvaMciTest, SpecificationMatchingNothing) {
  WriteScheme();
  Write("A.ANS", "%LO");
  // One specification without a match is enough for exit code 1, but it does not stop the others:
  // A.ANS between the two is converted. A directory that does not exist is reported as no match
  // too, and the lines follow the order of the arguments.
  EXPECT_EQ(Run({"*.ASC", "A.ANS", "NOPE\\*.*"}), 1);
  EXPECT_EQ(Output(), (std::vector<std::string>{"No file matches *.ASC", "A.ANS",
                                                "No file matches NOPE\\*.*", "*Done*"}));
  EXPECT_EQ(Read("A.ANS"), "~UA");
}

TEST_F(KorvaMciTest, EveryArgumentIsConvertedOnce) {
  WriteScheme();
  Write("A.ANS", "%LO a");
  Write("B.ANS", "%LO b");
  // The last argument matches both files again. A second conversion would have left A.BK1 and
  // B.BK1, which the list of names below rules out.
  EXPECT_EQ(Run({"A.ANS", "B.ANS", "*.ANS"}), 0);
  EXPECT_EQ(Read("A.ANS"), "~UA a");
  EXPECT_EQ(Read("B.ANS"), "~UA b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.ANS", "A.BAK", "B.ANS", "B.BAK", "SCHEME.DAT"}));
  EXPECT_EQ(Output(), (std::vector<std::string>{"A.ANS", "B.ANS", "*Done*"}));
}

TEST_F(KorvaMciTest, LowerCaseNames) {
  WriteScheme();
  Write("welcome.ans", "%LO");
  Write("old.bak", "%LO");
  EXPECT_EQ(Run({"*.*"}), 0);
  EXPECT_EQ(Read("welcome.ans"), "~UA");
  EXPECT_EQ(Read("welcome.bak"), "%LO");
  EXPECT_EQ(Read("old.bak"), "%LO");
  EXPECT_EQ(Output(), (std::vector<std::string>{"SCHEME.DAT",
                                                "  the colour scheme of this run: left as it is",
                                                "welcome.ans", "*Done*"}));
}

// The backup's extension is written in the case of the name's extension, or
// of its base name when the extension has no letter.
TEST_F(KorvaMciTest, TheBackupsExtensionFollowsTheCaseOfTheName) {
  struct Case {
    const char* name;
    const char* backup;
    const char* second;  // the backup of a second run
  };
  // One capital in the deciding part is enough for a capital extension here: "Ans" gives .BAK
  // although "logo" is in small letters, and "Readme" gives .BAK. "Menu.txt" goes by its extension
  // and gives .bak. In "screen.1" the extension has no letter, so the base name decides.
  for (const Case c :
       {Case{"welcome2.ans", "welcome2.bak", "welcome2.bk1"},
        Case{"NEWS.ANS", "NEWS.BAK", "NEWS.BK1"}, Case{"Menu.txt", "Menu.bak", "Menu.bk1"},
        Case{"logo.Ans", "logo.BAK", "logo.BK1"}, Case{"readme", "readme.bak", "readme.bk1"},
        Case{"Readme", "Readme.BAK", "Readme.BK1"}, Case{"screen.1", "screen.bak", "screen.bk1"}}) {
    SCOPED_TRACE(c.name);
    // Names() has read the whole directory before the first removal, so nothing is deleted from
    // under a running iteration. Each case needs the empty directory, as a leftover backup would
    // shift the numbering.
    for (const std::string& name : Names()) fs::remove(name);
    WriteScheme();
    Write(c.name, "%LO");
    EXPECT_EQ(Run({c.name}), 0);
    EXPECT_EQ(Run({c.name}), 0);
    std::vector<std::string> names = {"SCHEME.DAT", c.backup, c.second, c.name};
    // The place of SCHEME.DAT among the names depends on the case of the others, so the expected
    // list is sorted the same way as Names() sorts its own.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(Read(c.backup), "%LO");
    // The second run converts converted text, which Renegade would show
    // otherwise: the warning that says so comes before this line.
    const std::vector<std::string> output = Output();
    EXPECT_NE(std::find(output.begin(), output.end(),
                        std::string("  ") + c.backup + " is kept; this file's backup is " +
                            c.second),
              output.end());
  }
}

TEST_F(KorvaMciTest, TwoFilesOfOneBaseNameKeepBothBackups) {
  WriteScheme();
  Write("NEWS.ANS", "ansi %LO");
  Write("NEWS.ASC", "ascii %LO");
  // The files are handled in order of their names, so NEWS.ANS takes NEWS.BAK first. NEWS.ASC
  // would want the same name, finds it in use and moves on to NEWS.BK1, with a note that says so.
  EXPECT_EQ(Run({"NEWS.*"}), 0);
  EXPECT_EQ(Read("NEWS.BAK"), "ansi %LO");
  EXPECT_EQ(Read("NEWS.BK1"), "ascii %LO");
  EXPECT_EQ(Read("NEWS.ANS"), "ansi ~UA");
  EXPECT_EQ(Read("NEWS.ASC"), "ascii ~UA");
  EXPECT_EQ(Output(), (std::vector<std::string>{
                          "NEWS.ANS", "NEWS.ASC",
                          "  NEWS.BAK is kept; this file's backup is NEWS.BK1", "*Done*"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEWS.ANS", "NEWS.ASC", "NEWS.BAK", "NEWS.BK1",
                                               "SCHEME.DAT"}));
}

TEST_F(KorvaMciTest, NamesThatDifferOnlyInCaseKeepTheirBackups) {
  WriteScheme();
  Write("NEWS.ANS", "1 %LO");
  Write("NEWS.ASC", "2 %LO");
  Write("news.asc", "3 %LO");
  EXPECT_EQ(Run({"NEWS.*"}), 0);
  EXPECT_EQ(Read("NEWS.BAK"), "1 %LO");
  EXPECT_EQ(Read("NEWS.BK1"), "2 %LO");
  // Backup names are compared without regard to case: NEWS.BAK and NEWS.BK1 count as taken for
  // news.asc, although news.bak and news.bk1 would be different files on this host. The small
  // letters come from the file's own extension.
  EXPECT_EQ(Read("news.bk2"), "3 %LO");
  EXPECT_EQ(Read("news.asc"), "3 ~UA");
}

TEST_F(KorvaMciTest, DirectoryOfTheFileSpecificationHoldsFilesAndBackups) {
  WriteScheme();
  Write("SCREENS/WELCOME.ANS", "%LO");
  Write("SCREENS/GOODBYE.ANS", "^2bye");
  // Makes C: stand for the test's directory, so the DOS path below leads to SCREENS inside it.
  host_.settings.MapDrive('C', dir_);
  EXPECT_EQ(Run({"C:\\SCREENS\\*.ANS"}), 0);
  EXPECT_EQ(Read("SCREENS/WELCOME.ANS"), "~UA");
  EXPECT_EQ(Read("SCREENS/WELCOME.BAK"), "%LO");
  EXPECT_EQ(Read("SCREENS/GOODBYE.ANS"), "`1Fbye");
  EXPECT_EQ(Read("SCREENS/GOODBYE.BAK"), "^2bye");
  EXPECT_EQ(Names(), (std::vector<std::string>{"SCHEME.DAT", "SCREENS"}));
  EXPECT_EQ(Output(), (std::vector<std::string>{"GOODBYE.ANS", "WELCOME.ANS", "*Done*"}));

  // A relative directory, with either separator.
  Write("SCREENS/MORE/MENU.ASC", "%LO");
  // Drive, separators and case are all resolved for DOS habits: this finds SCREENS/MORE/MENU.ASC.
  // The backup goes beside the file, not into the current directory.
  EXPECT_EQ(Run({"screens\\more/*.asc"}), 0);
  EXPECT_EQ(Read("SCREENS/MORE/MENU.ASC"), "~UA");
  EXPECT_EQ(Read("SCREENS/MORE/MENU.BAK"), "%LO");
}

TEST_F(KorvaMciTest, ConvertedFileKeepsItsPermissionsAndNoLeftovers) {
  WriteScheme();
  Write("WELCOME.ANS", "%LO");
  // The new content arrives as a temporary file renamed over the old one, and mkstemp creates such
  // a file for its owner alone. The group's read permission is there afterwards only if it was
  // copied across.
  fs::permissions("WELCOME.ANS",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Run({"WELCOME.ANS"}), 0);
  EXPECT_EQ(fs::status("WELCOME.ANS").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), (std::vector<std::string>{"SCHEME.DAT", "WELCOME.ANS", "WELCOME.BAK"}));
}

TEST_F(KorvaMciTest, ALinkedFileIsConvertedAndTheLinkKept) {
  WriteScheme();
  Write("REAL/TARGET.TXT", "%LO");
  fs::create_symlink("REAL/TARGET.TXT", "LINK.ANS");
  // Renaming onto LINK.ANS itself would replace the link with a plain file, so the path has to be
  // resolved and the new content put at the target. The backup still takes the link's name and
  // directory, and it is a real file.
  EXPECT_EQ(Run({"LINK.ANS"}), 0);
  EXPECT_TRUE(fs::is_symlink("LINK.ANS"));
  EXPECT_EQ(Read("REAL/TARGET.TXT"), "~UA");
  EXPECT_EQ(Read("LINK.BAK"), "%LO");
  EXPECT_FALSE(fs::is_symlink("LINK.BAK"));
}

// ---- Failures ----

TEST_F(KorvaMciTest, ReadOnlyFileStopsTheRunBeforeItIsTouched) {
  WriteScheme();
  Write("A.TXT", "%LO a");
  Write("B.TXT", "%LO b");
  Write("C.TXT", "%LO c");
  Write("B.BAK", "old backup of b");
  ReadOnlyFile read_only("B.TXT");
  if (!read_only.effective()) GTEST_SKIP() << "this process may write to any file";
  try {
    // The three files are taken in the order A, B, C, so the stop at B leaves one file finished,
    // one refused and one never reached. The refusal comes out as an exception, not as an exit
    // code, and "*Done*" is not printed.
    Run({"*.TXT"});
    FAIL() << "the read-only file was opened for writing";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kAccessDenied);
  }
  EXPECT_EQ(Read("A.TXT"), "~UA a");  // converted before the stop
  EXPECT_EQ(Read("A.BAK"), "%LO a");
  EXPECT_EQ(Read("B.TXT"), "%LO b");  // untouched, and its old backup too
  EXPECT_EQ(Read("B.BAK"), "old backup of b");
  EXPECT_EQ(Read("C.TXT"), "%LO c");  // never reached
  EXPECT_FALSE(Exists("C.BAK"));
  EXPECT_EQ(Output(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

TEST_F(KorvaMciTest, ShortSchemeDatStopsTheRun) {
  // One byte less than the 231 the program reads. The scheme is loaded before any file is
  // converted, so A.TXT has no backup either.
  WriteScheme(230);
  Write("A.TXT", "%LO a");
  try {
    Run({"*.TXT"});
    FAIL() << "a short SCHEME.DAT was read";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.code(), kDiskReadError);
  }
  EXPECT_EQ(Read("A.TXT"), "%LO a");
  EXPECT_FALSE(Exists("A.BAK"));
}

// Files may grow no larger than a limit while it lasts (a full disk, as far
// as the writes can tell).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored
    // the write fails with an error instead, which the program can report. It has to be ignored
    // before the limit is in force.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    // Only the soft limit is lowered. The hard one stays, so a process without special rights can
    // raise the soft limit again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(KorvaMciTest, FailedRewriteLeavesTheFileWholeAndItsBackupMade) {
  WriteScheme();
  std::string original;
  for (int i = 0; i < 100; ++i) original += "^1^2%LO ";  // 800 bytes, growing to 1000
  Write("A.TXT", original);
  Write("B.TXT", "%LO b");
  {
    // The limit lies between the two sizes: the 800 bytes of the original fit into a backup, while
    // the 1000 bytes of the converted text do not fit. So the failure can only fall on the new
    // content, after the backup is made.
    FileSizeLimit limit(900);
    try {
      Run({"*.TXT"});
      FAIL() << "the converted file was written past the limit";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), kDiskWriteError);
    }
  }
  EXPECT_EQ(Read("A.TXT"), original);
  EXPECT_EQ(Read("A.BAK"), original);
  EXPECT_EQ(Read("B.TXT"), "%LO b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.BAK", "A.TXT", "B.TXT", "SCHEME.DAT"}));
}

TEST_F(KorvaMciTest, FailedWriteIntoADirectoryLeavesNoFileThereAndTheOneThereWhole) {
  WriteScheme();
  std::string original;
  for (int i = 0; i < 100; ++i) original += "^1^2%LO ";  // 800 bytes, growing to 1000
  Write("RG/A.TXT", original);
  Write("RG/B.TXT", original);
  Write("TG/B.TXT", "the one there");
  // The first file has no namesake in TG, the second has one. Each pass has its own limit, which
  // is lifted again at the end of the pass, before the checks below.
  for (const char* spec : {"RG/A.TXT", "RG/B.TXT"}) {
    FileSizeLimit limit(900);
    try {
      Run({"--into", "TG", spec});
      FAIL() << "the converted file was written past the limit";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), kDiskWriteError);
    }
  }
  EXPECT_EQ(Read("RG/A.TXT"), original);
  EXPECT_EQ(Read("RG/B.TXT"), original);
  EXPECT_EQ(Names("RG"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // No half-written file, no scratch file; the file that was there is whole,
  // under its own name and its backup's.
  EXPECT_EQ(Read("TG/B.TXT"), "the one there");
  EXPECT_EQ(Read("TG/B.BAK"), "the one there");
  EXPECT_EQ(Names("TG"), (std::vector<std::string>{"B.BAK", "B.TXT"}));
}

TEST_F(KorvaMciTest, ADirectoryWhereTheBackupWouldGoIsPassedOver) {
  WriteScheme();
  Write("A.TXT", "%LO a");
  // The directory is in small letters and still blocks A.BAK, since names are compared without
  // regard to case. It is stepped over like a taken backup name and gives no error.
  fs::create_directory("a.bak");
  EXPECT_EQ(Run({"A.TXT"}), 0);
  EXPECT_EQ(Read("A.TXT"), "~UA a");
  EXPECT_EQ(Read("A.BK1"), "%LO a");
  EXPECT_TRUE(fs::is_directory("a.bak"));
}

// Renegade's data files are records: korvamci '*.*' in RENEGADE\DATA must
// not rewrite them (their records would no longer line up).
TEST_F(KorvaMciTest, DataFilesAreLeftAsTheyAreWithANote) {
  WriteScheme();
  // The length is passed because the string holds a NUL: built from a plain C string it would end
  // after "%LO^1". The bytes contain codes on purpose, so a conversion would show.
  const std::string records("%LO^1\x00\x01%BN", 11);
  for (const char* name : {"USERS.DAT", "fbases.dat", "Mbases.Dat"}) Write(name, records);
  Write("WELCOME.ANS", "%LO hi");
  EXPECT_EQ(Run({"*.*"}), 0);
  for (const char* name : {"USERS.DAT", "fbases.dat", "Mbases.Dat"}) {
    EXPECT_EQ(Read(name), records) << name;
  }
  EXPECT_EQ(Read("WELCOME.ANS"), "~UA hi");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Mbases.Dat", "SCHEME.DAT", "USERS.DAT",
                                               "WELCOME.ANS", "WELCOME.BAK", "fbases.dat"}));
  const std::vector<std::string> output = Output();
  EXPECT_EQ(std::count(output.begin(), output.end(),
                       "  a data file of records, not a display file: left as it is"),
            3);
}

TEST_F(KorvaMciTest, WithoutSchemeDatStandardErrorNamesTheDirectory) {
  Write("A.TXT", "%LO a");
  std::vector<const char*> argv = {"korvamci", "A.TXT"};
  std::string complaint;
  EXPECT_EQ(RunKorvaMci(console_, host_, ParseKorvaMciArguments(2, argv.data()), &complaint), 1);
  // The current directory is reported with links resolved, so the expected path is made canonical
  // too; the temporary directory may itself be reached through a link.
  EXPECT_NE(complaint.find("no SCHEME.DAT in " + fs::canonical(dir_).string()), std::string::npos)
      << complaint;
  EXPECT_EQ(Read("A.TXT"), "%LO a");
}

// Another program writes to the file while korvamci converts it: each time
// the new content is about to take its place, a line is appended.
class AppendingVolume final : public ForwardingVolume {
 public:
  AppendingVolume(std::string file, int times)
      : ForwardingVolume(RealVolume()), file_(std::move(file)), times_(times) {}
  // Making the temporary file is the moment between reading the original and replacing it, so a
  // line appended here lands after the program has read the file. The stream closes at the end of
  // its statement, which puts the line on disk before the call goes on. After times_ lines the
  // file stays still.
  int MakeTemporaryFile(std::string& path_template) override {
    if (appended_ < times_) {
      std::ofstream(file_, std::ios::app) << "line " << ++appended_ << "\n";
    }
    return ForwardingVolume::MakeTemporaryFile(path_template);
  }
  int appended() const { return appended_; }

 private:
  std::string file_;
  int times_;
  int appended_ = 0;
};

TEST_F(KorvaMciTest, AFileChangedWhileItIsConvertedIsReadAgainOrLeftAsItIs) {
  struct Case {
    int changes;     // how many times the other program writes
    int code;        // the exit code
    bool converted;  // the file took its converted content
  };
  // One or three changes are outlasted by reading the file again, and the run ends with 0. With
  // 100 the program gives up first, ends with 1 and leaves the file with every appended line and
  // no backup.
  for (const Case c : {Case{1, 0, true}, Case{3, 0, true}, Case{100, 1, false}}) {
    SCOPED_TRACE(c.changes);
    for (const std::string& name : Names()) fs::remove(name);
    WriteScheme();
    Write("NEWS.ANS", "%LO\n");
    AppendingVolume volume(fs::absolute("NEWS.ANS").string(), c.changes);
    // The fixture's host_ works on the default volume, so this test needs a Host of its own, and
    // with it a new console for each case.
    const Host host(HostSettings{}, volume);
    std::vector<const char*> argv = {"korvamci", "NEWS.ANS"};
    ScriptedKeyboard keys;
    Console console(keys, nullptr, PipeDialect::kKorvaMci);
    EXPECT_EQ(RunKorvaMci(console, host, ParseKorvaMciArguments(2, argv.data())), c.code);
    std::string appended;
    for (int n = 1; n <= volume.appended(); ++n) appended += "line " + std::to_string(n) + "\n";
    if (c.converted) {
      // Every line the other program wrote is in the file and its backup.
      EXPECT_EQ(Read("NEWS.ANS"), "~UA\n" + appended);
      EXPECT_EQ(Read("NEWS.BAK"), "%LO\n" + appended);
    } else {
      EXPECT_EQ(Read("NEWS.ANS"), "%LO\n" + appended);  // left as it is, nothing lost
      EXPECT_FALSE(Exists("NEWS.BAK"));
      std::string screen;
      for (int row = 7; row <= Screen::kRows; ++row) screen += console.screen().RowText(row);
      EXPECT_NE(screen.find("  another program kept changing it while it was converted: left as "
                            "it is"),
                std::string::npos);
    }
    // rfind with position 0 can only match at the start, so 0 means the name begins with the
    // prefix of the program's temporary files.
    for (const std::string& name : Names()) EXPECT_NE(name.rfind(".korvamci-", 0), 0u) << name;
  }
}

// Another program writes a line to the file just as its new content takes
// its place: into the name, after korvamci's last look at the file and
// before the rename; or, after the rename, through a descriptor it opened
// before the run and holds.
class LateWritingVolume final : public ForwardingVolume {
 public:
  LateWritingVolume(Volume& base, const std::string& file, bool after_rename)
      : ForwardingVolume(base), file_(file), after_rename_(after_rename) {
    // Opened before the run, so the descriptor belongs to the original file and not to its name.
    // After the rename NEWS.ANS is another file, and what is written here goes into the old one.
    held_ = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  ~LateWritingVolume() override { ::close(held_); }
  // The two moments are on either side of the real rename. Before it, the line goes in through the
  // name, which still leads to the original; after it, only the held descriptor reaches that file.
  int Rename(const std::string& from, const std::string& to) override {
    if (!after_rename_) std::ofstream(file_, std::ios::app) << "late\n";
    const int renamed = ForwardingVolume::Rename(from, to);
    if (after_rename_) {
      EXPECT_EQ(::write(held_, "late\n", 5), 5);
    }
    return renamed;
  }

 private:
  std::string file_;
  bool after_rename_;
  int held_ = -1;
};

TEST_F(KorvaMciTest, LinesWrittenAsTheNewContentTakesItsPlaceAreKeptInTheBackup) {
  struct Case {
    const char* what;
    bool after_rename;
    int link_error;  // EPERM: a file system without second names, the backup a copy
  };
  for (const Case c : {Case{"into the name, before the rename", false, 0},
                       Case{"through a held descriptor, after the rename", true, 0},
                       Case{"into the name, no second names", false, EPERM},
                       Case{"through a held descriptor, no second names", true, EPERM}}) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Names()) fs::remove(name);
    WriteScheme();
    Write("NEWS.ANS", "%LO\n");
    struct stat original;
    ASSERT_EQ(::stat("NEWS.ANS", &original), 0);
    testing::FaultVolume fault;
    fault.link_error = c.link_error;
    // The volumes are stacked: this one adds the late line and passes the call on to the fault
    // volume, which refuses second names when link_error is set.
    LateWritingVolume volume(fault, fs::absolute("NEWS.ANS").string(), c.after_rename);
    const Host host(HostSettings{}, volume);
    std::vector<const char*> argv = {"korvamci", "NEWS.ANS"};
    ScriptedKeyboard keys;
    Console console(keys, nullptr, PipeDialect::kKorvaMci);
    EXPECT_EQ(RunKorvaMci(console, host, ParseKorvaMciArguments(2, argv.data())), 1);
    EXPECT_EQ(Read("NEWS.ANS"), "~UA\n");  // what was read, converted
    EXPECT_EQ(Read("NEWS.BAK"), "%LO\nlate\n");
    struct stat backup;
    ASSERT_EQ(::stat("NEWS.BAK", &backup), 0);
    // With second names the backup is the original file itself, with the same inode, so a late
    // line written to that file shows up in it at once. With EPERM the backup is a copy with its
    // own inode, and the late line has to be carried over to it.
    EXPECT_EQ(backup.st_ino == original.st_ino, c.link_error == 0);
    // Row 7 holds the file's name, so its note stands on row 8.
    std::string note = console.screen().RowText(8);
    note.erase(note.find_last_not_of(' ') + 1);
    EXPECT_EQ(note, "  it kept changing while it was converted; the late lines are in NEWS.BAK");
    EXPECT_EQ(Names(), (std::vector<std::string>{"NEWS.ANS", "NEWS.BAK", "SCHEME.DAT"}));
  }
}

// The replacing's host calls go through the volume, which can fail them:
// each failure stops the run with its DOS error, the file as it was and no
// temporary file left.
TEST_F(KorvaMciTest, TheReplacingsHostCallsFailThroughTheVolume) {
  struct Case {
    const char* what;
    int testing::FaultVolume::*error;
    int errno_value;
    int dos_error;
    bool backed_up;  // the backup was made before the failure
  };
  // The order follows the steps of a replacement: resolve the path, link the backup, make the
  // temporary file, rename. The first two fail before a backup exists, the others after it. EROFS
  // on the link stops the run, unlike EPERM in the test above, which leads to a copy. The rename
  // appears twice because its errno decides the DOS error.
  const Case cases[] = {
      {"realpath", &testing::FaultVolume::realpath_error, EACCES, kAccessDenied, false},
      {"link", &testing::FaultVolume::link_error, EROFS, kAccessDenied, false},
      {"mkstemp", &testing::FaultVolume::temporary_error, ENOSPC, kDiskWriteError, true},
      {"rename", &testing::FaultVolume::rename_error, EXDEV, kDiskReadError, true},
      {"rename", &testing::FaultVolume::rename_error, EACCES, kAccessDenied, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : Names()) fs::remove(name);
    WriteScheme();
    Write("A.TXT", "%LO a");
    testing::FaultVolume volume;
    // Sets the one error field that the case points to; the other host calls of this volume work
    // normally.
    volume.*c.error = c.errno_value;
    const Host host(HostSettings{}, volume);
    std::vector<const char*> argv = {"korvamci", "A.TXT"};
    ScriptedKeyboard keys;
    Console console(keys, nullptr, PipeDialect::kKorvaMci);
    try {
      RunKorvaMci(console, host, ParseKorvaMciArguments(2, argv.data()));
      // FAIL would return from the test here and leave the remaining cases unrun; ADD_FAILURE
      // records the failure and goes on.
      ADD_FAILURE() << "the run went on";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.code(), c.dos_error);
    }
    EXPECT_EQ(Read("A.TXT"), "%LO a");
    const std::vector<std::string> left =
        c.backed_up ? std::vector<std::string>{"A.BAK", "A.TXT", "SCHEME.DAT"}
                    : std::vector<std::string>{"A.TXT", "SCHEME.DAT"};
    EXPECT_EQ(Names(), left);
  }
}

// ---- Beside the board, a dry run, warnings and exit codes ----

// Everything under the test's directory but SCHEME.DAT: path and content.
std::map<std::string, std::string> Tree() {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    // Directories are left out, so an empty TG does not appear in the map. A backup or scratch
    // file left anywhere below does, and makes the comparison with the expected tree fail.
    if (!entry.is_regular_file()) continue;
    const std::string path = fs::relative(entry.path(), ".").string();
    if (path == "SCHEME.DAT") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    tree[path] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return tree;
}

TEST_F(KorvaMciTest, IntoDryRunAndStrictTable) {
  // 10 bytes that become 11: ^1 grows by one as `0E, and %BN keeps its length as ~SA. The dry run
  // case expects these two numbers.
  const std::string welcome = "^1Hi %BN\r\n";
  // Causes three warnings: the bare percent sign at column 8, the unknown %XY at column 14, and
  // one for the screen that looks different from column 8 on. Both percent signs count as
  // translated MCI codes.
  const std::string sale = "Save 50% off %XY\r\n";
  struct Row {
    const char* what;
    std::vector<const char*> args;
    std::map<std::string, std::string> before;  // RG/ is the board, TG/ the target
    int code;
    std::map<std::string, std::string> after;
    std::vector<std::string> lines;  // lines the screen shows
  };
  const std::vector<Row> rows = {
      {"into a directory: the board untouched, no backup needed",
       {"--into", "TG", "RG/*.ANS"},
       {{"RG/W.ANS", welcome}, {"TG/keep.txt", "x"}},
       0,
       {{"RG/W.ANS", welcome}, {"TG/W.ANS", "`0EHi ~SA\r\n"}, {"TG/keep.txt", "x"}},
       {"W.ANS", "  1 MCI code and 1 colour code translated, no warnings",
        "1 file converted, no warnings"}},
      {"into a directory that has the file: it is kept under the backup rule",
       {"--into=TG/", "RG/W.ANS"},
       {{"RG/W.ANS", welcome}, {"TG/W.ANS", "old"}, {"TG/W.BAK", "older"}},
       0,
       {{"RG/W.ANS", welcome},
        {"TG/W.ANS", "`0EHi ~SA\r\n"},
        {"TG/W.BAK", "older"},
        {"TG/W.BK1", "old"}},
       {"  the W.ANS that was in TG/ is kept as W.BK1"}},
      {"warnings end with 0, under --strict with 3",
       {"--strict", "--into", "TG", "RG/S.ANS"},
       {{"RG/S.ANS", sale}},
       kExitWarnings,
       {{"RG/S.ANS", sale}, {"TG/S.ANS", "Save 50~ off ~XY\r\n"}},
       {"  2 MCI codes and 0 colour codes translated, 3 warnings",
        "    looks different: Telegard draws the screen otherwise from row 1, column 8",
        "    line 1, column 8: \"% o\" looks like text; the % becomes ~",
        "    line 1, column 14: %XY is no MCI code; it becomes ~XY",
        "1 file converted, 3 warnings"}},
      {"warnings without --strict",
       {"RG/S.ANS"},
       {{"RG/S.ANS", sale}},
       0,
       {{"RG/S.ANS", "Save 50~ off ~XY\r\n"}, {"RG/S.BAK", sale}},
       {"1 file converted, 3 warnings"}},
      {"--strict and no warnings",
       {"--strict", "RG/W.ANS"},
       {{"RG/W.ANS", welcome}},
       0,
       {{"RG/W.ANS", "`0EHi ~SA\r\n"}, {"RG/W.BAK", welcome}},
       {}},
      {"more than ten warnings: the first ten shown, the rest counted",
       {"RG/X.ANS"},
       {{"RG/X.ANS", "%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n"}},
       0,
       {{"RG/X.ANS", "~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n~XY\n"},
        {"RG/X.BAK", "%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n%XY\n"}},
       {"    looks different: Telegard draws the screen otherwise from row 1, column 1",
        "    line 9, column 1: %XY is no MCI code; it becomes ~XY",
        "    and 3 more warnings in this file", "1 file converted, 13 warnings"}},
      {"a dry run in place writes nothing",
       {"--dry-run", "RG/*.ANS"},
       {{"RG/W.ANS", welcome}, {"RG/W.BAK", "an old backup"}},
       0,
       {{"RG/W.ANS", welcome}, {"RG/W.BAK", "an old backup"}},
       {"  1 MCI code and 1 colour code to translate, no warnings",
        "  its size would go from 10 bytes to 11",
        "  would rewrite it, keeping the original as W.BK1",
        "1 file checked, nothing written, no warnings"}},
      {"a dry run into a directory writes nothing",
       {"--dry-run", "--strict", "--into", "TG", "RG/*.ANS"},
       {{"RG/W.ANS", welcome}, {"RG/S.ANS", sale}, {"TG/W.ANS", "old"}},
       kExitWarnings,
       {{"RG/W.ANS", welcome}, {"RG/S.ANS", sale}, {"TG/W.ANS", "old"}},
       {"  would write TG/S.ANS", "  would write TG/W.ANS, keeping the one there as W.BAK",
        "2 files checked, nothing written, 3 warnings"}},
      {"into the directory of the files themselves: refused",
       {"--into", "RG/.", "RG/*.ANS"},
       {{"RG/W.ANS", welcome}},
       2,
       {{"RG/W.ANS", welcome}},
       {}},
      {"into a directory that is not there: refused",
       {"--into", "NOPE", "RG/*.ANS"},
       {{"RG/W.ANS", welcome}},
       2,
       {{"RG/W.ANS", welcome}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all("RG");
    fs::remove_all("TG");
    // TG has to exist before the run, since --into does not create it; the case with NOPE depends
    // on that.
    fs::create_directories("TG");
    WriteScheme();
    for (const auto& [path, content] : row.before) Write(path, content);
    std::vector<const char*> argv = {"korvamci"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    std::string complaint;
    const int code =
        RunKorvaMci(console_, host_,
                    ParseKorvaMciArguments(static_cast<int>(argv.size()), argv.data()), &complaint);
    EXPECT_EQ(code, row.code) << complaint;
    // The complaint is filled exactly when the run is refused; warnings alone leave it empty.
    EXPECT_EQ(code == 2, !complaint.empty()) << complaint;
    EXPECT_EQ(Tree(), row.after);
    const std::vector<std::string> shown = AllOutput();
    for (const std::string& line : row.lines) {
      EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end()) << "not shown: " << line;
    }
    // The closing line in light grey, whatever colour the warnings left.
    if (auto done = std::find(shown.begin(), shown.end(), "*Done*"); done != shown.end()) {
      // The position in the list is turned back into a screen row by adding the 7 at which
      // AllOutput starts. A refused run prints no "*Done*", hence the condition around this check.
      EXPECT_EQ(Attribute(1, 7 + static_cast<int>(done - shown.begin())), 0x07);
    }
  }
}

TEST_F(KorvaMciTest, IntoReadsARenegadeFileThatIsReadOnly) {
  WriteScheme();
  Write("RG/W.ANS", "%LO");
  fs::create_directories("TG");
  ReadOnlyFile read_only("RG/W.ANS");
  // With --into the source is only read, so the read-only file that stops a conversion in place is
  // no obstacle. The test holds even where the process could write to it, so effective() is not
  // asked.
  EXPECT_EQ(Run({"--into", "TG", "RG/W.ANS"}), 0);
  EXPECT_EQ(Read("TG/W.ANS"), "~UA");
  EXPECT_EQ(Read("RG/W.ANS"), "%LO");
  EXPECT_EQ(Names("RG"), (std::vector<std::string>{"W.ANS"}));
  EXPECT_EQ(Names("TG"), (std::vector<std::string>{"W.ANS"}));  // no hidden file left
  // A file from mkstemp is readable by its owner alone; the converted file must be readable by the
  // others as the source is.
  EXPECT_EQ(fs::status("TG/W.ANS").permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST_F(KorvaMciTest, IntoAnUnwritableDirectoryIsRefusedBeforeAnythingIsWritten) {
  WriteScheme();
  Write("RG/W.ANS", "%LO");
  fs::create_directories("TG");
  // No write permission; for the superuser, whom that does not stop, the
  // immutable flag too.
  fs::permissions("TG", fs::perms::owner_read | fs::perms::owner_exec);
  // The flag is set after the permissions, because an immutable directory refuses a change of
  // them.
  const bool immutable = ::geteuid() == 0 && SetImmutable("TG", true);
  std::string complaint;
  const char* argv[] = {"korvamci", "--into", "TG", "RG/W.ANS"};
  const int code = RunKorvaMci(console_, host_, ParseKorvaMciArguments(4, argv), &complaint);
  // Everything is put back before the first check and before the skip, flag first. Otherwise an
  // early return would leave a directory that TearDown cannot remove.
  if (immutable) SetImmutable("TG", false);
  fs::permissions("TG", fs::perms::owner_all);
  if (::geteuid() == 0 && !immutable) GTEST_SKIP() << "this process may write in any directory";
  EXPECT_EQ(code, 2);
  EXPECT_EQ(complaint, "--into TG: this user cannot write in that directory");
  EXPECT_EQ(Read("RG/W.ANS"), "%LO");
  // Finding out that the directory cannot be written to must leave no trace in it either.
  EXPECT_TRUE(Names("TG").empty());
  const char* missing[] = {"korvamci", "A.ANS", "--into"};
  EXPECT_EQ(ParseKorvaMciArguments(3, missing).error, "--into needs a directory");
}

}  // namespace
}  // namespace korva
