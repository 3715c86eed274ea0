#include "displaycode/korvamci.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>
#include <set>
#include <string_view>

#include "console/banner.h"
#include "console/pipe.h"
#include "displaycode/scheme.h"
#include "displaycode/translate.h"
#include "platform/dirsearch.h"
#include "platform/dospath.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/text.h"

namespace korva {

namespace {

// The run-time library's "heap overflow": no memory for a file's content.
constexpr int kHeapOverflow = 203;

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

ColourScheme LoadScheme() {
  ColourScheme scheme;
  File file = File::OpenRead(kSchemeFile, ColourScheme::kSize);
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

std::optional<FileIdentity> IdentityOf(std::string_view dos_path) {
  auto host = ResolveDosPath(dos_path);
  struct stat st;
  if (!host || ::stat(host->c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool IsBackupName(std::string_view name) {
  return name.size() >= 4 && UpperCase(name.substr(name.size() - 4)) == ".BAK";
}

// The backup name of a file: its base name with ".BAK"; when an earlier file
// of this run took that name already, the whole name with ".BAK" (and, for
// names that differ only in case, a number before it).
std::string BackupName(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = FileBaseName(name) + ".BAK";
  for (int n = 1; !taken.insert(UpperCase(candidate)).second; ++n) {
    candidate = n == 1 ? name + ".BAK" : name + "." + std::to_string(n) + ".BAK";
  }
  return candidate;
}

// Gives the file at `host_path` its new content in one step: the content goes
// into a new hidden file in the same directory (which a directory search never
// finds), which takes the old file's permissions and is renamed over it. On any
// failure the old file is as it was and the new one is removed.
void ReplaceContent(const std::string& host_path, std::string_view content) {
  std::string target = host_path;
  if (char* real = ::realpath(host_path.c_str(), nullptr)) {  // a link's file, not the link
    target = real;
    std::free(real);
  }
  std::string temporary = target.substr(0, target.find_last_of('/') + 1) + ".korvamci-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    int code = DosErrorFromErrno(errno);
    RaiseRuntimeError(code, "creating a new file beside " + target + ": " + DosErrorText(code));
  }
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    // The old file's permissions and, where this process may give a file
    // away, its owner.
    if (::fchmod(fd, st.st_mode & 07777) != 0 || ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Kept as the process made it.
    }
  }
  ::close(fd);
  try {
    File out = File::Create(temporary, 1);
    out.WriteAt(0, content.data(), content.size());
    out.Close();
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      int code = DosErrorFromErrno(errno);
      RaiseRuntimeError(code, "replacing " + target + ": " + DosErrorText(code));
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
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

// One file, its name shown: opened, backed up, converted.
void ConvertFile(Console& console, const std::string& directory, const std::string& name,
                 const ColourScheme& scheme, std::set<std::string>& backups) {
  File file = File::Open(directory + name, 1, kOpenReadWrite);
  std::string content(static_cast<std::size_t>(file.SizeInBytes()), '\0');
  content.resize(file.ReadSome(content.data(), content.size()));
  file.Close();

  const std::string backup_name = BackupName(name, backups);
  const std::string usual_backup = FileBaseName(name) + ".BAK";
  if (backup_name != usual_backup) {
    ShowNote(console,
             usual_backup + " holds an earlier file's backup; this one's is " + backup_name);
  }
  const std::string backup_path = directory + backup_name;
  if (FileExists(backup_path)) File::Delete(backup_path);
  File backup = File::Create(backup_path, 1);
  backup.Write(content.data(), content.size());
  backup.Close();

  ReplaceContent(file.host_path(), TranslateDisplayBuffer(content, scheme));
}

}  // namespace

KorvaMciArguments ParseKorvaMciArguments(int argc, const char* const* argv) {
  KorvaMciArguments arguments;
  if (argc > 1 && argv[1][0] != '\0') arguments.file_spec = argv[1];
  return arguments;
}

int RunKorvaMci(Console& console, const KorvaMciArguments& arguments) {
  WriteBanner(console,
              "|15 KORVAMCI - Renegade -> Telegard v3.0+ MCI/Colour Code Conversion Utility     ",
              "KORVAMCI - the Renegade to Telegard v3.0 display-code converter of KORVA",
              "Help and support: README.md in the KORVA folder");
  if (!arguments.file_spec || !FileExists(kSchemeFile)) {
    WriteSyntax(console);
    return 0;
  }
  const std::string& spec = *arguments.file_spec;
  const ColourScheme scheme = LoadScheme();
  const auto scheme_identity = IdentityOf(kSchemeFile);

  const std::string directory = SplitDosPath(spec).first;
  std::set<std::string> backups;  // the backup names made in this run, upper case
  for (const std::string& name : FindFiles(spec)) {
    if (IsBackupName(name)) continue;
    ShowName(console, name);
    if (scheme_identity && IdentityOf(directory + name) == scheme_identity) {
      // The colour scheme this run reads is no display file: it is only read.
      ShowNote(console, "the colour scheme of this run: left as it is");
      continue;
    }
    try {
      ConvertFile(console, directory, name, scheme, backups);
    } catch (const std::bad_alloc&) {
      RaiseRuntimeError(kHeapOverflow, "no memory to hold and convert " + directory + name);
    }
  }

  WritePlain(console, "*Done*\r\n\r\n");
  return 0;
}

}  // namespace korva
