#pragma once

// The ways to sign in that the account page offers, in the order it lists them, with their
// icons and texts, and the labels and icons of the account's methods and devices.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class AppLocalizations;

struct SignInOption {
  std::string_view kind;  // "google", "microsoft", "apple", "steam" or "passkey"
  std::string_view icon;
  bool create = false;  // the passkey option that makes a new passkey

  std::string title(const AppLocalizations& messages) const;
  std::string line(const AppLocalizations& messages) const;
  // The line of the browser dialog while this option's sign-in runs.
  std::string browserLine(const AppLocalizations& messages) const;
};

// Google, Microsoft, Apple, Steam, make a passkey, sign in with a passkey.
const std::array<SignInOption, 6>& signInOptions();

// The label of an account method's kind, or none for a kind this program does not know.
std::optional<std::string> methodKindLabel(std::string_view kind, const AppLocalizations& messages);
std::string_view methodKindIcon(std::string_view kind);
// The label and icon of a signed-in device's platform.
std::string platformLabel(std::string_view platform, const AppLocalizations& messages);
std::string_view platformIcon(std::string_view platform);

}  // namespace quillet
