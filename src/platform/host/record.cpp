/*
 * Stops fields that do not fit their record, by a run-time error or a failed build.
 */
#include "platform/host/record.h"

#include "platform/host/error.h"

namespace korva {

void RaiseFieldOutsideRecord(std::size_t offset, std::size_t width, std::size_t size,
                             std::source_location where) {
  RaiseRuntimeError(kRangeCheckError,
                    "a field of " + std::to_string(width) + " bytes at offset " +
                        std::to_string(offset) + " lies outside a record of " +
                        std::to_string(size) + " bytes",
                    where);
}

// Empty because it is never meant to run: not being constexpr is enough.
void FieldOutsideRecord() {}

}  // namespace korva
