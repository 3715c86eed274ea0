// FAREAS.DAT: the Telegard file area list, one record of 411 bytes an area.
// The file area stage builds each record from zero bytes and sets the fields
// named here; every other byte stays zero.
#pragma once

#include "records/layout.h"
#include "records/record.h"

namespace korva {

namespace tg::file_area {
inline constexpr std::size_t kRecordSize = 411;

inline constexpr Field kAreaName = TextField(0, 40);        // with Telegard colour and MCI codes
inline constexpr Field kFileName = TextField(41, 8);        // base name of the area's file lists
inline constexpr Field kAreaDirectory = TextField(59, 40);  // the area's directory
inline constexpr Field kArchiverExtension = TextField(100, 3);  // the area's archiver
inline constexpr Field kFlags = ByteField(105);                 // bits 0, 1, 3 and 4
inline constexpr Field kSysopAccess = TextField(106, 40);       // "s255xL"
inline constexpr Field kAccess = TextField(147, 40);            // who may enter the area
inline constexpr Field kListAccess = TextField(188, 40);        // "s255xL"
inline constexpr Field kUploadAccess = TextField(229, 40);      // who may upload
inline constexpr Field kDownloadAccess = TextField(270, 40);    // who may download
// The directory of the area's .FB and .FBE lists, the base name following it.
inline constexpr Field kFileListDirectory = TextField(328, 40);

static_assert(FieldsLaidOut({kAreaName, kFileName, kAreaDirectory, kArchiverExtension, kFlags,
                             kSysopAccess, kAccess, kListAccess, kUploadAccess, kDownloadAccess,
                             kFileListDirectory},
                            kRecordSize));
}  // namespace tg::file_area

using FileAreaRecord = Record<tg::file_area::kRecordSize>;

}  // namespace korva
