// CONFIG.TG: the main configuration record of the Telegard v3.0 installation,
// one record of 7076 bytes. It is loaded whole, changed field by field and
// saved whole, so every byte the converter does not set keeps the value that
// Telegard's own set-up gave it.
#pragma once

#include <string>

#include "platform/record.h"

namespace korva {

class TelegardConfig : public Record<7076> {
 public:
  // Directories, only read, used exactly as stored: a file name is appended
  // directly, with no separator added.
  std::string dataDir() const { return Text(2); }
  std::string menuPath() const { return Text(242); }
  std::string messagePath() const { return Text(402); }
  std::string fileListPath() const { return Text(804); }
};

}  // namespace korva
