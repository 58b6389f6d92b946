/*
 * Holds the fixed table of sign-in options and maps option kinds, account method kinds and device
 * platforms to texts and icon names. Sentences come from the AppLocalizations passed in, while
 * brand names are literals here. The table is the only shared data and is constant, so the
 * functions can be called in any order. A value that matches no case falls through to the last
 * return of its function.
 */
#include "account/signin/sign_in_option.hpp"

#include "l10n/app_localizations.hpp"

namespace quillet {

namespace {

// The display names of the providers are fixed, never translated.
std::optional<std::string_view> providerName(std::string_view kind) {
  if (kind == "google") return "Google";
  if (kind == "microsoft") return "Microsoft";
  if (kind == "apple") return "Apple";
  if (kind == "steam") return "Steam";
  return std::nullopt;
}

}  // namespace

const std::array<SignInOption, 6>& signInOptions() {
  // Built on the first call and handed out by reference afterwards. The passkey kind has two rows
  // that differ only in `create`, so kind alone does not identify an option.
  static const std::array<SignInOption, 6> options{{
      {"google", "g_mobiledata", false},
      {"microsoft", "window", false},
      {"apple", "nutrition", false},
      {"steam", "sports_esports", false},
      {"passkey", "fingerprint", true},
      {"passkey", "fingerprint", false},
  }};
  return options;
}

std::string SignInOption::title(const AppLocalizations& m) const {
  if (kind == "google") return m.signInGoogleTitle();
  if (kind == "microsoft") return m.signInMicrosoftTitle();
  if (kind == "apple") return m.signInAppleTitle();
  if (kind == "steam") return m.signInSteamTitle();
  // A kind not tested above gets the passkey text, so a new provider needs its own case here and
  // in line().
  return create ? m.signInPasskeyMakeTitle() : m.signInPasskeyTitle();
}

std::string SignInOption::line(const AppLocalizations& m) const {
  if (kind == "google") return m.signInGoogleLine();
  if (kind == "microsoft") return m.signInMicrosoftLine();
  if (kind == "apple") return m.signInAppleLine();
  if (kind == "steam") return m.signInSteamLine();
  return create ? m.signInPasskeyMakeLine() : m.signInPasskeyLine();
}

std::string SignInOption::browserLine(const AppLocalizations& m) const {
  // Named providers share one sentence with the name filled in, so "steam" passes "Steam". A
  // passkey has no provider name and falls through to its own lines.
  if (auto name = providerName(kind)) return m.signInBrowserLine(*name);
  return create ? m.signInBrowserLineNewPasskey() : m.signInBrowserLinePasskey();
}

std::optional<std::string> methodKindLabel(std::string_view kind, const AppLocalizations& m) {
  if (kind == "key") return m.accountMethodRecoveryKey();
  if (kind == "passkey") return m.accountMethodPasskey();
  if (auto name = providerName(kind)) return std::string(*name);
  return std::nullopt;
}

std::string_view methodKindIcon(std::string_view kind) {
  // The recovery key is not among the sign-in options, so the table search below would miss it.
  if (kind == "key") return "key";
  for (const SignInOption& option : signInOptions()) {
    if (option.kind == kind) return option.icon;
  }
  return "login";
}

std::string platformLabel(std::string_view platform, const AppLocalizations& m) {
  if (platform == "windows") return "Windows";
  if (platform == "android") return "Android";
  if (platform == "linux") return "Linux";
  if (platform == "steam") return "Steam";
  if (platform == "web") return m.accountPlatformWeb();
  if (platform == "other") return m.accountPlatformOther();
  // "other" has its own text above; a platform not listed at all ends here, although platformIcon
  // gives both the same icon.
  return m.accountPlatformUnknown();
}

std::string_view platformIcon(std::string_view platform) {
  if (platform == "windows") return "desktop_windows";
  if (platform == "android") return "mobile";
  if (platform == "linux") return "computer";
  if (platform == "steam") return "sports_esports";
  if (platform == "web") return "globe";
  return "devices_other";
}

}  // namespace quillet
