// The state of one conversion run, shared by the stages: made by the driver,
// handed to every stage by reference. Each record buffer and writer state
// exists once, here.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "convert/renegade_config.h"
#include "displaycode/scheme.h"
#include "msgbase/jam.h"
#include "msgbase/squish.h"
#include "platform/file.h"
#include "platform/sharing.h"
#include "telegard/store.h"

namespace korva {

struct Run {
  explicit Run(Console& console_in) : console(console_in) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Console& console;
  FileSharing sharing;  // SharePresent and DefaultOpenMode

  // Set-up: the two installations, with trailing backslashes.
  std::string renegade_path;
  std::string telegard_path;
  File renegade_config_file;  // RENEGADE.DAT, open from set-up to the end
  RenegadeConfig renegade_config;
  ColourScheme colour_scheme;
  std::uint8_t extended_lines_per_file = 4;

  TelegardStore telegard{telegard_path, sharing};
  JamBase jam{sharing};
  SquishBase squish{sharing};
};

}  // namespace korva
