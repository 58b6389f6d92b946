/*
 * Builds the mailto link for reporting a translation problem. The language entry gives the subject
 * its name and tag, the messages give the body, and both texts are percent-encoded before they
 * join the link.
 */
#include "settings/translation_report.hpp"

#include <cstdio>

#include "l10n/l10n.hpp"
#include "shell/version.hpp"

namespace quillet {

std::string encodeUriComponent(std::string_view text) {
  static constexpr std::string_view kKept = "-_.!~*'()";
  std::string out;
  // Bytes are taken as unsigned so that those above 0x7F print as two hex digits: "é" is the bytes
  // C3 A9 and becomes %C3%A9, and a space becomes %20.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 kKept.find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two digits and the closing null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      out += escaped;
    }
  }
  return out;
}

std::string translationReportUri(const AppLocalizations& messages, const Locale& locale) {
  const LanguageEntry* entry = nullptr;
  const LanguageEntry* english = nullptr;
  for (const auto& candidate : L10n::languages()) {
    if (!entry && candidate.locale == locale) entry = &candidate;
    if (candidate.id == "en_US") english = &candidate;
  }
  if (!entry) entry = english;
  std::string tag = entry->locale.languageCode;
  // "en" with "US" gives "en-US"; without a country the tag is the language code alone.
  if (!entry->locale.countryCode.empty()) tag += "-" + entry->locale.countryCode;
  std::string subject = "QUILLET translation problem: " + entry->name + " (" + tag + "), version " +
                        kAppVersion + " (" + kAppBuild + ")";
  return "mailto:" + std::string(kSupportAddress) + "?subject=" + encodeUriComponent(subject) +
         "&body=" + encodeUriComponent(messages.translationReportBody());
}

}  // namespace quillet
