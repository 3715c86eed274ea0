// What the fuzz targets share: a scratch board on drive C: (a Renegade and a
// Telegard installation in a temporary directory made once per process), a
// run's state pointing at it, host file helpers, and a check that stops the
// fuzzer with a message when a property does not hold.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "convert/run.h"
#include "platform/terminal/keyboard.h"

namespace korva::fuzz {

// Stops the run (libFuzzer then keeps the input as a crash) when `ok` is false.
inline void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// The input taken from the front, piece by piece; what is asked for beyond
// its end reads as zero bytes.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Word() {
    std::uint16_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  // Up to `count` bytes.
  std::string Take(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return out;
  }
  std::string Rest() { return Take(size_ - at_); }
  std::size_t left() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

inline std::string MakeScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "korva-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  return pattern;
}

inline void WriteHostFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out), "writing a scratch file");
}

inline std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool HostFileExists(const std::string& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

// Removes every entry of a directory, keeping the directory.
inline void EmptyDirectory(const std::string& path) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Drive C: holding C:\RG\ (data, menus, messages) and C:\TG\ (data, menus,
// messages, file lists), with the run's configurations pointing at them. It
// lives for the whole fuzzing process and is removed at its end.
class ScratchBoard {
 public:
  static constexpr const char* kRenegadeMenus = "C:\\RG\\MENUS\\";
  static constexpr const char* kRenegadeMessages = "C:\\RG\\MSGS\\";
  static constexpr const char* kTelegardMenus = "C:\\TG\\MENUS\\";
  static constexpr const char* kTelegardMessages = "C:\\TG\\MSGS\\";

  ScratchBoard() : root_(MakeScratchDirectory()) {
    drive_ = root_ + "/C";
    run.host.settings.MapDrive('C', drive_);
    for (const char* d : {"RG/DATA", "RG/MENUS", "RG/MSGS", "TG/DATA", "TG/MENUS", "TG/MSGS"}) {
      std::filesystem::create_directories(drive_ + "/" + d);
    }
    run.renegade_path = "C:\\RG\\";
    run.telegard_path = "C:\\TG\\";
    run.renegade_config.SetText(rg::config::kDataDir.offset, rg::config::kDataDir.capacity(),
                                "C:\\RG\\DATA\\");
    run.renegade_config.SetText(rg::config::kMenuPath.offset, rg::config::kMenuPath.capacity(),
                                kRenegadeMenus);
    run.renegade_config.SetText(rg::config::kMessagePath.offset,
                                rg::config::kMessagePath.capacity(), kRenegadeMessages);
    TelegardConfig telegard;
    telegard.SetText(tg::config::kDataDir.offset, tg::config::kDataDir.capacity(),
                     "C:\\TG\\DATA\\");
    telegard.SetText(tg::config::kMenuPath.offset, tg::config::kMenuPath.capacity(),
                     kTelegardMenus);
    telegard.SetText(tg::config::kMessagePath.offset, tg::config::kMessagePath.capacity(),
                     kTelegardMessages);
    run.telegard.SetTelegardConfig(telegard);
    console.screen().SetWindow(1, 7, 80, 25);
  }
  ScratchBoard(const ScratchBoard&) = delete;
  ~ScratchBoard() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // The host directory for a directory of the board ("RG/MSGS").
  std::string Host(std::string_view relative) const { return drive_ + "/" + std::string(relative); }

 private:
  std::string root_;
  std::string drive_;

 public:
  ScriptedKeyboard keys;
  Console console{keys};
  Run run{console};
};

}  // namespace korva::fuzz
