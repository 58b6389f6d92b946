#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillet {

// The value of the process environment variable `name`, or nothing when it is unset.
std::optional<std::string> env(const char* name);

// The folder that holds the running executable, or nothing when it cannot be told.
std::optional<std::filesystem::path> executableFolder();

}  // namespace quillet
