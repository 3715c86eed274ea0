// The Telegard file lists: an area's .FB file, one record of 145 bytes a
// file, and its .FBE file, the extended descriptions as chains of records of
// 257 bytes, five lines each. Every field the file list stage sets is named
// here; every other byte stays zero.
#pragma once

#include <cstdint>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::file_entry {
inline constexpr std::size_t kRecordSize = 145;

inline constexpr Field kFileName = TextField(0, 12);      // "NAME.EXT"
inline constexpr Field kDescription = TextField(13, 45);  // the first line of the description
// The number of the first .FBE record of the file's extended description.
inline constexpr Field kFirstDescriptionRecord = LongField(59);
inline constexpr Field kFileSize = LongField(63);    // in bytes
inline constexpr Field kUploadDate = LongField(67);  // UnixTime
inline constexpr Field kFileDate = LongField(71);    // UnixTime
inline constexpr Field kFlags = ByteField(79);
inline constexpr Field kDownloads = WordField(80);     // times downloaded
inline constexpr Field kFilePoints = WordField(82);    // file points the file costs
inline constexpr Field kUploader = TextField(84, 36);  // who uploaded it

static_assert(FieldsLaidOut({kFileName, kDescription, kFirstDescriptionRecord, kFileSize,
                             kUploadDate, kFileDate, kFlags, kDownloads, kFilePoints, kUploader},
                            kRecordSize));
}  // namespace tg::file_entry

namespace tg::description {
inline constexpr std::size_t kRecordSize = 257;

inline constexpr Field kFileName = TextField(0, 12);  // the file the lines belong to
// Five line slots of 46 bytes, each a counted string of 45.
inline constexpr Field kLines = BytesField(13, 230);
inline constexpr Field kFirstLine = TextField(13, 45);
inline constexpr int kLinesPerRecord = 5;
// The number of the next record of the chain; -1 in the last.
inline constexpr Field kNextRecord = LongField(243);

static_assert(FieldsLaidOut({kFileName, kLines, kNextRecord}, kRecordSize));
static_assert(kFirstLine.size * kLinesPerRecord == kLines.size);
}  // namespace tg::description

class TelegardFileEntry : public Record<tg::file_entry::kRecordSize> {
 public:
  std::int32_t firstDescriptionRecord() const {
    return I32(tg::file_entry::kFirstDescriptionRecord.offset);
  }
};

class TelegardDescriptionRecord : public Record<tg::description::kRecordSize> {
 public:
  std::int32_t nextRecord() const { return I32(tg::description::kNextRecord.offset); }
};
static_assert(sizeof(TelegardDescriptionRecord) == TelegardDescriptionRecord::kSize,
              "a chain is written as one run of records");
static_assert(sizeof(TelegardFileEntry) == TelegardFileEntry::kSize,
              "the read-back reads a list record by record");

}  // namespace korva
