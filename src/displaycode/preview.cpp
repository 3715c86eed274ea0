/*
 * Shows display files as Renegade draws them and as Telegard draws their converted text, without
 * writing to those files. The command line is parsed first, then the environment and the target
 * page are checked, and only then is the terminal taken over for one of two runs. Both runs load
 * SCHEME.DAT, expand the file specifications into one list without repeats, and draw each file
 * twice from the same bytes. One run gathers the drawings into an HTML page that replaces its
 * target in a single step; the other pages through them by key press. Exit code 2 means a refusal
 * before the run began, 1 that SCHEME.DAT was absent or a specification matched nothing.
 */
#include "displaycode/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "console/banner.h"
#include "console/pipe.h"
#include "console/program.h"
#include "displaycode/display_screen.h"
#include "displaycode/preview_page.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/environment.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr std::string_view kSchemeFile = "SCHEME.DAT";

// korvamci's own backups (.BAK, .BK1 to .BK9, .B10 to .B99) and Renegade's
// data files (.DAT, records) are no display files.
bool IsDisplayFile(std::string_view name) {
  // The extension is compared in upper case with its dot, so "menu.bak" and "MENU.BAK" are both
  // passed over.
  const std::string extension = UpperCase(FileExtension(std::string(name)));
  if (extension == ".DAT" || extension == ".BAK") return false;
  // Only a dot and three characters can be a numbered backup. ".BK3" and ".B10" are passed over,
  // as are ".B01" to ".B09", while ".BK0", ".B00" and ".BIN" remain display files.
  if (extension.size() == 4 && extension[1] == 'B') {
    const bool bk = extension[2] == 'K' && extension[3] >= '1' && extension[3] <= '9';
    const bool bnn = extension[2] >= '0' && extension[2] <= '9' && extension[3] >= '0' &&
                     extension[3] <= '9' && extension.substr(2) != "00";
    if (bk || bnn) return false;
  }
  return true;
}

// Opened with a record size of 1, so that the count given to Read is in bytes. An empty file gives
// an empty string without a read.
std::string ReadWhole(const Host& host, const std::string& dos_path) {
  File file = File::OpenRead(host, dos_path, 1);
  const std::int64_t size = file.SizeInBytes();
  std::string content(static_cast<std::size_t>(size), '\0');
  if (size > 0) file.Read(content.data(), content.size());
  file.Close();
  return content;
}

// Takes a host path, with "/" between its parts, not a DOS path: "out/page.html" gives "out",
// "/page.html" gives "/", and a bare "page.html" gives ".", so that the result can always be
// looked up as a directory.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The page written whole: a private file beside it, then renamed into place.
void WritePage(const Host& host, const std::string& path, const std::string& html) {
  Volume& volume = host.volume();
  // The temporary file must lie in the page's own directory, since a rename cannot cross file
  // systems. MakeTemporaryFile puts the real name into `temporary`, which the later Rename and
  // Remove depend on.
  std::string temporary = DirectoryOf(path) + "/.korvamci-page-XXXXXX";
  const int fd = volume.MakeTemporaryFile(temporary);
  if (fd < 0) RaiseRuntimeError(DosErrorFromErrno(errno), "cannot create a file beside " + path);
  std::size_t written = 0;
  // A write may take fewer bytes than it was offered, so the loop goes on from `written` until the
  // whole page is out. An empty page would skip the loop and still be put in place.
  while (written < html.size()) {
    const ssize_t n = volume.WriteAt(fd, html.data() + written, html.size() - written,
                                     static_cast<std::int64_t>(written));
    if (n <= 0) {
      // The error is saved before Close and Remove, which may change errno. A write of 0 bytes
      // sets no errno, so it is reported as a full disk instead of being retried without end.
      const int error = n < 0 ? errno : ENOSPC;
      volume.Close(fd);
      volume.Remove(temporary);
      RaiseRuntimeError(DosErrorFromErrno(error), "cannot write " + path);
    }
    written += static_cast<std::size_t>(n);
  }
  // A page is for reading: the mode a new file gets, not the private one.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The process's mask can be read only by setting it, hence the two umask calls, the second
  // putting it back. With a mask of 022 the page gets mode 0644.
  volume.ChangeMode(fd, 0666 & ~mask);
  // Close comes first because it can still report a failed write; the rename is then not tried,
  // and a page from an earlier run stays as it was.
  if (volume.Close(fd) != 0 || volume.Rename(temporary, path) != 0) {
    const int error = errno;
    volume.Remove(temporary);
    RaiseRuntimeError(DosErrorFromErrno(error), "cannot write " + path);
  }
}

