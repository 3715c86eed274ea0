// File lists: one fixed record per file, with its name, size, date and a
// one-line description. Renegade keeps an area's list in a .DIR file and the
// further lines of the descriptions, the extended descriptions, in the shared
// EXTENDED.DAT; Telegard keeps the list in a .FB file and the extended
// descriptions in a .FBE file beside it, as chains of five-line records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/fileareas.h"
#include "convert/run.h"
#include "platform/host/file.h"
#include "records/record.h"
#include "renegade/file_list.h"
#include "telegard/file_list.h"

namespace korva {

// The .FB record for a .DIR record, all but the number of its first .FBE
// record, which stays 0.
TelegardFileEntry BuildFileEntry(const RenegadeFileEntry& source);

// The extended description of a file whose group is `group`: the
// `lines_per_file` records from record lines_per_file x group of EXTENDED.DAT
// (`extended`, holding `extended_records` records). None when the group is
// negative or does not lie wholly inside the file: a corrupt group number
// gives no description, never another file's.
std::optional<std::vector<std::string>> ReadExtendedDescription(File& extended,
                                                                std::int64_t extended_records,
                                                                int lines_per_file,
                                                                std::int32_t group);

// The .FBE chain for a file's extended description, its records numbered from
// `first_record`: lines up to the first empty one (the rest dropped), each cut
// to 45 characters, five to a record. At least one record, even when the first
// line is empty.
std::vector<TelegardDescriptionRecord> BuildDescriptionChain(const std::string& file_name,
                                                             const std::vector<std::string>& lines,
                                                             std::int32_t first_record);

// What the conversion of one file list shows and says: the file it has come
// to, its line for the report, and its warnings (what of the list was not
// converted as it stood).
class FileListProgress {
 public:
  virtual ~FileListProgress() = default;
  // File `number` (from 1) of `count`, named `name`.
  virtual void ShowFile(std::int64_t number, std::int64_t count, const std::string& name) = 0;
  virtual void Say(std::string line) = 0;
  virtual void Warn(std::string line) = 0;
};

// What a file list is converted from: the Renegade data directory, the lines
// of an extended description, and EXTENDED.DAT, open for reading.
struct FileListSources {
  std::string renegade_data;
  int lines_per_file;
  File& extended;
};

// Converts the file list of one area: `area` is its FBASES.DAT record,
// `telegard_area` its Telegard record (already written).
void ConvertFileList(const Host& host, const FileListSources& sources,
                     const RenegadeFileAreaRecord& area, const FileAreaRecord& telegard_area,
                     FileListProgress& progress);
// The same on the run's screen and report, with `extended` EXTENDED.DAT.
void ConvertFileList(Run& run, const RenegadeFileAreaRecord& area,
                     const FileAreaRecord& telegard_area, File& extended);

// Shows file `number` of `count` on the file area screen; the count only with
// the first file, or when `with_count`.
void ShowFileOnScreen(Console& console, std::int64_t number, std::int64_t count,
                      const std::string& name, bool with_count = false);

}  // namespace korva
