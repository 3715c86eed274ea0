// The program's environment variables.
#pragma once

#include <string>
#include <string_view>

namespace korva {

// The value of an environment variable; empty when it is unset.
std::string EnvironmentVariable(std::string_view name);

}  // namespace korva
