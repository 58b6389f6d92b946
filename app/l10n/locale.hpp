#pragma once

// A locale as the UI toolkit knows it: a language code and an optional country code.

#include <string>
#include <string_view>

namespace quillet {

struct Locale {
  std::string languageCode;
  std::string countryCode;

  // "en_US", "fr", "pt-BR", "de_DE.UTF-8@euro" … (encoding and modifier are dropped).
  static Locale parse(std::string_view text);
  // "en_US", or "fr" without a country.
  std::string toString() const;

  bool operator==(const Locale&) const = default;
};

namespace l10n {

// The locale with canonical codes: lower-case language, upper-case country, deprecated codes
// replaced ("iw" -> "he", "no"/"nb" stay, "BU" -> "MM").
Locale canonicalLocale(const Locale& locale);

}  // namespace l10n
}  // namespace quillet
