#include "platform/env.hpp"

#include <cstdlib>

namespace quillet {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace quillet
