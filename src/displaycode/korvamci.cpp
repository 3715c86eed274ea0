#include "displaycode/korvamci.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>
#include <optional>
#include <string_view>

#include "console/banner.h"
#include "console/pipe.h"
#include "displaycode/display_check.h"
#include "displaycode/display_screen.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "platform/host/dirsearch.h"
#include "platform/host/dospath.h"
#include "platform/host/error.h"
#include "platform/host/file.h"
#include "platform/host/probe.h"
#include "platform/host/text.h"

namespace korva {

namespace {

constexpr std::string_view kSchemeFile = "SCHEME.DAT";

void WriteSyntax(Console& console) {
  WritePipe(console,
            "|07Syntax: KORVAMCI <filespec>\r\n"
            "\r\n"
            "|07IMPORTANT: Your Renegade SCHEME.DAT file must exist in the current directory\r\n"
            "|07for KORVAMCI to properly convert files (it is required for converting\r\n"
            "|07Renegade's ^# style colour codes.  You need to either copy this program to\r\n"
            "|07your RENEGADE\\DATA\\ directory and run it from there, or copy SCHEME.DAT\r\n"
            "|07to the directory you are running it from.\r\n"
            "\r\n");
}

ColourScheme LoadScheme(const Host& host) {
  ColourScheme scheme;
  File file = File::OpenRead(host, kSchemeFile, ColourScheme::kSize);
  file.Read(scheme.data(), 1);
  file.Close();
  return scheme;
}

// The identity of a file on this host (device and inode), to recognise one
// file under any of its names.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const Host& host, std::string_view dos_path) {
  auto host_path = ResolveDosPath(host, dos_path);
  struct stat st;
  if (!host_path || host.volume().Status(*host_path, st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// The extensions of the backups, in the order they are taken: .BAK, then
// .BK1 to .BK9, then .B10 to .B99 (DOS names keep three characters).
constexpr int kBackupNames = 100;
std::string BackupExtension(int n) {
  if (n == 0) return ".BAK";
  return (n < 10 ? ".BK" : ".B") + std::to_string(n);
}

bool IsBackupName(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = UpperCase(name.substr(dot));
  for (int n = 0; n < kBackupNames; ++n) {
    if (extension == BackupExtension(n)) return true;
  }
  return false;
}

// A name written in lower case: the letters of its extension are all lower
// case, or, when the extension has no letter, those of its base name.
bool WrittenInLowerCase(const std::string& name) {
  auto lower_only = [](std::string_view part, bool& any) {
    bool lower = false;
    bool upper = false;
    for (char c : part) {
      lower = lower || (c >= 'a' && c <= 'z');
      upper = upper || (c >= 'A' && c <= 'Z');
    }
    any = lower || upper;
    return lower && !upper;
  };
  bool any = false;
  const bool extension = lower_only(FileExtension(name), any);
  return any ? extension : lower_only(FileBaseName(name), any);
}

// Backup n of a file: its base name with the n-th backup extension, in the
// case the name is written in ("welcome2.ans" gives "welcome2.bak").
std::string BackupName(const std::string& name, int n) {
  const std::string extension = BackupExtension(n);
  return FileBaseName(name) + (WrittenInLowerCase(name) ? LowerCase(extension) : extension);
}

// Where a file's original is kept: the backup's name and, on the host, its
// path and whether a new name can be made in its directory.
struct Backup {
  std::string name;
  std::string host_path;
  bool directory_writable = false;
};

// The backup of a file: the first backup name that no file in `directory`
// has yet; none when all are taken.
std::optional<Backup> FreeBackup(const Host& host, const std::string& directory,
                                 const std::string& name) {
  for (int n = 0; n < kBackupNames; ++n) {
    std::string candidate = BackupName(name, n);
    // Free: no entry of the name in any case, not even a directory.
    const PathProbe probe = ProbePath(host, directory + candidate);
    if (probe.kind == PathProbe::kMissing) {
      return Backup{candidate, probe.host_path, probe.directory_writable};
    }
  }
  return std::nullopt;
}

// What a file was when it was read: its identity, size and modification
// time. Another program that writes to it meanwhile changes one of them.
struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileState&) const = default;
};

FileState StateOf(const struct stat& st) {
  return FileState{st.st_dev, st.st_ino, st.st_size,
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

[[noreturn]] void RaiseHostError(int negated_errno, const std::string& what) {
  const int code = DosErrorFromErrno(-negated_errno);
  RaiseRuntimeError(code, what + ": " + DosErrorText(code));
}

// A descriptor of the file as it was read, held until its new content has
// taken its place: what another program writes into the file meanwhile is
// read through it afterwards.
class HeldFile {
 public:
  HeldFile(Volume& volume, const std::string& host_path) : volume_(volume) {
    fd_ = volume_.Open(host_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) RaiseHostError(fd_, "reading " + host_path);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { volume_.Close(fd_); }

  struct stat Status(const std::string& host_path) const {
    struct stat st;
    if (int failed = volume_.StatusOf(fd_, st); failed != 0) {
      RaiseHostError(failed, "reading " + host_path);
    }
    return st;
  }
  // Its whole content as it is now.
  std::string Content(const std::string& host_path) const {
    std::string content;
    char buffer[65536];
    for (;;) {
      const ssize_t got =
          volume_.ReadAt(fd_, buffer, sizeof buffer, static_cast<std::int64_t>(content.size()));
      if (got == -EINTR) continue;
      if (got < 0) RaiseHostError(static_cast<int>(got), "reading " + host_path);
      if (got == 0) return content;
      content.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  Volume& volume_;
  int fd_ = -1;
};

// How a file's original was kept.
enum class Kept {
  kSecondName,  // the file itself, under the backup's name
  kCopy,        // a copy of what was read
  kChanged,     // not at all: the file is no longer the one read
};

// Keeps the original of the file at `target` (a link's file, not the link)
// as its backup: the file itself under the backup's name, a second name made
// before the new content takes the file's place, so that what another
// program goes on writing into the file it holds open lands in the backup
// too. Where the file system has no second names (or none across the
// directories of a link and its file), the backup is a copy of what was
// read.
Kept KeepOriginal(const Host& host, const std::string& directory, const Backup& backup,
                  const std::string& target, const FileState& read, std::string_view content) {
  Volume& volume = host.volume();
  if (backup.directory_writable) {
    const int linked = volume.Link(target, backup.host_path);
    if (linked == 0) {
      struct stat st;
      if (volume.Status(backup.host_path, st, /*follow_links=*/false) == 0 &&
          st.st_dev == read.device && st.st_ino == read.inode) {
        return Kept::kSecondName;
      }
      // Another program put another file in the place of the one read.
      volume.Remove(backup.host_path);
      return Kept::kChanged;
    }
    if (linked != -EPERM && linked != -EXDEV && linked != -EMLINK && linked != -ENOTSUP &&
        linked != -ENOSYS) {
      RaiseHostError(linked, "keeping " + target + " as " + backup.host_path);
    }
  }
  // The copy is made through the DOS path, which refuses a directory
  // without write permissions as DOS did.
  File copy = File::Create(host, directory + backup.name, 1);
  copy.Write(content.data(), content.size());
  copy.Close();
  return Kept::kCopy;
}

// Gives the file at `target` (a link's file, not the link) its new content
// in one step: the content goes into a new hidden file in the same directory
// (which a directory search never finds), which takes the old file's
// permissions and is renamed over it, but only when the file is still as it
// was read (`read`); false, and nothing changed, when it is not. On any
// failure the old file is as it was and the new one is removed. Every call
// goes through the host's volume.
bool ReplaceContent(const Host& host, const std::string& target, std::string_view content,
                    const FileState& read) {
  Volume& volume = host.volume();
  std::string temporary = target.substr(0, target.find_last_of('/') + 1) + ".korvamci-XXXXXX";
  int fd = volume.MakeTemporaryFile(temporary);
  if (fd < 0) RaiseHostError(fd, "creating a new file beside " + target);
  struct stat st;
  if (volume.Status(target, st) == 0) {
    // The old file's permissions and, where this process may give a file
    // away, its owner.
    if (volume.CopyPermissions(fd, st.st_mode & 07777, st.st_uid, st.st_gid) != 0) {
      // Kept as the process made it.
    }
  }
  volume.Close(fd);
  try {
    File out = File::Create(host, temporary, 1);
    out.WriteAt(0, content.data(), content.size());
    out.Close();
    // Another program may have written to the file since it was read.
    if (volume.Status(target, st) != 0 || !(StateOf(st) == read)) {
      volume.Remove(temporary);
      return false;
    }
    if (int renamed = volume.Rename(temporary, target); renamed != 0) {
      RaiseHostError(renamed, "replacing " + target);
    }
  } catch (...) {
    volume.Remove(temporary);
    throw;
  }
  return true;
}

// A line of the file list, in light grey (names are written as they stand:
// a "|" in a name is no colour code); a note under it, in dark grey.
void ShowName(Console& console, const std::string& name) {
  WritePipe(console, "|07");
  WritePlain(console, name + "\r\n");
}
void ShowNote(Console& console, const std::string& note) {
  WritePipe(console, "|08");
  WritePlain(console, "  " + note + "\r\n");
}

// How often a file that another program changes while it is converted is
// read again before it is left as it is.
constexpr int kReadAttempts = 4;

enum class Converted { kDone, kNoBackupName, kChangedMeanwhile, kChangedLate };

// One file, its name shown: opened, backed up, converted. A file that
// changes between its reading and its replacing is read again (and its
// backup made again), up to kReadAttempts times; then it is left as it is,
// its backup of this run removed. A file that changes after the check, as
// its new content takes its place, has its late changes in the backup,
// which the screen names.
Converted ConvertFile(Console& console, const Host& host, const std::string& directory,
                      const std::string& name, const ColourScheme& scheme, std::string& last_read) {
  Volume& volume = host.volume();
  std::optional<Backup> backup;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    // Opened for writing first: a read-only file stops the run untouched.
    File file = File::Open(host, directory + name, 1, kOpenReadWrite);
    std::string target;  // a link's file, not the link
    if (int failed = volume.RealPath(file.host_path(), target); failed != 0) {
      RaiseHostError(failed, "finding the file " + file.host_path() + " stands for");
    }
    file.Close();
    const HeldFile held(volume, target);
    const FileState read = StateOf(held.Status(target));
    const std::string content = held.Content(target);
    last_read = content;

    const std::string usual_backup = BackupName(name, 0);
    if (!backup) {
      backup = FreeBackup(host, directory, name);
      if (!backup) {
        ShowNote(console, "every backup name from " + usual_backup + " to " +
                              BackupName(name, kBackupNames - 1) + " is taken: left as it is");
        return Converted::kNoBackupName;
      }
      if (backup->name != usual_backup) {
        ShowNote(console, usual_backup + " is kept; this file's backup is " + backup->name);
      }
    }
    // The backup holds what was read (this run's own backup is made again
    // when the file is read again).
    const Kept kept = KeepOriginal(host, directory, *backup, target, read, content);
    if (kept == Kept::kChanged) continue;
    if (!ReplaceContent(host, target, TranslateDisplayBuffer(content, scheme), read)) {
      volume.Remove(backup->host_path);
      continue;
    }
    // What another program wrote as the new content took the file's place,
    // or writes since into the file it holds open, went into the old file:
    // the backup, or (a copy) copied into it now.
    const std::string now = held.Content(target);
    if (now == content && StateOf(held.Status(target)) == read) return Converted::kDone;
    if (kept == Kept::kCopy) {
      File copy = File::Create(host, directory + backup->name, 1);
      copy.Write(now.data(), now.size());
      copy.Close();
    }
    ShowNote(console,
             "it kept changing while it was converted; the late lines are in " + backup->name);
    return Converted::kChangedLate;
  }
  // Each attempt's backup went with it.
  ShowNote(console, "another program kept changing it while it was converted: left as it is");
  return Converted::kChangedMeanwhile;
}

// A data file (USERS.DAT, FBASES.DAT, ...) is records, not a display file:
// rewriting it would shift its records.
bool IsDataFile(std::string_view name) {
  return UpperCase(FileExtension(std::string(name))) == ".DAT";
}

// The directory a name is put in: `directory` with a separator after it ("\"
// for a DOS path, one with a drive letter or a backslash; else "/").
std::string WithSeparator(const std::string& directory) {
  if (directory.empty()) return directory;
  const char last = directory.back();
  if (last == '/' || last == '\\' || (directory.size() == 2 && last == ':')) return directory;
  const bool dos_path = directory.find('\\') != std::string::npos || HasDriveLetter(directory);
  return directory + (dos_path ? "\\" : "/");
}

// The directory of a file specification, as a path of its own ("." for none).
std::string SpecDirectory(const std::string& spec) {
  std::string directory = SplitDosPath(spec).first;
  if (directory.empty()) return ".";
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
      !(directory.size() == 3 && directory[1] == ':')) {
    directory.pop_back();
  }
  return directory;
}

std::string Plural(std::size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string WarningCount(std::size_t n) {
  return n == 0 ? "no warnings" : Plural(n, "warning", "warnings");
}

// The warnings of a file shown under its line: the first few, then their
// number.
constexpr std::size_t kWarningsShown = 10;
void ShowWarnings(Console& console, const DisplayFileCheck& check) {
  for (std::size_t i = 0; i < check.warnings.size() && i < kWarningsShown; ++i) {
    WritePipe(console, "|14");
    WritePlain(console, "    " + check.warnings[i].Text() + "\r\n");
  }
  if (check.warnings.size() > kWarningsShown) {
    const std::size_t more = check.warnings.size() - kWarningsShown;
    ShowNote(console, "  and " + Plural(more, "more warning", "more warnings") + " in this file");
  }
}

// A warning when the converted screen, drawn as Telegard shows it, is not
// the original as Renegade shows it (outside MCI codes).
void AddLooksDifferent(DisplayFileCheck& check, std::string_view content,
                       const ColourScheme& scheme) {
  if (const auto first = ConvertedLooksDifferent(content, scheme)) {
    DisplayWarning warning;
    warning.reason = DisplayWarning::kLooksDifferent;
    warning.line = static_cast<std::size_t>(first->row);
    warning.column = static_cast<std::size_t>(first->column);
    // First: what the sysop will see, before the places that explain it.
    check.warnings.insert(check.warnings.begin(), warning);
  }
}

// The line after a converted file.
void ShowConverted(Console& console, const DisplayFileCheck& check) {
  ShowNote(console, Plural(check.mci_codes, "MCI code", "MCI codes") + " and " +
                        Plural(check.colour_codes, "colour code", "colour codes") +
                        " translated, " + WarningCount(check.warnings.size()));
  ShowWarnings(console, check);
}

// A whole file's content, read only, through its DOS path.
std::string ReadWhole(const Host& host, const std::string& dos_path) {
  File file = File::OpenRead(host, dos_path, 1);
  std::string target;
  if (int failed = host.volume().RealPath(file.host_path(), target); failed != 0) {
    RaiseHostError(failed, "finding the file " + file.host_path() + " stands for");
  }
  file.Close();
  const HeldFile held(host.volume(), target);
  return held.Content(target);
}

// A new file at `dos_path`, which is not there, with `content`: written
// beside it under a hidden name and then given its name in one step, never
// over a file that another program made there meanwhile (false then, and
// nothing changed).
bool WriteNewFile(const Host& host, const std::string& dos_path, std::string_view content) {
  Volume& volume = host.volume();
  const PathProbe probe = ProbePath(host, dos_path);
  if (probe.kind != PathProbe::kMissing) return false;
  std::string temporary = probe.host_directory + "/.korvamci-XXXXXX";
  const int fd = volume.MakeTemporaryFile(temporary);
  if (fd < 0) RaiseHostError(fd, "creating a new file in " + probe.host_directory);
  // A display file others read: readable by all, as a new file usually is.
  volume.ChangeMode(fd, 0644);
  volume.Close(fd);
  try {
    File out = File::Create(host, temporary, 1);
    out.WriteAt(0, content.data(), content.size());
    out.Close();
    const int linked = volume.Link(temporary, probe.host_path);
    if (linked == -EEXIST) {
      volume.Remove(temporary);
      return false;
    }
    if (linked != 0) {
      // No second names on this file system: renamed, after a last look.
      struct stat st;
      if (volume.Status(probe.host_path, st, /*follow_links=*/false) == 0) {
        volume.Remove(temporary);
        return false;
      }
      if (int renamed = volume.Rename(temporary, probe.host_path); renamed != 0) {
        RaiseHostError(renamed, "creating " + probe.host_path);
      }
      return true;
    }
    volume.Remove(temporary);
  } catch (...) {
    volume.Remove(temporary);
    throw;
  }
  return true;
}

// One file converted into the --into directory: read only, its converted
// content written there under its name. A file of that name there already
// is kept under the first free backup name, as in place.
Converted ConvertInto(Console& console, const Host& host, const std::string& into,
                      const std::string& source, const std::string& name,
                      const ColourScheme& scheme, std::string& content) {
  content = ReadWhole(host, source);
  const std::string converted = TranslateDisplayBuffer(content, scheme);
  const std::string target = into + name;
  for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
    const PathProbe probe = ProbePath(host, target);
    if (probe.kind == PathProbe::kMissing) {
      if (WriteNewFile(host, target, converted)) return Converted::kDone;
      continue;
    }
    if (probe.kind != PathProbe::kFile) {
      ShowNote(console, target + " is in the way (not a file): nothing written");
      return Converted::kNoBackupName;
    }
    if (IdentityOf(host, target) == IdentityOf(host, source)) {
      ShowNote(console, target + " is this file itself: nothing written");
      return Converted::kNoBackupName;
    }
    std::string existing_target;
    if (int failed = host.volume().RealPath(probe.host_path, existing_target); failed != 0) {
      RaiseHostError(failed, "finding the file " + probe.host_path + " stands for");
    }
    const HeldFile held(host.volume(), existing_target);
    const FileState read = StateOf(held.Status(existing_target));
    const std::string existing = held.Content(existing_target);
    const std::optional<Backup> backup = FreeBackup(host, into, name);
    if (!backup) {
      ShowNote(console, "every backup name from " + BackupName(name, 0) + " to " +
                            BackupName(name, kBackupNames - 1) + " is taken in " + into +
                            ": nothing written");
      return Converted::kNoBackupName;
    }
    const Kept kept = KeepOriginal(host, into, *backup, existing_target, read, existing);
    if (kept == Kept::kChanged) continue;
    if (!ReplaceContent(host, existing_target, converted, read)) {
      host.volume().Remove(backup->host_path);
      continue;
    }
    ShowNote(console, "the " + name + " that was in " + into + " is kept as " + backup->name);
    return Converted::kDone;
  }
  ShowNote(console, "another program kept changing " + target + ": nothing written");
  return Converted::kChangedMeanwhile;
}

// What converting a file would do, said without writing anything.
DisplayFileCheck DescribeFile(Console& console, const Host& host, const std::string& into,
                              const std::string& directory, const std::string& name,
                              const ColourScheme& scheme) {
  const std::string content = ReadWhole(host, directory + name);
  DisplayFileCheck check = CheckDisplayFile(content);
  AddLooksDifferent(check, content, scheme);
  const std::size_t codes = check.mci_codes + check.colour_codes;
  ShowNote(console, codes == 0 ? "no code to translate, " + WarningCount(check.warnings.size())
                               : Plural(check.mci_codes, "MCI code", "MCI codes") + " and " +
                                     Plural(check.colour_codes, "colour code", "colour codes") +
                                     " to translate, " + WarningCount(check.warnings.size()));
  if (codes != 0 && check.converted_size == content.size()) {
    ShowNote(console, "its size would stay " + Plural(content.size(), "byte", "bytes"));
  } else if (codes != 0) {
    ShowNote(console, "its size would go from " + Plural(content.size(), "byte", "bytes") + " to " +
                          std::to_string(check.converted_size));
  }
  if (into.empty()) {
    const std::optional<Backup> backup = FreeBackup(host, directory, name);
    ShowNote(console, backup ? "would rewrite it, keeping the original as " + backup->name
                             : "would leave it as it is: every backup name is taken");
  } else {
    const std::string target = into + name;
    const PathProbe probe = ProbePath(host, target);
    if (probe.kind == PathProbe::kMissing) {
      ShowNote(console, "would write " + target);
    } else if (probe.kind == PathProbe::kFile) {
      const std::optional<Backup> backup = FreeBackup(host, into, name);
      ShowNote(console, backup
                            ? "would write " + target + ", keeping the one there as " + backup->name
                            : "would write nothing: every backup name is taken in " + into);
    } else {
      ShowNote(console, "would write nothing: " + target + " is in the way (not a file)");
    }
  }
  ShowWarnings(console, check);
  return check;
}

}  // namespace

KorvaMciArguments ParseKorvaMciArguments(int argc, const char* const* argv) {
  KorvaMciArguments arguments;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      if (arg == "-h" || arg == "--help") {
        arguments.help = true;
      } else if (arg == "--dry-run") {
        arguments.dry_run = true;
      } else if (arg == "--strict") {
        arguments.strict = true;
      } else if (arg == "--into" || arg.starts_with("--into=")) {
        std::string dir;
        if (arg == "--into" && i + 1 < argc) {
          dir = argv[++i];
        } else if (arg != "--into") {
          dir = arg.substr(7);
        }
        if (dir.empty() && arguments.error.empty()) {
          arguments.error = "--into needs a directory";
        }
        arguments.into = dir;
      } else if (arg == "--version") {
        arguments.version = true;
      } else if (arguments.error.empty()) {
        arguments.error = "unknown option '" + arg + "'";
      }
    } else if (!arg.empty()) {
      arguments.file_specs.push_back(arg);
    }
  }
  return arguments;
}

const char* KorvaMciUsage() {
  return "Usage: korvamci [--into DIR] [--dry-run] [--strict] FILESPEC...\n"
         "       korvamci --html OUT.html FILESPEC...\n"
         "       korvamci --preview FILESPEC...\n"
         "Turns Renegade's MCI codes (%BN) and caret colour codes (^3) in display files\n"
         "into Telegard's. Without --into each file is rewritten in place and its\n"
         "original kept as NAME.BAK (name.bak for a name in lower case), or NAME.BK1,\n"
         "NAME.BK2 ... when an earlier backup holds that name: no backup is ever\n"
         "replaced. FILESPEC may hold the DOS wildcards * and ? and a directory:\n"
         "korvamci 'C:\\RG\\TEXT\\*.ANS'. Renegade's SCHEME.DAT must be in the current\n"
         "directory. After each file a line gives the codes translated and the\n"
         "warnings: a % code no table row knows, a % before a blank or a digit (50% off),\n"
         "a colour code inside an ANSI escape sequence, an unfinished escape sequence,\n"
         "a NUL byte, a file past 32,767 bytes; each named by line and column; and\n"
         "first, a converted screen that Telegard draws otherwise than Renegade\n"
         "draws the original, named by its first differing row and column.\n"
         "\n"
         "  --into DIR  write each converted file into DIR under its own name and leave\n"
         "              the original as it is; a file already in DIR is kept as its\n"
         "              NAME.BAK (or the next free name)\n"
         "  --dry-run   write nothing; show for each file what would change\n"
         "  --strict    exit 3 when the run gave warnings\n"
         "  --html OUT.html  convert nothing; write one self-contained page that shows\n"
         "              each file as Renegade draws it beside its converted form as\n"
         "              Telegard draws it, cells that differ outlined, MCI codes\n"
         "              underlined; a page that cannot be written is exit 2\n"
         "  --preview   convert nothing; show each file converted, as Telegard draws\n"
         "              it, in the terminal: Tab shows the original, Enter the next\n"
         "              file, Q ends\n"
         "  -h, --help  show this text\n"
         "  --version   show the version\n"
         "\n"
         "Exit codes: 0 done, warnings or not (or the syntax shown, given no FILESPEC);\n"
         "1 no SCHEME.DAT, a FILESPEC matched no file, or a file was left as it is (the\n"
         "screen says why); 2 bad options, or an --into DIR that is missing, cannot be\n"
         "written or holds the files themselves; 3 warnings under --strict; other\n"
         "numbers are DOS error numbers of a failed file operation.\n";
}

std::string IntoDirectoryError(const Host& host, const KorvaMciArguments& arguments) {
  if (arguments.into.empty()) return {};
  const std::string& into = arguments.into;
  const PathProbe self = ProbePath(host, into);
  if (self.kind == PathProbe::kUnmappedDrive) {
    return "--into " + into + ": its drive is not mapped (set KORVA_DRIVE_" +
           std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(into[0])))) +
           ")";
  }
  if (self.kind == PathProbe::kMissing || self.kind == PathProbe::kNoDirectory) {
    return "--into " + into + ": there is no such directory";
  }
  if (self.kind != PathProbe::kDirectory) return "--into " + into + ": not a directory";
  const PathProbe inside = ProbePath(host, WithSeparator(into) + "KORVAMCI.$$$");
  if (!inside.directory_writable) {
    return "--into " + into + ": this user cannot write in that directory";
  }
  const PathIdentity target = IdentifyPath(host, into);
  for (const std::string& spec : arguments.file_specs) {
    if (IdentifyPath(host, SpecDirectory(spec)) == target) {
      return "--into " + into + " is the directory of " + spec +
             " itself: name another directory (or leave --into out to convert in place)";
    }
  }
  return {};
}

