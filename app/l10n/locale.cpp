/*
 * Reads locale names and brings their codes into canonical form. Locale::parse only cuts the text
 * apart and leaves the case as it is; canonicalLocale fixes the case and lets ICU replace old
 * codes, so names should pass through it before their codes are compared.
 */
#include "l10n/locale.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <cctype>

namespace quillet {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// True for an empty text too, which lets a locale without a country go on to ICU.
bool isAlpha(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
}

}  // namespace

Locale Locale::parse(std::string_view text) {
  const auto end = text.find_first_of(".@");
  if (end != std::string_view::npos) text = text.substr(0, end);
  Locale out;
  const auto sep = text.find_first_of("_-");
  // Without a separator `sep` is npos, and the whole text is the language.
  out.languageCode = std::string(text.substr(0, sep));
  if (sep != std::string_view::npos) {
    std::string_view rest = text.substr(sep + 1);
    // Skip a script subtag (four letters) to reach the country: zh_Hant_TW.
    auto next = rest.find_first_of("_-");
    // For zh_Hant_TW, `rest` is Hant_TW and the first separator is at 4, so TW is left.
    if (next == 4 && isAlpha(rest.substr(0, 4))) {
      rest = rest.substr(5);
      next = rest.find_first_of("_-");
    }
    out.countryCode = std::string(rest.substr(0, next));
  }
  return out;
}

std::string Locale::toString() const {
  return countryCode.empty() ? languageCode : languageCode + "_" + countryCode;
}

namespace l10n {

Locale canonicalLocale(const Locale& locale) {
  Locale out{lower(locale.languageCode), upper(locale.countryCode)};
  // Codes that are not all letters, such as the country in es_419, skip ICU and come back with
  // only their case changed.
  if (out.languageCode.empty() || !isAlpha(out.languageCode) || !isAlpha(out.countryCode))
    return out;
  const std::string tag = out.toString();
  const icu::Locale canonical = icu::Locale::createCanonical(tag.c_str());
  if (canonical.isBogus() || canonical.getLanguage()[0] == '\0') return out;
  return Locale{canonical.getLanguage(), canonical.getCountry()};
}

}  // namespace l10n
}  // namespace quillet
