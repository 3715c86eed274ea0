// The Renegade file lists: an area's .DIR file, one record of 146 bytes a
// file, and EXTENDED.DAT in the data directory, the further lines of the
// descriptions, one record of 51 bytes a line. Only read. Every field the
// file list stage reads is named here; no other byte is read.
#pragma once

#include <cstdint>
#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::file_entry {
inline constexpr std::size_t kRecordSize = 146;

inline constexpr Field kFileName = TextField(0, 12);      // "NAME.EXT"
// The first line of the description, read by its length byte as far as the
// download count.
inline constexpr Field kDescription = TextFieldToNext(13, 45, 74);
inline constexpr Field kDownloads = WordField(74);        // times downloaded
inline constexpr Field kFilePoints = WordField(76);       // file points the file costs
inline constexpr Field kSizeRemainder = ByteField(78);    // the bytes past the last whole block
inline constexpr Field kBlocks = WordField(79);           // 128-byte blocks
inline constexpr Field kUploader = TextField(83, 36);     // who uploaded it
inline constexpr Field kFileDate = WordField(129);        // days since 1985-01-01
// The file's group of lines in EXTENDED.DAT; negative when it has none.
inline constexpr Field kDescriptionGroup = LongField(131);
inline constexpr Field kFlags = ByteField(135);  // bits 0, 1 and 3 are read
inline constexpr std::uint32_t kBlockSize = 128;

// Every field, in the order of the record.
inline constexpr Field kFields[] = {kFileName,         kDescription, kDownloads, kFilePoints,
                                    kSizeRemainder,    kBlocks,      kUploader,  kFileDate,
                                    kDescriptionGroup, kFlags};
static_assert(FieldsLaidOut(kFields, kRecordSize));
}  // namespace rg::file_entry

class RenegadeFileEntry : public Record<rg::file_entry::kRecordSize> {
 public:
  std::string fileName() const { return FieldText(*this, rg::file_entry::kFileName); }
  std::uint32_t fileSize() const {
    using namespace rg::file_entry;
    return kBlockSize * U16(kBlocks.offset) + U8(kSizeRemainder.offset);
  }
  std::uint16_t fileDate() const { return U16(rg::file_entry::kFileDate.offset); }
  std::int32_t descriptionGroup() const { return I32(rg::file_entry::kDescriptionGroup.offset); }
  std::uint8_t flags() const { return U8(rg::file_entry::kFlags.offset); }
};

namespace rg::extended_line {
inline constexpr std::size_t kRecordSize = 51;
inline constexpr Field kLine = TextField(0, 50);  // one line of a description
static_assert(FieldsLaidOut({kLine}, kRecordSize));
}  // namespace rg::extended_line

using RenegadeDescriptionLine = Record<rg::extended_line::kRecordSize>;

}  // namespace korva
