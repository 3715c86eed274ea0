// The Squish message base writer.
#pragma once

#include "platform/sharing.h"

namespace korva {

class SquishBase {
 public:
  explicit SquishBase(FileSharing& sharing) : sharing_(sharing) {}

 private:
  FileSharing& sharing_;
};

}  // namespace korva
