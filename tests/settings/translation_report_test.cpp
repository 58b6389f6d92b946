/*
 * Checks the percent-encoding of text for a URI and the mailto link that carries a report of a
 * translation problem. The expected link is put together with the same encoder, so the link test
 * rests on the first one, which pins the encoder to literal strings.
 */
#include "settings/translation_report.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

namespace quillet {
namespace {

TEST(TranslationReportTest, EncodesLikeAUriComponent) {
  // The é is two bytes in UTF-8, C3 and A9, and becomes two escapes: encoding goes byte by byte.
  EXPECT_EQ(encodeUriComponent("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(encodeUriComponent("-_.!~*'()"), "-_.!~*'()");
  EXPECT_EQ(encodeUriComponent("\n"), "%0A");
}

TEST(TranslationReportTest, NamesTheLanguageAndVersionAndAsksInThatLanguage) {
  auto brazilian = lookupAppLocalizations(Locale{"pt", "BR"});
  std::string uri = translationReportUri(*brazilian, Locale{"pt", "BR"});
  std::string subject = encodeUriComponent(
      "QUILLET translation problem: Português (Brasil) (pt-BR), version 3.4.3 (27)");
  EXPECT_EQ(uri, "mailto:" + std::string(kSupportAddress) + "?subject=" + subject +
                     "&body=" + encodeUriComponent(brazilian->translationReportBody()));
  // The comparison of the whole link reads the body from the same object on both sides, so it
  // would pass with an untranslated body; this line would not.
  EXPECT_NE(brazilian->translationReportBody(), L10n::current().translationReportBody());

  // A locale without its own language reports as English (US).
  auto english = lookupAppLocalizations(Locale{"en", "US"});
  std::string unknown = translationReportUri(*english, Locale{"xx", "YY"});
  EXPECT_NE(unknown.find(encodeUriComponent("English (US) (en-US)")), std::string::npos);
  // A language without a country carries none in its tag.
  std::string german = translationReportUri(*english, Locale{"de", ""});
  EXPECT_NE(german.find(encodeUriComponent("Deutsch (de),")), std::string::npos);
}

}  // namespace
}  // namespace quillet
