#include "displaycode/preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  const std::string extension = UpperCase(FileExtension(std::string(name)));
  if (extension == ".DAT" || extension == ".BAK") return false;
  if (extension.size() == 4 && extension[1] == 'B') {
    const bool bk = extension[2] == 'K' && extension[3] >= '1' && extension[3] <= '9';
    const bool bnn = extension[2] >= '0' && extension[2] <= '9' && extension[3] >= '0' &&
                     extension[3] <= '9' && extension.substr(2) != "00";
    if (bk || bnn) return false;
  }
  return true;
}

std::string ReadWhole(const Host& host, const std::string& dos_path) {
  File file = File::OpenRead(host, dos_path, 1);
  const std::int64_t size = file.SizeInBytes();
  std::string content(static_cast<std::size_t>(size), '\0');
  if (size > 0) file.Read(content.data(), content.size());
  file.Close();
  return content;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The page written whole: a private file beside it, then renamed into place.
void WritePage(const Host& host, const std::string& path, const std::string& html) {
  Volume& volume = host.volume();
  std::string temporary = DirectoryOf(path) + "/.korvamci-page-XXXXXX";
  const int fd = volume.MakeTemporaryFile(temporary);
  if (fd < 0) RaiseRuntimeError(DosErrorFromErrno(errno), "cannot create a file beside " + path);
  std::size_t written = 0;
  while (written < html.size()) {
    const ssize_t n = volume.WriteAt(fd, html.data() + written, html.size() - written,
                                     static_cast<std::int64_t>(written));
    if (n <= 0) {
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
  volume.ChangeMode(fd, 0666 & ~mask);
  if (volume.Close(fd) != 0 || volume.Rename(temporary, path) != 0) {
    const int error = errno;
    volume.Remove(temporary);
    RaiseRuntimeError(DosErrorFromErrno(error), "cannot write " + path);
  }
}

}  // namespace

PreviewArguments ParsePreviewArguments(int argc, const char* const* argv) {
  PreviewArguments arguments;
  bool options = true;
  auto fail = [&](const std::string& error) {
    if (arguments.error.empty()) arguments.error = error;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--html" || arg.starts_with("--html="))) {
      arguments.wanted = true;
      if (!arguments.html.empty()) fail("--html is given twice");
      if (arg == "--html") {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          fail("--html needs the name of the page to write: --html OUT.html FILESPEC...");
        } else {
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
      fail("option '" + arg + "' does not go with --html or --preview");
    } else if (!arg.empty()) {
      arguments.file_specs.push_back(arg);
    }
  }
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
  if (volume.Access(directory, W_OK | X_OK) != 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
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
  if (!FileExists(host, kSchemeFile)) {
    std::string here;
    if (host.volume().RealPath(".", here) != 0) here = "the current directory";
    *complaint = "there is no SCHEME.DAT in " + here +
                 " (the current directory): run korvamci where Renegade's SCHEME.DAT is, or copy "
                 "it here";
    WritePipe(console, "|12");
    WritePlain(console, "No SCHEME.DAT in the current directory: nothing is shown.\r\n");
    return 1;
  }
  ColourScheme scheme;
  {
    File file = File::OpenRead(host, kSchemeFile, ColourScheme::kSize);
    file.Read(scheme.data(), 1);
    file.Close();
  }

  PreviewPage page("korvamci preview",
                   "Each display file as Renegade shows it, and beside it as Telegard shows it "
                   "once korvamci has converted it. No file was converted to make this page.");
  // The page itself, written by an earlier run, is no display file.
  std::string page_path;
  if (host.volume().RealPath(arguments.html, page_path) != 0) page_path.clear();
  auto is_page = [&](const std::string& dos_path) {
    const auto host_path = ResolveDosPath(host, dos_path);
    std::string real;
    return !page_path.empty() && host_path && host.volume().RealPath(*host_path, real) == 0 &&
           real == page_path;
  };
  int code = 0;
  for (const std::string& spec : arguments.file_specs) {
    const std::string directory = SplitDosPath(spec).first;
    bool matched = false;
    for (const std::string& name : FindFiles(host, spec)) {
      if (!IsDisplayFile(name) || is_page(directory + name)) continue;
      matched = true;
      WritePipe(console, "|07");
      WritePlain(console, name + "\r\n");
      const std::string original = ReadWhole(host, directory + name);
      const DisplayScreen before = DrawDisplayText(original, DisplayBoard::kRenegade, scheme);
      const DisplayScreen after = DrawDisplayText(TranslateDisplayBuffer(original, scheme),
                                                  DisplayBoard::kTelegard, scheme);
      const int different = page.different();
      page.Add(directory + name, before, after);
      if (page.different() != different) {
        const auto first = FirstDifference(before, after);
        WritePipe(console, "|14");
        WritePlain(console, "  looks different: " + name + " first at row " +
                                std::to_string(first->row) + ", column " +
                                std::to_string(first->column) + "\r\n");
      }
    }
    if (!matched) {
      WritePipe(console, "|12");
      WritePlain(console, "No display file matches " + spec + "\r\n");
      code = 1;
    }
  }
  WritePage(host, arguments.html, page.Html());
  WritePipe(console, "|07");
  WritePlain(console, "Wrote " + arguments.html + ": " + std::to_string(page.sections()) +
                          " screens, " + std::to_string(page.different()) +
                          " looking different.\r\n*Done*\r\n\r\n");
  return code;
}

int PreviewMain(const PreviewArguments& arguments) {
  if (!arguments.error.empty()) {
    std::fprintf(stderr, "korvamci: %s\nTry 'korvamci --help'.\n", arguments.error.c_str());
    return 2;
  }
  const Host host(ReadHostSettings());
  if (!arguments.html.empty()) {
    if (const std::string why = PageUnwritable(host, arguments.html); !why.empty()) {
      std::fprintf(stderr, "korvamci: %s\n", why.c_str());
      return 2;
    }
  }
  std::string complaint;
  const int code = RunOnTerminal("korvamci", PipeDialect::kKorvaMci, [&](Console& console) {
    return RunPreviewPage(console, host, arguments, &complaint);
  });
  if (!complaint.empty()) std::fprintf(stderr, "korvamci: %s\n", complaint.c_str());
  return code;
}

}  // namespace korva
