// RENEGADE.DAT: the main configuration record of the Renegade installation,
// one record of 9471 bytes. Only read. The directories are named; the
// settings the configuration stage copies are addressed by their offsets.
#pragma once

#include <cstdint>
#include <string>

#include "platform/record.h"

namespace korva {

class RenegadeConfig : public Record<9471> {
 public:
  // Directories, used exactly as stored: file names are appended directly.
  std::string dataDir() const { return Text(0); }
  std::string menuPath() const { return Text(82); }
  std::string messagePath() const { return Text(164); }
  // The file extension of archiver n (1 to 8) of the archiver table, whose
  // entries are 137 bytes apart; n outside 1 to 8 names none (empty text).
  std::string archiverExtension(int n) const {
    if (n < 1 || n > 8) return {};
    return TextAt(902 + 137 * static_cast<std::size_t>(n)).substr(0, 3);
  }
};

}  // namespace korva
