/*
 * Wraps getenv, so an unset variable and an empty one look the same.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace korva {

std::string EnvironmentVariable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace korva
