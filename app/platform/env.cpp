/*
 * Looks up process facts, an environment variable or the /proc/self/exe link, and reports failure
 * as nothing.
 */
#include "platform/env.hpp"

#include <cstdlib>
#include <system_error>

namespace quillet {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // Copied, because a later setenv may invalidate getenv's pointer.
  return std::string(value);
}

std::optional<std::filesystem::path> executableFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return exe.parent_path();
}

}  // namespace quillet
