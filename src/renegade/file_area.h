// FBASES.DAT: the Renegade file area list, one record of 237 bytes an area,
// in the data directory. Only read. Every field the file area stage reads is
// named here; no other byte is read.
#pragma once

#include <cstdint>
#include <string>

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace rg::file_area {
inline constexpr std::size_t kRecordSize = 237;

inline constexpr Field kAreaName = TextField(0, 40);  // with Renegade colour and MCI codes
inline constexpr Field kFileName = TextField(41, 8);  // base name of the area's file lists
// The area's directory, read by its length byte as far as the archiver number.
inline constexpr Field kAreaDirectory = TextFieldToNext(54, 40, 159);
inline constexpr Field kArchiver = ByteField(159);  // archiver n (1 to 8) of RENEGADE.DAT
// Bits 0, 1, 4 and 5 are carried over; bit 2 (kListInAreaDirectory) says
// where the file list lies.
inline constexpr Field kFlags = ByteField(163);
inline constexpr int kListInAreaDirectory = 2;                // bit of kFlags
inline constexpr Field kAccess = TextField(164, 20);          // who may enter the area
inline constexpr Field kUploadAccess = TextField(185, 20);    // who may upload
inline constexpr Field kDownloadAccess = TextField(206, 20);  // who may download

// Every field, in the order of the record.
inline constexpr Field kFields[] = {kAreaName, kFileName, kAreaDirectory, kArchiver,
                                    kFlags,    kAccess,   kUploadAccess,  kDownloadAccess};
static_assert(FieldsLaidOut(kFields, kRecordSize));
}  // namespace rg::file_area

class RenegadeFileAreaRecord : public Record<rg::file_area::kRecordSize> {
 public:
  // The area name, with Renegade colour and MCI codes.
  std::string areaName() const { return FieldText(*this, rg::file_area::kAreaName); }
  // The base name of the area's file list (and of its Telegard list).
  std::string fileName() const { return FieldText(*this, rg::file_area::kFileName); }
  // The area's directory, read by its length byte.
  std::string areaDirectory() const { return Text(rg::file_area::kAreaDirectory.offset); }
  // The archiver of the area: entry n (1 to 8) of Renegade's archiver table.
  std::uint8_t archiver() const { return U8(rg::file_area::kArchiver.offset); }
  std::uint8_t flags() const { return U8(rg::file_area::kFlags.offset); }
  // The area keeps its file list in its own directory rather than in
  // Renegade's data directory.
  bool listInAreaDirectory() const {
    return Bit(rg::file_area::kFlags.offset, rg::file_area::kListInAreaDirectory);
  }
};

}  // namespace korva
