/*
 * Backs both bounds checks of a record: a throw for offsets checked at run time, a non-constexpr
 * call for constant ones.
 */
#include "records/record.h"

#include <string>
#include <string_view>

namespace korva {

void RaiseFieldOutsideRecord(std::size_t offset, std::size_t width, std::size_t size,
                             std::source_location where) {
  std::string_view file = where.file_name();
  // Keeps what follows the last slash: src/records/layout.h gives layout.h.
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  throw FieldOutsideRecordError("a field of " + std::to_string(width) + " bytes at offset " +
                                std::to_string(offset) + " lies outside a record of " +
                                std::to_string(size) + " bytes (at " + std::string(file) + ":" +
                                std::to_string(where.line()) + ")");
}

// Must never become constexpr: a bad constant offset would then compile.
void FieldOutsideRecord() {}

}  // namespace korva