// Renegade's colour scheme from the current directory, or nullopt (with
// `complaint` and a line on the screen) when there is none.
std::optional<ColourScheme> SchemeOfThisDirectory(Console& console, const Host& host,
                                                  std::string* complaint) {
  // `complaint` is written through without a check, so callers must pass a real string. It goes to
  // standard error after the run, separately from the line on the screen.
  if (!FileExists(host, kSchemeFile)) {
    std::string here;
    if (host.volume().RealPath(".", here) != 0) here = "the current directory";
    *complaint = "there is no SCHEME.DAT in " + here +
                 " (the current directory): run korvamci where Renegade's SCHEME.DAT is, or copy "
                 "it here";
    WritePipe(console, "|12");
    WritePlain(console, "No SCHEME.DAT in the current directory: nothing is shown.\r\n");
    return std::nullopt;
  }
  ColourScheme scheme;
  // The record size is the whole scheme, so reading one record fills it.
  File file = File::OpenRead(host, kSchemeFile, ColourScheme::kSize);
  file.Read(scheme.data(), 1);
  file.Close();
  return scheme;
}

// The display files that the specifications match, as DOS paths, in their
// order (a file that two match, once); a specification that matches none is
// named on the screen and makes `code` 1. `skip` passes over a file.
template <typename Skip>
std::vector<std::string> MatchedFiles(Console& console, const Host& host,
                                      const std::vector<std::string>& specs, Skip skip, int& code) {
  std::vector<std::string> files;
  for (const std::string& spec : specs) {
    // The directory part is joined directly to each name found, so the paths in the list keep the
    // directory as the specification gave it.
    const std::string directory = SplitDosPath(spec).first;
    bool matched = false;
    for (const std::string& name : FindFiles(host, spec)) {
      if (!IsDisplayFile(name) || skip(directory + name)) continue;
      // Set before the search for repeats: a specification whose files were all listed by an
      // earlier one still counts as matched. One that finds only backups, data files or skipped
      // files does not.
      matched = true;
      if (std::find(files.begin(), files.end(), directory + name) == files.end()) {
        files.push_back(directory + name);
      }
    }
    if (!matched) {
      WritePipe(console, "|12");
      WritePlain(console, "No display file matches " + spec + "\r\n");
      // `code` is only ever raised here, never put back to 0, so one unmatched specification
      // decides the exit code even when later ones match.
      code = 1;
    }
  }
  return files;
}

struct Drawn {
  DisplayScreen before;  // as Renegade shows the file
  DisplayScreen after;   // as Telegard shows it converted
};

// The file is read once and translated in memory, so both drawings come from the same content and
// the file itself stays unconverted.
Drawn DrawFile(const Host& host, const std::string& dos_path, const ColourScheme& scheme) {
  const std::string original = ReadWhole(host, dos_path);
  return {
      DrawDisplayText(original, DisplayBoard::kRenegade, scheme),
      DrawDisplayText(TranslateDisplayBuffer(original, scheme), DisplayBoard::kTelegard, scheme)};
}

std::string DifferenceText(const std::optional<CellPosition>& first) {
  return first ? "looks different: first at row " + std::to_string(first->row) + ", column " +
                     std::to_string(first->column)
               : "looks the same";
}

