// File areas: Renegade lists them in FBASES.DAT, Telegard in FAREAS.DAT, each
// in its data directory, one fixed record per area. Renegade area i becomes
// Telegard area i, and each area's file list is converted right after its
// record is written (convert/filelists.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "displaycode/scheme.h"
#include "platform/host/dospath.h"
#include "renegade/config.h"
#include "renegade/file_area.h"
#include "telegard/config.h"
#include "telegard/file_area.h"
#include "telegard/store.h"

namespace korva {

// Telegard keeps 40 characters of an area's directories.
inline constexpr std::size_t kFileAreaDirectoryCapacity = tg::file_area::kAreaDirectory.capacity();
static_assert(kFileAreaDirectoryCapacity == tg::file_area::kFileListDirectory.capacity());

// The whole text of the Telegard area's file list directory, before the cut to
// 40 characters: the area's own directory when it keeps its list there,
// otherwise CONFIG.TG's file list path.
std::string FileListDirectoryText(const RenegadeFileAreaRecord& area,
                                  const TelegardConfig& telegard);

// The area's Renegade file list (its .DIR file), and the base name of its
// Telegard list (.FB and .FBE follow it), as the conversion opens them.
std::string RenegadeFileListName(const RenegadeFileAreaRecord& area,
                                 const std::string& renegade_data);
std::string TelegardFileListBase(const RenegadeFileAreaRecord& area,
                                 const TelegardConfig& telegard);

// The first of the area's file list names that the host refuses (a control
// character in a directory or base name, a ".." above the drive's root):
// the area keeps its record, but its list is not converted.
std::optional<RefusedPath> RefusedFileList(const RenegadeFileAreaRecord& area,
                                           const std::string& renegade_data,
                                           const TelegardConfig& telegard);

// A directory of a Telegard area record whose cut to 40 characters names
// another directory than the whole text does.
struct DirectoryCut {
  std::string what;   // "area directory" or "file list directory"
  std::string from;   // where the whole text comes from, for the fix
  std::string whole;  // the text as it stands in Renegade or CONFIG.TG
  std::string cut;    // the 40 characters Telegard keeps
};
// The area's directories that are cut that way (none on a sound board).
std::vector<DirectoryCut> FileAreaDirectoryCuts(const Host& host,
                                                const RenegadeFileAreaRecord& area,
                                                const TelegardConfig& telegard);

// The Telegard area record for `source`, built from zero bytes: the name through the colour and
// then the MCI translation, the copied texts, the archiver's extension, the flags and the file list
// directory.
FileAreaRecord BuildFileAreaRecord(const RenegadeFileAreaRecord& source,
                                   const RenegadeConfig& renegade, const TelegardConfig& telegard,
                                   const ColourScheme& scheme);

}  // namespace korva
