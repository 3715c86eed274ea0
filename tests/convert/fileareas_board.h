// A board for the file area stage: Renegade's archiver table and colour
// scheme filled in, and makers of the Renegade records the stage reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/fileareas.h"
#include "convert/filelists.h"
#include "support/board.h"
#include "support/fields.h"

namespace korva::testing {

// Renegade archiver numbers count from 1, so number n is found at index n - 1: 2 is ARJ, at index
// 1, and 8 is SQZ, at index 7.
inline const char* const kArchiverExtensions[] = {"ZIP", "ARJ", "LZH", "ARC",
                                                  "PAK", "ZOO", "RAR", "SQZ"};

struct AreaFields {
  std::string name = {};
  std::string file_name = {};
  std::string directory = "C:\\RG\\FILES\\";
  std::uint8_t archiver = 1;
  std::uint8_t flags = 0;
  std::string access = {}, upload_access = {}, download_access = {};
};

inline RenegadeFileAreaRecord MakeArea(const AreaFields& f) {
  namespace ra = rg::file_area;
  RenegadeFileAreaRecord r;
  SetField(r, ra::kAreaName, f.name);
  SetField(r, ra::kFileName, f.file_name);
  // Limited to 40 characters. A test that needs a longer directory overwrites this text afterwards
  // with a SetText of its own.
  r.SetTextAt(ra::kAreaDirectory.offset, 40, f.directory);
  SetField(r, ra::kArchiver, f.archiver);
  SetField(r, ra::kFlags, f.flags);
  SetField(r, ra::kAccess, f.access);
  SetField(r, ra::kUploadAccess, f.upload_access);
  SetField(r, ra::kDownloadAccess, f.download_access);
  return r;
}

struct EntryFields {
  std::string name = {};
  std::string description = {};
  std::uint32_t size = 0;  // stored as 128 x part 2 + part 1 (below 128)
  std::uint16_t date = 0;
  std::int32_t group = -1;
  std::uint8_t flags = 0;
  std::uint16_t downloads = 0, file_points = 0;
  std::string uploader = {};
};

inline RenegadeFileEntry MakeEntry(const EntryFields& f) {
  namespace re = rg::file_entry;
  RenegadeFileEntry r;
  SetField(r, re::kFileName, f.name);
  r.SetTextAt(re::kDescription.offset, 45, f.description);
  SetField(r, re::kDownloads, f.downloads);
  SetField(r, re::kFilePoints, f.file_points);
  // A size of 1000 splits into 7 blocks of 128, which make 896, and a remainder of 104. Both
  // halves need the same divisor, or their sum would not give the size back.
  SetField(r, re::kSizeRemainder, f.size % re::kBlockSize);
  SetField(r, re::kBlocks, f.size / re::kBlockSize);
  SetField(r, re::kUploader, f.uploader);
  SetField(r, re::kFileDate, f.date);
  r.SetI32At(re::kDescriptionGroup.offset, f.group);
  SetField(r, re::kFlags, f.flags);
  return r;
}

inline RenegadeDescriptionLine MakeLine(const std::string& text) {
  RenegadeDescriptionLine r;
  SetField(r, rg::extended_line::kLine, text);
  return r;
}

// The order carries meaning: descriptions refer to lines by position, in groups of four, so a
// blank line has to become a record too.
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
      // Entry n starts n entry sizes past the table's offset, so the loop begins at 1 and leaves
      // entry 0 untouched.
      run.renegade_config.SetTextAt(
          rg::config::kArchiverTable + rg::config::kArchiverEntrySize * static_cast<std::size_t>(n),
          3, kArchiverExtensions[n - 1]);
    }
    // ^0 to ^9: grey, yellow, white on blue, light cyan, white, light green,
    // light red, light blue, light magenta, cyan.
    const std::uint8_t colours[] = {0x07, 0x0E, 0x1F, 0x0B, 0x0F, 0x0A, 0x0C, 0x09, 0x0D, 0x03};
    // Byte i is the colour of code ^i: ^3 gets 0x0B, which the name tests expect back as the hex
    // digits 0B.
    for (int i = 0; i < 10; ++i)
      run.colour_scheme.SetU8At(ColourScheme::kColoursOffset + static_cast<std::size_t>(i),
                                colours[i]);
  }

  // Writes records of any record class back to back.
  template <typename R>
  void WriteAll(const std::string& dos_path, const std::vector<R>& records) const {
    // Nothing is put between the records, so the file's size is the record count times the record
    // size, and an empty vector gives no bytes.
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
