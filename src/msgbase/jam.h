// The JAM message base writer.
#pragma once

#include "platform/sharing.h"

namespace korva {

class JamBase {
 public:
  explicit JamBase(FileSharing& sharing) : sharing_(sharing) {}

 private:
  FileSharing& sharing_;
};

}  // namespace korva
