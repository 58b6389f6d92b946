#pragma once

#include <optional>
#include <string>

namespace quillet {

// The value of the process environment variable `name`, or nothing when it is unset.
std::optional<std::string> env(const char* name);

}  // namespace quillet
