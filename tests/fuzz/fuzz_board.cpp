// A whole board on a host, bent by the fuzzer: the sample board (written
// once by the sample board generator) with its record bytes, its CONFIG.TG
// and RENEGADE.DAT paths, its areas' base names and directories changed,
// files and directories replaced by links (to each other, to /dev/zero, to
// nowhere, to a directory outside the board), FIFOs, directories or sparse
// files, case twins, hard links between the installations and odd
// permissions. Then --check, and then the dry run, both unattended.
//
// What must hold: nothing is written outside the dry run's scratch
// directory (every writing call that reaches the host's volume is watched,
// and the board, the directory outside it and the current directory are
// compared with how they were); nothing aborts (a hang is libFuzzer's
// timeout); and --check says the run can go ahead exactly when the run then
// ends with exit code 0.
//
// Input: up to 12 changes one after another, each an operation byte and
// its arguments (see Change below); what is missing reads as zero bytes.
// With FUZZ_BOARD_TRACE=1 in the environment, each write outside the
// scratch directory prints its stack, to find who made it.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/check.h"
#include "driver/conversion.h"
#include "fuzz_support.h"
#include "platform/host/error.h"
#include "platform/host/volume.h"
#include "platform/terminal/keyboard.h"
#include "renegade/config.h"
#include "renegade/file_area.h"
#include "renegade/message_area.h"
#include "telegard/config.h"

namespace {

namespace fs = std::filesystem;
using korva::fuzz::Check;

// The board's files and directories the changes pick from, relative to
// drive C:; the last few are files the run makes new.
constexpr const char* kFiles[] = {
    "RG/RENEGADE.DAT",     "RG/DATA/USERS.DAT",   "RG/DATA/MBASES.DAT",
    "RG/DATA/FBASES.DAT",  "RG/DATA/HISTORY.DAT", "RG/DATA/EXTENDED.DAT",
    "RG/DATA/SCHEME.DAT",  "RG/DATA/NEWUP.DIR",   "RG/FILES/UTILS/UTILS.DIR",
    "RG/MSGS/GENERAL.HDR", "RG/MSGS/GENERAL.DAT", "RG/MENUS/MAIN.MNU",
    "TG/CONFIG.TG",        "TG/DATA/MAREAS.DAT",  "TG/DATA/HISTORY.DAT",
    "TG/DATA/SYSTEM.DAT",  "TG/MENUS/MAIN.MNU",   "TG/DATA/USERS.DAT",
    "TG/DATA/FAREAS.DAT",  "TG/MSGS/MA001.JHR",   "TG/MENUS/MSGS.MNU",
    "TG/FILES/UTILS.FB"};
constexpr const char* kDirectories[] = {"RG/DATA", "RG/MSGS", "RG/MENUS", "RG/FILES/UTILS",
                                        "TG/DATA", "TG/MSGS", "TG/MENUS", "TG/FILES",
                                        "TG",      "RG"};
// Paths for the configurations' directories and the areas' names.
constexpr const char* kPaths[] = {
    "C:\\RG\\DATA\\",
    "C:\\TG\\DATA\\",
    "C:\\TG\\MSGS\\",
    "C:\\TG\\MENUS\\",
    "C:\\TG\\FILES\\",
    "C:\\..\\TG\\MSGS\\",
    "C:\\..\\TG\\FILES\\",
    ".\\MA001",
    "MA001",
    "C:\\TG\\MSGS\\\x01\\",
    "D:\\TG\\",
    "C:\\RG\\MSGS\\",
    "c:\\tg\\data\\",
    "C:\\TG\\NEW\\",
    "C:\\TG\\DATA\\..\\..\\RG\\DATA\\",
    "C:\\",
    "",
    "C:\\OUT\\",
    "\\TG\\DATA\\",
    "C:TG\\",
    "C:\\RG\\MENUS\\",
    "C:\\RG\\FILES\\UTILS\\",
    "GENERAL",
    "..\\OUT\\",
    "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\tmp\\x\\UTILS\\",
    "C:\\TG\\MSGS\\A.B\\",
    "C:\\TG\\MSGS\\GENERAL",
    "NUL",
    "CON\\",
    "C:\\TG\\MSGS\\\\\\",
    "C:\\TG\\DATA\\USERS.DAT\\"};

// The host's volume, watched: every call that writes is allowed inside
// `allowed` (the scratch directory) only; the others are noted.
class WatchedVolume : public korva::ForwardingVolume {
 public:
  WatchedVolume(korva::Volume& base, std::string allowed)
      : ForwardingVolume(base), allowed_(std::move(allowed)) {}

