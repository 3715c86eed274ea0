// The Telegard data store: where the Telegard installation lives, CONFIG.TG,
// and the record files with their buffers.
#pragma once

#include <string>

#include "platform/sharing.h"

namespace korva {

class TelegardStore {
 public:
  TelegardStore(const std::string& telegard_path, const FileSharing& sharing)
      : telegard_path_(telegard_path), sharing_(sharing) {}

 private:
  const std::string& telegard_path_;
  const FileSharing& sharing_;
};

}  // namespace korva