constexpr char kTab = 9;

// Rows 1 to 24 show the drawn screen from `first_row`; row 25 says what is shown.
void ShowPreview(Console& console, const DisplayScreen& drawn, int first_row,
                 const std::string& status) {
  Screen& screen = console.screen();
  screen.SetWindow(1, 1, Screen::kColumns, Screen::kRows);
  screen.GotoXY(1, 1);
  // Nothing moves the cursor between rows: each full line of cells carries it on to the next. Rows
  // past the end of a short drawing are asked for too, so that they cover what the screen showed
  // before.
  for (int row = first_row; row < first_row + Screen::kRows - 1; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Cell& cell = drawn.At(column, row).cell;
      screen.attribute = cell.attr;
      // The console acts on these; a drawn screen holds none, as they were acted on.
      const bool control = cell.ch == '\r' || cell.ch == '\n' || cell.ch == '\b' || cell.ch == '\a';
      screen.Put(control ? static_cast<std::uint8_t>(' ') : cell.ch);
    }
  }
  screen.attribute = 0x70;  // black on light grey
  // The last cell of the row is left unwritten, as a character there could carry the cursor past
  // the screen and scroll it. Padding with spaces wipes out a longer earlier status.
  std::string line = status.substr(0, Screen::kColumns - 1);
  line.resize(Screen::kColumns - 1, ' ');
  screen.Put(line);
  screen.attribute = 7;
  console.Present(true);
}

}  // namespace

PreviewArguments ParsePreviewArguments(int argc, const char* const* argv) {
  PreviewArguments arguments;
  bool options = true;
  // Only the first error is kept, and parsing goes on after it, so `wanted` is right even when
  // --html or --preview comes after a bad option.
  auto fail = [&](const std::string& error) {
    if (arguments.error.empty()) arguments.error = error;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && (arg == "-h" || arg == "--help" || arg == "--version")) {
      // An empty result has `wanted` false, which sends main on to the ordinary parser, whatever
      // --html or --preview came before.
      return {};  // the usage or the version, as without --html
    }
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--html" || arg.starts_with("--html="))) {
      arguments.wanted = true;
      if (!arguments.html.empty()) fail("--html is given twice");
      if (arg == "--html") {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          fail("--html needs the name of the page to write: --html OUT.html FILESPEC...");
        } else {
          // The next argument is taken as the page's name whatever it looks like, even if it
          // begins with "-", and is stepped over so that it does not become a file specification.
          arguments.html = argv[++i];
        }
      } else {
        arguments.html = arg.substr(7);
        if (arguments.html.empty()) fail("--html needs the name of the page to write");
      }
    } else if (options && arg == "--preview") {
      arguments.wanted = true;
      arguments.terminal = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is too short to get here and is taken as a file specification.
      fail("option '" + arg + "' does not go with --html or --preview");
    } else if (!arg.empty()) {
      arguments.file_specs.push_back(arg);
    }
  }
  // An error may be set at this point, for an option that belongs to the converting run. It does
  // not count, since the caller looks at `wanted` first.
  if (!arguments.wanted) return arguments;
  if (arguments.terminal && !arguments.html.empty()) fail("--html and --preview go one at a time");
  if (arguments.file_specs.empty()) fail("--html and --preview need a FILESPEC of display files");
  return arguments;
}