  // A file opened for writing is noted by its descriptor: opening it
  // changes nothing (the run opens CONFIG.TG read-write, as DOS programs
  // do, before its staging begins); writing to it, cutting it or
  // changing its permissions does. Truncating or making a file is a write.
  int Open(const std::string& path, int flags, mode_t mode) override {
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if ((flags & O_TRUNC) != 0 || ((flags & O_CREAT) != 0 && !there)) Writes(path, "make");
    const int fd = ForwardingVolume::Open(path, flags, mode);
    if (fd >= 0 && (flags & (O_WRONLY | O_RDWR)) != 0) {
      std::lock_guard<std::mutex> guard(mutex_);
      open_to_write_[fd] = path;
    }
    return fd;
  }
  ssize_t WriteAt(int fd, const void* buffer, std::size_t bytes, std::int64_t offset) override {
    WritesTo(fd, "write");
    return ForwardingVolume::WriteAt(fd, buffer, bytes, offset);
  }
  int Truncate(int fd, std::int64_t bytes) override {
    WritesTo(fd, "cut");
    return ForwardingVolume::Truncate(fd, bytes);
  }
  int ChangeOwner(int fd, uid_t owner, gid_t group) override {
    WritesTo(fd, "change the owner of");
    return ForwardingVolume::ChangeOwner(fd, owner, group);
  }
  int ChangeMode(int fd, mode_t mode) override {
    WritesTo(fd, "change the mode of");
    return ForwardingVolume::ChangeMode(fd, mode);
  }
  int CopyPermissions(int fd, mode_t mode, uid_t owner, gid_t group) override {
    WritesTo(fd, "change the permissions of");
    return ForwardingVolume::CopyPermissions(fd, mode, owner, group);
  }
  int Close(int fd) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      open_to_write_.erase(fd);
    }
    return ForwardingVolume::Close(fd);
  }
  int Remove(const std::string& path) override {
    Writes(path, "remove");
    return ForwardingVolume::Remove(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    Writes(from, "rename from");
    Writes(to, "rename to");
    return ForwardingVolume::Rename(from, to);
  }
  int MakeDirectory(const std::string& path) override {
    Writes(path, "make a directory");
    return ForwardingVolume::MakeDirectory(path);
  }
  int Link(const std::string& from, const std::string& to) override {
    Writes(to, "link");
    return ForwardingVolume::Link(from, to);
  }
  int Exchange(const std::string& a, const std::string& b) override {
    Writes(a, "swap names");
    Writes(b, "swap names");
    return ForwardingVolume::Exchange(a, b);
  }
  int RemoveDirectory(const std::string& path) override {
    Writes(path, "remove a directory");
    return ForwardingVolume::RemoveDirectory(path);
  }
  int MakeTemporaryFile(std::string& path_template) override {
    // Always a new file.
    Writes(path_template, "make a temporary file");
    return ForwardingVolume::MakeTemporaryFile(path_template);
  }
  bool SharedByThreads() const override { return true; }

  std::vector<std::string> outside() {
    std::lock_guard<std::mutex> guard(mutex_);
    return outside_;
  }

 private:
  void WritesTo(int fd, const char* what) {
    std::string path;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      auto open = open_to_write_.find(fd);
      if (open == open_to_write_.end()) return;  // a scratch file, or opened only to read
      path = open->second;
    }
    Writes(path, what);
  }
  void Writes(const std::string& path, const char* what) {
    if (path.starts_with(allowed_)) return;
    std::lock_guard<std::mutex> guard(mutex_);
    outside_.push_back(std::string(what) + " " + path);
    if (std::getenv("FUZZ_BOARD_TRACE")) __sanitizer_print_stack_trace();
  }

  const std::string allowed_;
  std::mutex mutex_;
  std::vector<std::string> outside_;          // guarded by mutex_
  std::map<int, std::string> open_to_write_;  // guarded by mutex_
};

// How a tree looks: every entry's kind, size, mode, time and link text.
std::map<std::string, std::string> Look(const std::string& top) {
  std::map<std::string, std::string> look;
  std::error_code error;
  for (fs::recursive_directory_iterator
           it(top, fs::directory_options::skip_permission_denied, error),
       end;
       !error && it != end; it.increment(error)) {
    struct stat st {};
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                       std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec);
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t n = ::readlink(path.c_str(), target, sizeof target);
      if (n > 0) what += " -> " + std::string(target, static_cast<std::size_t>(n));
    }
    look[path] = what;
  }
  return look;
}

