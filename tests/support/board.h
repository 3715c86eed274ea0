// A temporary board for stage tests: drive C: mapped to a fresh directory
// holding a Renegade installation (C:\RG\) and a Telegard one (C:\TG\), with
// a run's state pointing at both and a console with scripted keys.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "convert/run.h"
#include "platform/host/dospath.h"
#include "platform/terminal/keyboard.h"
#include "records/record.h"

namespace korva::testing {

// A directory that is removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korva-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  TempDir(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // Read-only directories made by a test must not stop the clean-up.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::vector<std::uint8_t> ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteHostFile(const std::string& host_path, const void* data, std::size_t size) {
  std::filesystem::create_directories(std::filesystem::path(host_path).parent_path());
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

#ifdef KORVA_SOURCE_DIR
// Writes the bundled sample board (tools/sampleboard/generate.py) into
// `directory`: false when the generator did not run.
inline bool WriteSampleBoard(const std::string& directory) {
  const std::string command =
      "python3 " KORVA_SOURCE_DIR "/tools/sampleboard/generate.py " + directory + " > /dev/null";
  return std::system(command.c_str()) == 0;
}
#endif

// The answers of a run that asks nothing: it goes ahead with the offered
// defaults, converting C:\RG over C:\TG with every message area in JAM.
inline void AnswerEverything(Run& run) {
  run.answers.proceed = run.answers.take_defaults = true;
  run.answers.renegade_path = "C:\\RG";
  run.answers.telegard_path = "C:\\TG";
  run.answers.all_areas_format = '1';
}

class TestBoard {
 public:
  static constexpr const char* kRenegadeData = "C:\\RG\\DATA\\";
  static constexpr const char* kRenegadeMenus = "C:\\RG\\MENUS\\";
  static constexpr const char* kRenegadeMessages = "C:\\RG\\MSGS\\";
  static constexpr const char* kTelegardData = "C:\\TG\\DATA\\";
  static constexpr const char* kTelegardMenus = "C:\\TG\\MENUS\\";
  static constexpr const char* kTelegardMessages = "C:\\TG\\MSGS\\";
  static constexpr const char* kTelegardFileLists = "C:\\TG\\FILES\\";

  TestBoard() {
    drive_ = dir_.path() + "/C";
    run.host.settings.MapDrive('C', drive_);
    for (const char* d :
         {"RG/DATA", "RG/MENUS", "RG/MSGS", "TG/DATA", "TG/MENUS", "TG/MSGS", "TG/FILES"}) {
      std::filesystem::create_directories(drive_ + "/" + d);
    }
    run.renegade_path = "C:\\RG\\";
    run.telegard_path = "C:\\TG\\";
    auto set = [](auto& record, Field field, const char* text) {
      record.SetTextAt(field.offset, field.capacity(), text);
    };
    set(run.renegade_config, rg::config::kDataDir, kRenegadeData);
    set(run.renegade_config, rg::config::kMenuPath, kRenegadeMenus);
    set(run.renegade_config, rg::config::kMessagePath, kRenegadeMessages);
    TelegardConfig telegard;
    set(telegard, tg::config::kDataDir, kTelegardData);
    set(telegard, tg::config::kMenuPath, kTelegardMenus);
    set(telegard, tg::config::kMessagePath, kTelegardMessages);
    set(telegard, tg::config::kFileListPath, kTelegardFileLists);
    run.telegard.SetTelegardConfig(telegard);
    console.screen().SetWindow(1, 7, 80, 25);  // below the banner, as in a run
  }

  // The host path of a DOS path on the board's drive.
  // The host path of a DOS path of the board; a path the host refuses is a
  // fault of the test itself, said as such rather than read through.
  std::string Host(const std::string& dos_path) const {
    auto host = ResolveDosPath(run.host, dos_path);
    if (!host) throw std::invalid_argument("the test board has no host path for " + dos_path);
    return *host;
  }
  const std::string& root() const { return dir_.path(); }

  void WriteFile(const std::string& dos_path, const std::vector<std::uint8_t>& bytes) const {
    WriteHostFile(Host(dos_path), bytes.data(), bytes.size());
  }
  void WriteFile(const std::string& dos_path, const std::string& bytes) const {
    WriteHostFile(Host(dos_path), bytes.data(), bytes.size());
  }
  std::vector<std::uint8_t> ReadFile(const std::string& dos_path) const {
    return ReadHostFile(Host(dos_path));
  }
  bool Exists(const std::string& dos_path) const { return std::filesystem::exists(Host(dos_path)); }

  template <std::size_t N>
  void WriteRecords(const std::string& dos_path, const std::vector<Record<N>>& records) const {
    std::vector<std::uint8_t> bytes;
    for (const auto& r : records) bytes.insert(bytes.end(), r.data(), r.data() + N);
    WriteFile(dos_path, bytes);
  }
  // The whole records of type R in a file (ReadRecords<N>: as plain Record<N>).
  template <typename R>
  std::vector<R> ReadRecords(const std::string& dos_path) const {
    std::vector<std::uint8_t> bytes = ReadFile(dos_path);
    std::vector<R> records(bytes.size() / R::kSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
      records[i].CopyBytes(0, bytes.data() + i * R::kSize, R::kSize);
    }
    return records;
  }
  template <std::size_t N>
  std::vector<Record<N>> ReadRecords(const std::string& dos_path) const {
    return ReadRecords<Record<N>>(dos_path);
  }

  // A row of the output window as text (trailing blanks dropped), window-relative.
  std::string WindowRow(int row) const {
    const Screen& screen = console.screen();
    std::string text = screen.RowText(screen.window_top() + row - 1);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

 private:
  TempDir dir_;
  std::string drive_;

 public:
  ScriptedKeyboard keys;
  Console console{keys};
  Run run{console};
};

}  // namespace korva::testing
