#pragma once

#include <stdexcept>
#include <string>

namespace quillet {

// A failure raised as an already-translated message: the screen that started the
// operation shows what() unchanged.
class UserMessage : public std::runtime_error {
 public:
  explicit UserMessage(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace quillet
