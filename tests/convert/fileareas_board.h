// A board for the file area stage: Renegade's archiver table and colour
// scheme filled in, and makers of the Renegade records the stage reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/fileareas.h"
#include "convert/filelists.h"
#include "support/board.h"

namespace korva::testing {

inline const char* const kArchiverExtensions[] = {"ZIP", "ARJ", "LZH", "ARC",
                                                  "PAK", "ZOO", "RAR", "SQZ"};

struct AreaFields {
  std::string name = {};
  std::string file_name = {};
  std::string directory = "C:\\RG\\FILES\\";
  std::uint8_t archiver = 1;
  std::uint8_t flags = 0;
  std::string text164 = {}, text185 = {}, text206 = {};
};

inline RenegadeFileAreaRecord MakeArea(const AreaFields& f) {
  RenegadeFileAreaRecord r;
  r.SetText(0, 40, f.name);
  r.SetText(41, 8, f.file_name);
  r.SetText(54, 40, f.directory);
  r.SetU8(159, f.archiver);
  r.SetU8(163, f.flags);
  r.SetText(164, 20, f.text164);
  r.SetText(185, 20, f.text185);
  r.SetText(206, 20, f.text206);
  return r;
}

struct EntryFields {
  std::string name = {};
  std::string description = {};
  std::uint32_t size = 0;  // stored as 128 x part 2 + part 1 (below 128)
  std::uint16_t date = 0;
  std::int32_t group = -1;
  std::uint8_t flags = 0;
  std::uint16_t word74 = 0, word76 = 0;
  std::string text83 = {};
};

inline RenegadeFileEntry MakeEntry(const EntryFields& f) {
  RenegadeFileEntry r;
  r.SetText(0, 12, f.name);
  r.SetText(13, 45, f.description);
  r.SetU16(74, f.word74);
  r.SetU16(76, f.word76);
  r.SetU8(78, static_cast<std::uint8_t>(f.size % 128));
  r.SetU16(79, static_cast<std::uint16_t>(f.size / 128));
  r.SetText(83, 36, f.text83);
  r.SetU16(129, f.date);
  r.SetI32(131, f.group);
  r.SetU8(135, f.flags);
  return r;
}

inline RenegadeDescriptionLine MakeLine(const std::string& text) {
  RenegadeDescriptionLine r;
  r.SetText(0, 50, text);
  return r;
}

inline std::vector<RenegadeDescriptionLine> MakeLines(const std::vector<std::string>& texts) {
  std::vector<RenegadeDescriptionLine> lines;
  for (const std::string& t : texts) lines.push_back(MakeLine(t));
  return lines;
}

class FileAreaBoard : public TestBoard {
 public:
  static constexpr const char* kFbases = "C:\\RG\\DATA\\FBASES.DAT";
  static constexpr const char* kExtended = "C:\\RG\\DATA\\EXTENDED.DAT";
  static constexpr const char* kFareas = "C:\\TG\\DATA\\FAREAS.DAT";

  FileAreaBoard() {
    for (int n = 1; n <= 8; ++n) {
      run.renegade_config.SetTextAt(902 + 137 * static_cast<std::size_t>(n), 3,
                                    kArchiverExtensions[n - 1]);
    }
    // ^0 to ^9: grey, yellow, white on blue, light cyan, white, light green,
    // light red, light blue, light magenta, cyan.
    const std::uint8_t colours[] = {0x07, 0x0E, 0x1F, 0x0B, 0x0F, 0x0A, 0x0C, 0x09, 0x0D, 0x03};
    for (int i = 0; i < 10; ++i)
      run.colour_scheme.SetU8At(31 + static_cast<std::size_t>(i), colours[i]);
  }

  // Writes records of any record class back to back.
  template <typename R>
  void WriteAll(const std::string& dos_path, const std::vector<R>& records) const {
    std::vector<std::uint8_t> bytes;
    for (const R& r : records) bytes.insert(bytes.end(), r.data(), r.data() + r.size());
    WriteFile(dos_path, bytes);
  }
  void WriteAreas(const std::vector<RenegadeFileAreaRecord>& areas) const {
    WriteAll(kFbases, areas);
  }
  void WriteExtended(const std::vector<std::string>& lines) const {
    WriteAll(kExtended, MakeLines(lines));
  }
};

}  // namespace korva::testing
