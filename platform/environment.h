// The process's environment variables, in UTF-8 on every system.
#pragma once

#include <optional>
#include <string>

namespace rolvane::platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> EnvironmentVariable(const char* name);

}  // namespace rolvane::platform