std::set<std::string> Names(const std::string& directory) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void MakeWritable(const std::string& top) {
  std::error_code ignored;
  ::chmod(top.c_str(), 0755);
  for (fs::recursive_directory_iterator it(top, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (!it->is_symlink()) ::chmod(it->path().c_str(), 0755);
  }
}

class Board {
 public:
  Board() : root_(korva::fuzz::MakeScratchDirectory()) {
    template_ = root_ + "/template";
    const std::string command = "python3 '" KORVA_SOURCE_DIR "/tools/sampleboard/generate.py' '" +
                                template_ + "' >/dev/null";
    Check(std::system(command.c_str()) == 0, "the sample board generator writes the board");
    fs::create_directories(Scratch());
    fs::create_directories(Outside());
    korva::fuzz::WriteHostFile(Outside() + "/x", "outside the board\n");
    // The current directory, deep in the root: relative paths that climb
    // stay inside it for a few steps.
    fs::create_directories(Here());
    Check(::chdir(Here().c_str()) == 0, "entering the current directory");
  }
  Board(const Board&) = delete;
  ~Board() {
    MakeWritable(root_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A fresh copy of the sample board.
  void Renew() {
    MakeWritable(Drive());
    std::error_code ignored;
    fs::remove_all(Drive(), ignored);
    korva::fuzz::EmptyDirectory(Scratch());
    korva::fuzz::EmptyDirectory(Outside());
    korva::fuzz::WriteHostFile(Outside() + "/x", "outside the board\n");
    fs::copy(template_ + "/C", Drive(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  std::string Drive() const { return root_ + "/C"; }
  std::string Scratch() const { return root_ + "/tmp"; }
  std::string Outside() const { return root_ + "/outside"; }
  std::string Here() const { return root_ + "/here/a/b"; }
  const std::string& root() const { return root_; }

 private:
  std::string root_;
  std::string template_;
};

Board& TheBoard() {
  static Board board;
  return board;
}

std::string PathValue(korva::fuzz::Input& input) {
  const std::uint8_t pick = input.Byte();
  if (pick < 224) return kPaths[pick % std::size(kPaths)];
  return input.Take(input.Byte() % 48);
}

// A counted string at `field` of record `record` of a record file.
void SetText(const std::string& path, std::size_t record_size, std::size_t record,
             korva::Field field, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const std::size_t records = static_cast<std::size_t>(st.st_size) / record_size;
    if (records > 0) {
      std::string bytes(field.size, '\0');
      const std::size_t length = std::min<std::size_t>(text.size(), field.capacity());
      bytes[0] = static_cast<char>(length);
      bytes.replace(1, length, text.substr(0, length));
      const off_t at = static_cast<off_t>((record % records) * record_size + field.offset);
      (void)!::pwrite(fd, bytes.data(), bytes.size(), at);
    }
  }
  ::close(fd);
}

// One change to the board, from the input.
void Change(korva::fuzz::Input& input, const Board& board) {
  const std::string drive = board.Drive() + "/";
  const std::uint8_t op = input.Byte();
  const std::uint8_t pick = input.Byte();
  const std::string file = drive + kFiles[pick % std::size(kFiles)];
  switch (op % 7) {
    case 0: {  // bytes written into a file
      struct stat st {};
      if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
      const std::size_t at = input.Word() % (static_cast<std::size_t>(st.st_size) + 1);
      const std::string bytes = input.Take(input.Byte() % 16);
      int fd = ::open(file.c_str(), O_WRONLY);
      if (fd >= 0) {
        (void)!::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        ::close(fd);
      }
      return;
    }
    case 1: {  // a directory of CONFIG.TG or RENEGADE.DAT
      using namespace korva;
      const korva::Field fields[] = {tg::config::kDataDir,     tg::config::kMenuPath,
                                     tg::config::kMessagePath, tg::config::kFileListPath,
                                     rg::config::kDataDir,     rg::config::kMenuPath,
                                     rg::config::kMessagePath};
      const std::size_t which = pick % std::size(fields);
      SetText(drive + (which < 4 ? "TG/CONFIG.TG" : "RG/RENEGADE.DAT"), 1, 0, fields[which],
              PathValue(input));
      return;
    }
    case 2: {  // an area's base name, file list name or directory
      using namespace korva;
      const std::uint8_t record = input.Byte();
      const std::string value = PathValue(input);
      switch (pick % 3) {
        case 0:
          SetText(drive + "RG/DATA/MBASES.DAT", rg::message_area::kRecordSize, record,
                  rg::message_area::kBaseFileName, value);
          return;
        case 1:
          SetText(drive + "RG/DATA/FBASES.DAT", rg::file_area::kRecordSize, record,
                  rg::file_area::kFileName, value);
          return;
        default:
          SetText(drive + "RG/DATA/FBASES.DAT", rg::file_area::kRecordSize, record,
                  rg::file_area::kAreaDirectory, value);
          return;
      }
    }
    case 3: {  // a file or directory of another kind
      const std::uint8_t kind = input.Byte();
      std::string target = file;
      if (kind & 0x80) target = drive + kDirectories[pick % std::size(kDirectories)];
      std::error_code ignored;
      const std::string other = drive + kFiles[input.Byte() % std::size(kFiles)];
      switch (kind % 8) {
        case 0:
          fs::remove_all(target, ignored);
          return;
        case 1:
          fs::remove_all(target, ignored);
          (void)!::symlink(other.c_str(), target.c_str());
          return;
        case 2:
          fs::remove_all(target, ignored);
          (void)!::symlink("/dev/zero", target.c_str());
          return;
        case 3:
          fs::remove_all(target, ignored);
          (void)!::symlink("NOWHERE.DAT", target.c_str());
          return;
        case 4:
          fs::remove_all(target, ignored);
          (void)!::mkfifo(target.c_str(), 0644);
          return;
        case 5:
          fs::remove_all(target, ignored);
          fs::create_directories(target, ignored);
          return;
        case 6:  // a sparse file, up to 256 KiB (1,100 file areas in FBASES.DAT)
          if (fs::is_regular_file(target, ignored) || !fs::exists(target, ignored)) {
            (void)!::truncate(target.c_str(), static_cast<off_t>(input.Word()) * 4);
          }
          return;
        default:
          fs::remove_all(target, ignored);
          (void)!::symlink(board.Outside().c_str(), target.c_str());
          return;
      }
    }
    case 4: {  // a case twin: the same file under its name in lower case
      std::string name = fs::path(file).filename().string();
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      std::error_code ignored;
      fs::copy_file(file, fs::path(file).parent_path() / name, ignored);
      return;
    }
    case 5: {  // permissions
      constexpr mode_t kModes[] = {0, 0444, 0555, 0700, 0200, 0111};
      std::string target = file;
      if (pick & 0x80) target = drive + kDirectories[pick % std::size(kDirectories)];
      ::chmod(target.c_str(), kModes[input.Byte() % std::size(kModes)]);
      return;
    }
    default: {  // a Telegard file made a hard link of a Renegade one
      const std::string renegade = drive + kFiles[input.Byte() % 12];
      const std::string telegard = drive + kFiles[12 + pick % (std::size(kFiles) - 12)];
      std::error_code ignored;
      fs::remove_all(telegard, ignored);
      (void)!::link(renegade.c_str(), telegard.c_str());
      return;
    }
  }
}

void Answer(korva::Answers& answers) {
  answers.proceed = true;
  answers.take_defaults = true;
  answers.renegade_path.emplace("C:\\RG");
  answers.telegard_path.emplace("C:\\TG");
  answers.all_areas_format = '1';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korva;
  Board& board = TheBoard();
  board.Renew();
  fuzz::Input input(data, size);
  for (int change = 0; change < 12 && input.left() > 0; ++change) Change(input, board);

  const auto board_before = Look(board.Drive());
  const auto outside_before = Look(board.Outside());
  const auto here_before = Names(board.Here());

  HostSettings settings;
  settings.MapDrive('C', board.Drive());
  settings.temporary_directory = board.Scratch();
  WatchedVolume volume(RealVolume(), board.Scratch() + "/");

  bool go = false;
  {
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, settings, volume);
    Answer(run.answers);
    try {
      go = CheckInstallations(run).problems == 0;
    } catch (const RuntimeError&) {
      go = false;
    }
  }
  Check(volume.outside().empty(), "--check writes nothing");

  int code = -1;
  {
    ScriptedKeyboard no_keys;
    Console console(no_keys);
    Run run(console, settings, volume);
    Answer(run.answers);
    RunSettings run_settings;
    run_settings.dry_run = true;
    try {
      code = RunConversion(run, run_settings);
    } catch (const RuntimeError& error) {
      code = error.code();
    } catch (const InputEnded&) {
      code = -2;  // a question that --yes has no answer for
    }
  }
  const std::vector<std::string> outside = volume.outside();
  for (const std::string& write : outside)
    std::fprintf(stderr, "written outside: %s\n", write.c_str());
  Check(outside.empty(), "the dry run writes only into its scratch directory");
  Check(Look(board.Drive()) == board_before, "the board is as it was");
  Check(Look(board.Outside()) == outside_before, "the directory outside the board is as it was");
  Check(Names(board.Here()) == here_before, "nothing is made in the current directory");
  Check(Names(board.Scratch()).empty(), "the scratch directory goes with the dry run");
  if (go != (code == 0)) {
    std::fprintf(stderr, "--check says %s, the dry run ends with %d\n", go ? "go" : "no-go", code);
  }
  Check(go == (code == 0), "--check says go exactly when the run ends with exit code 0");
  return 0;
}
