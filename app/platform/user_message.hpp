#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "l10n/message.hpp"

namespace quillet {

// A failure that a user must see. what() is its text in the language of the moment it was
// raised, which a screen may show at once; whatever keeps it for later keeps message(),
// which is translated where it is shown.
class UserMessage : public std::runtime_error {
 public:
  // A text that is no catalogue message, shown as it is.
  explicit UserMessage(const std::string& text)
      : std::runtime_error(text), message_(Message::text(text)) {}
  explicit UserMessage(Message message)
      : std::runtime_error(message.inCurrent()), message_(std::move(message)) {}

  const Message& message() const { return message_; }

 private:
  Message message_;
};

}  // namespace quillet
