/*
 * Derives badge codes, names and sort keys from language codes and names, with normalized as the
 * shared step for codes.
 */
#include "sources/catalog/feed_languages.hpp"

#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace feed_badge {

std::string languageBadgeCode(std::string_view code) {
  // Lower case comes first because normalized compares lower-case codes: "NB-no" becomes "nb",
  // then "no", then "NO".
  return text::toUpper(feed_languages::normalized(text::toLower(code.substr(0, code.find('-')))));
}

}  // namespace feed_badge

namespace feed_languages {

std::string normalized(std::string_view code) {
  if (code == "nb" || code == "nn") return "no";
  return std::string(code);
}

std::string languageName(const AppLocalizations& l10n, std::string_view code) {
  return l10n.feedLanguageName(normalized(code));
}

std::string sortKey(std::string_view name) {
  // The two strings are matched by position, so they must stay equally long.
  static const std::u32string accented = U"àáâãäåçèéêëìíîïñòóôõöøùúûüýÿ";
  static const std::u32string plain = U"aaaaaaceeeeiiiinoooooouuuuyy";
  std::u32string points = text::codePoints(text::toLower(name));
  for (char32_t& c : points) {
    if (std::size_t at = accented.find(c); at != std::u32string::npos) c = plain[at];
  }
  return text::toUtf8(points);
}

}  // namespace feed_languages
}  // namespace quillet
