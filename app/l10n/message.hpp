#pragma once

// A message kept for later: what happened, as a catalogue key with its arguments, turned into
// text only where it is shown, so that it follows the language in use then. A text that is no
// catalogue message (a server's own words, a text stored before codes were kept) is kept as
// it is and shown unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillet {

class AppLocalizations;

class Message {
 public:
  using Value = std::variant<std::string, long long, double>;

  // An empty text.
  Message() = default;

  // A text shown as it is.
  static Message text(std::string text);
  // The catalogue message with that key (its member's name) and arguments; nothing when no
  // member has the key or the arguments do not fit its parameters.
  static std::optional<Message> byKey(std::string_view key, std::vector<Value> args);
  // A stored text: when it is, in any language, the text of one of `keys` (members without
  // parameters), that message; else the text as it is.
  static Message recognise(std::string_view text, const std::vector<std::string_view>& keys);
  // Made by the generated makers in l10n/message_codes.hpp.
  static Message coded(std::size_t key, std::vector<Value> args);

  // The text in the given catalogue's language.
  std::string in(const AppLocalizations& messages) const;
  // The text in the language in use now (L10n::current()).
  std::string inCurrent() const;

  bool isText() const { return !key_; }
  // The member's name; empty for a text.
  std::string_view key() const;
  const std::vector<Value>& args() const { return args_; }
  // The text of a text message.
  const std::string& plain() const { return text_; }

  bool operator==(const Message&) const = default;

 private:
  std::optional<std::size_t> key_;
  std::vector<Value> args_;
  std::string text_;
};

}  // namespace quillet
