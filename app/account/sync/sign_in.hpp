#pragma once

// This device's stored sign-in to the user's sync, as account.dat holds it.

#include <optional>
#include <string>

#include "platform/json_fwd.hpp"

namespace quillet {

struct SignIn {
  std::string token;  // never empty
  bool enc = false;
  std::optional<std::string> key;  // the recovery key's text, when this device holds it
  bool syncFeedLinks = false;

  // {"v": 1, "token", "enc", "key", "syncFeedLinks"}.
  Json toJson() const;
  std::string toText() const;
  // None unless the text is a JSON object with a non-empty text "token" and a "key" that is
  // a text or null; the flags only when exactly true.
  static std::optional<SignIn> fromText(const std::optional<std::string>& text);
};

}  // namespace quillet