std::string PageUnwritable(const Host& host, const std::string& path) {
  Volume& volume = host.volume();
  const std::string directory = DirectoryOf(path);
  struct stat st;
  if (volume.Status(directory, st) != 0 || !S_ISDIR(st.st_mode)) {
    return "there is no directory " + directory + " to write " + path + " into";
  }
  // Making the temporary file and renaming it both need write and search permission on the
  // directory.
  if (volume.Access(directory, W_OK | X_OK) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  // A page that does not exist yet is fine. For one that does, the rename would need no permission
  // on the old file, so this check is what keeps a read-only page from being replaced.
  if (volume.Status(path, st) == 0) {
    if (!S_ISREG(st.st_mode)) return "cannot write " + path + ": it is no ordinary file";
    if (volume.Access(path, W_OK) != 0) {
      return "cannot write " + path + ": " + std::strerror(errno);
    }
  }
  return {};
}

int RunPreviewPage(Console& console, const Host& host, const PreviewArguments& arguments,
                   std::string* complaint) {
  WriteBanner(console,
              "|15 KORVAMCI - Renegade -> Telegard v3.0+ MCI/Colour Code Conversion Utility     ",
              "KORVAMCI - display files shown as Renegade and as Telegard draw them",
              "Help and support: README.md in the KORVA folder");
  const auto scheme = SchemeOfThisDirectory(console, host, complaint);
  if (!scheme) return 1;

  // The page itself, written by an earlier run, is no display file.
  std::string page_path;
  // On a first run the page is not there, RealPath fails, and the empty path makes `is_page` false
  // for every file.
  if (host.volume().RealPath(arguments.html, page_path) != 0) page_path.clear();
  auto is_page = [&](const std::string& dos_path) {
    // The page is named by a host path and the files by DOS paths, so both are resolved to real
    // paths before they are compared.
    const auto host_path = ResolveDosPath(host, dos_path);
    std::string real;
    return !page_path.empty() && host_path && host.volume().RealPath(*host_path, real) == 0 &&
           real == page_path;
  };
  int code = 0;
  const std::vector<std::string> files =
      MatchedFiles(console, host, arguments.file_specs, is_page, code);
  PreviewPage page("korvamci preview",
                   "Each display file as Renegade shows it, and beside it as Telegard shows it "
                   "once korvamci has converted it. No file was converted to make this page.");
  for (const std::string& file : files) {
    WritePipe(console, "|07");
    WritePlain(console, file + "\r\n");
    const Drawn drawn = DrawFile(host, file, *scheme);
    if (const auto first = FirstDifference(drawn.before, drawn.after)) {
      WritePipe(console, "|14");
      WritePlain(console, "  " + DifferenceText(first) + "\r\n");
    }
    page.Add(file, drawn.before, drawn.after);
  }
  // Written only after every file has been drawn, so a read error on the way leaves an earlier
  // page alone. With no matching file the page is still written, without screens, and the code is
  // 1.
  WritePage(host, arguments.html, page.Html());
  WritePipe(console, "|07");
  WritePlain(console, "Wrote " + arguments.html + ": " + std::to_string(page.sections()) +
                          " screens, " + std::to_string(page.different()) +
                          " looking different.\r\n*Done*\r\n\r\n");
  return code;
}

int RunPreviewTerminal(Console& console, const Host& host, const PreviewArguments& arguments,
                       std::string* complaint) {
  const auto scheme = SchemeOfThisDirectory(console, host, complaint);
  if (!scheme) return 1;
  int code = 0;
  const std::vector<std::string> files = MatchedFiles(
      console, host, arguments.file_specs, [](const std::string&) { return false; }, code);
  if (files.empty()) return 1;
  // Some specification matched nothing, and the first drawing would cover the line that says so;
  // the key press gives time to read it.
  if (code != 0) {
    WritePipe(console, "|07");
    WritePlain(console, "Press a key to see the files that matched.");
    console.ReadKey();
  }
  std::size_t index = 0;
  bool original = false;
  int first_row = 1;
  Drawn drawn = DrawFile(host, files[0], *scheme);
  for (;;) {
    const DisplayScreen& shown = original ? drawn.before : drawn.after;
    const auto first = FirstDifference(drawn.before, drawn.after);
    // Names the board that Tab switches to, not the one on the screen.
    const std::string keys =
        std::string("Tab:") + (original ? "Telegard" : "Renegade") + " Enter:next Q:quit ";
    std::string status = std::string(original ? " Renegade: " : " Telegard: ") + files[index] +
                         " " + std::to_string(index + 1) + "/" + std::to_string(files.size()) +
                         (first ? ", differs at row " + std::to_string(first->row) + " col " +
                                      std::to_string(first->column)
                                : ", looks the same");
    // The key help keeps its place at the right edge, and the status is cut or padded to fill what
    // is left. The file name comes early in the status, so a cut takes the end of the line first.
    const std::size_t room = Screen::kColumns - 1 - keys.size();
    if (status.size() > room) status.resize(room);
    status.resize(room, ' ');
    status += keys;
    ShowPreview(console, shown, first_row, status);
    // The last start that still fills the 24 drawn rows: a drawing of 50 rows gives 27, showing
    // rows 27 to 50, and one of 24 rows or fewer gives 1. Page Down from row 1 goes to 25, then
    // stops at 27.
    const int last_first_row = std::max(1, shown.rows() - (Screen::kRows - 2));
    char key = console.ReadKey();
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
    if (key == 0) {  // an extended key: its scan code follows
      const auto scan_code = static_cast<std::uint8_t>(console.ReadKey());
      if (scan_code == scan::kUp) first_row = std::max(1, first_row - 1);
      if (scan_code == scan::kDown) first_row = std::min(last_first_row, first_row + 1);
      if (scan_code == scan::kPageUp) first_row = std::max(1, first_row - (Screen::kRows - 1));
      if (scan_code == scan::kPageDown)
        first_row = std::min(last_first_row, first_row + (Screen::kRows - 1));
      if (scan_code == scan::kHome) first_row = 1;
      if (scan_code == scan::kEnd) first_row = last_first_row;
      continue;
    }
    if (key == kTab || key == 'O') {
      // `first_row` is kept, so the same rows of the other drawing come up for comparison.
      original = !original;
    } else if (key == kEnter || key == ' ' || key == 'N' || key == 'P') {
      // "P" on the first file stays where it is, without a redraw of the file. Going on from the
      // last file ends the viewer: with three files, index 2 gives 3, which is past the list.
      const std::size_t next = key == 'P' ? (index == 0 ? index : index - 1) : index + 1;
      if (next >= files.size()) break;
      if (next != index) {
        index = next;
        drawn = DrawFile(host, files[index], *scheme);
        original = false;
        first_row = 1;
      }
    } else if (key == 'Q' || key == kEsc) {
      break;
    }
  }
  // The attribute is set before clearing, so that the screen is not left in the status line's or a
  // drawing's colours.
  console.screen().attribute = 7;
  console.screen().ClearAll();
  return code;
}

int PreviewMain(const PreviewArguments& arguments) {
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "korvamci: %s\nTry 'korvamci --help'.\n", arguments.error.c_str());
    return 2;
  }
  std::string refused;
  const Host host(ReadHostSettings(refused));
  if (!refused.empty()) {
    std::fprintf(stderr, "korvamci: %s\n", refused.c_str());
    return 2;
  }
  // Looked at before the terminal is taken over, so that the reason goes straight to standard
  // error and no file is drawn in vain. The write itself can still fail later, which raises the
  // run-time error.
  if (!arguments.html.empty()) {
    if (const std::string why = PageUnwritable(host, arguments.html); !why.empty()) {
      std::fprintf(stderr, "korvamci: %s\n", why.c_str());
      return 2;
    }
  }
  std::string complaint;
  const int code = RunOnTerminal("korvamci", PipeDialect::kKorvaMci, [&](Console& console) {
    return arguments.terminal ? RunPreviewTerminal(console, host, arguments, &complaint)
                              : RunPreviewPage(console, host, arguments, &complaint);
  });
  // Printed only once RunOnTerminal has returned, so that the line does not mix with the console's
  // screen.
  if (!complaint.empty()) std::fprintf(stderr, "korvamci: %s\n", complaint.c_str());
  return code;
}

}  // namespace korva