int RunKorvaMci(Console& console, const Host& host, const KorvaMciArguments& arguments,
                std::string* complaint) {
  WriteBanner(console,
              "|15 KORVAMCI - Renegade -> Telegard v3.0+ MCI/Colour Code Conversion Utility     ",
              "KORVAMCI - the Renegade to Telegard v3.0 display-code converter of KORVA",
              "Help and support: man korvamci, and the README in share/doc/korva");
  if (arguments.file_specs.empty() || !FileExists(host, kSchemeFile)) {
    WriteSyntax(console);
    if (arguments.file_specs.empty()) return 0;
    // Given files to convert but no colour scheme, the run did nothing.
    if (complaint != nullptr) {
      std::string here;
      if (host.volume().RealPath(".", here) != 0) here = "the current directory";
      *complaint = "there is no SCHEME.DAT in " + here +
                   " (the current directory): run korvamci where Renegade's SCHEME.DAT is, or "
                   "copy it here";
    }
    return 1;
  }
  if (std::string why = IntoDirectoryError(host, arguments); !why.empty()) {
    if (complaint != nullptr) *complaint = why;
    return 2;
  }
  const ColourScheme scheme = LoadScheme(host);
  const auto scheme_identity = IdentityOf(host, kSchemeFile);

  const std::string into = WithSeparator(arguments.into);
  int code = 0;
  std::size_t files = 0;
  std::size_t warnings = 0;
  std::vector<FileIdentity> converted;  // a file that two specifications match is converted once
  for (const std::string& spec : arguments.file_specs) {
    const std::string directory = SplitDosPath(spec).first;
    bool matched = false;
    for (const std::string& name : FindFiles(host, spec)) {
      if (IsBackupName(name)) continue;
      matched = true;
      const auto identity = IdentityOf(host, directory + name);
      if (identity && std::find(converted.begin(), converted.end(), *identity) != converted.end()) {
        continue;
      }
      ShowName(console, name);
      if (scheme_identity && identity == scheme_identity) {
        // The colour scheme this run reads is no display file: it is only read.
        ShowNote(console, "the colour scheme of this run: left as it is");
        continue;
      }
      if (IsDataFile(name)) {
        ShowNote(console, "a data file of records, not a display file: left as it is");
        continue;
      }
      try {
        if (arguments.dry_run) {
          warnings += DescribeFile(console, host, into, directory, name, scheme).warnings.size();
          ++files;
          if (identity) converted.push_back(*identity);
          continue;
        }
        std::string content;
        const Converted done =
            into.empty()
                ? ConvertFile(console, host, directory, name, scheme, content)
                : ConvertInto(console, host, into, directory + name, name, scheme, content);
        if (done == Converted::kDone || done == Converted::kChangedLate) {
          DisplayFileCheck check = CheckDisplayFile(content);
          AddLooksDifferent(check, content, scheme);
          ShowConverted(console, check);
          warnings += check.warnings.size();
          ++files;
        }
        if (done != Converted::kDone) code = 1;
      } catch (const std::bad_alloc&) {
        RaiseRuntimeError(kHeapOverflow, "no memory to hold and convert " + directory + name);
      }
      // In place, the converted content is a new file that took the old one's place.
      if (auto now = IdentityOf(host, directory + name)) converted.push_back(*now);
    }
    if (!matched) {
      WritePipe(console, "|12");
      WritePlain(console, "No file matches " + spec + "\r\n");
      code = 1;
    }
  }

  WritePipe(console, warnings == 0 ? "|07" : "|14");
  WritePlain(console, Plural(files, "file", "files") +
                          (arguments.dry_run ? " checked, nothing written, " : " converted, ") +
                          WarningCount(warnings) + "\r\n");
  if (code == 0 && warnings > 0 && arguments.strict) code = kExitWarnings;
  WritePipe(console, "|07");
  WritePlain(console, "*Done*\r\n\r\n");
  return code;
}

}  // namespace korva
