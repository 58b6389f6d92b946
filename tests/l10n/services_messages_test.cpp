// Shared messages that must read exactly like another message or like fixed words: the
// how-to-play title, the guest library's "All feeds" entry, the unofficial-feeds titles and the
// dialog and menu words that every locale spells out.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "l10n/app_localizations.hpp"

namespace quillet {
namespace {

// Every table the application can select, plus the Portuguese base it never selects.
const char* const kLocales[] = {"en", "en_GB", "da", "de", "es",    "fi",    "fr", "fr_CA", "it",
                                "nb", "nl",    "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"};

std::unique_ptr<AppLocalizations> at(const char* locale) {
  return lookupAppLocalizations(locale);
}

TEST(ServicesMessages, KeysThatShareAnotherKeysTextInEveryLocale) {
  for (const char* locale : kLocales) {
    const auto m = at(locale);
    EXPECT_EQ(m->howToPlayTitle(), m->solverMenuHowToPlay()) << locale;
    EXPECT_EQ(m->unofficialSwitchTitle(), m->unofficialHeading()) << locale;
    EXPECT_FALSE(m->howToPlayTitle().empty()) << locale;
    if (std::string(locale) == "es") {
      // Spanish alone shortens the menu entry.
      EXPECT_EQ(m->guestLibraryAllFeeds(), "Todos");
      EXPECT_NE(m->statsAllFeeds(), "Todos");
    } else {
      EXPECT_EQ(m->guestLibraryAllFeeds(), m->statsAllFeeds()) << locale;
    }
  }
}

TEST(ServicesMessages, GivenWordsPerLocale) {
  struct Case {
    const char* locale;
    const char* close;
    const char* reveal;
    const char* more;
  };
  // Regional variants share their base language's words.
  const Case cases[] = {
      {"en", "Close", "Reveal", "More"},      {"en_GB", "Close", "Reveal", "More"},
      {"fr", "Fermer", "Révéler", "Plus"},    {"fr_CA", "Fermer", "Révéler", "Plus"},
      {"it", "Chiudi", "Rivela", "Altro"},    {"de", "Schließen", "Aufdecken", "Mehr"},
      {"es", "Cerrar", "Revelar", "Más"},     {"pt", "Close", "Reveal", "More"},
      {"pt_BR", "Fechar", "Revelar", "Mais"}, {"pt_PT", "Fechar", "Revelar", "Mais"},
      {"ru", "Закрыть", "Открыть", "Ещё"},    {"nl", "Sluiten", "Onthullen", "Meer"},
      {"da", "Luk", "Afslør", "Mere"},        {"nb", "Lukk", "Avslør", "Mer"},
      {"sv", "Stäng", "Visa", "Mer"},         {"fi", "Sulje", "Paljasta", "Lisää"},
      {"pl", "Zamknij", "Odkryj", "Więcej"},
  };
  for (const Case& c : cases) {
    const auto m = at(c.locale);
    EXPECT_EQ(m->commonClose(), c.close) << c.locale;
    EXPECT_EQ(m->solverRevealMenuTooltip(), c.reveal) << c.locale;
    EXPECT_EQ(m->solverMoreTooltip(), c.more) << c.locale;
  }
}

TEST(ServicesMessages, EnglishTextsOfTheFeedAndCalendarWords) {
  const auto en = at("en");
  EXPECT_EQ(en->commonOk(), "OK");
  EXPECT_EQ(en->commonPreviousMonth(), "Previous month");
  EXPECT_EQ(en->commonNextMonth(), "Next month");
  EXPECT_EQ(en->feedsStatusOff(), "Off");
  EXPECT_EQ(en->unofficialDisclaimerTitle(), "Unofficial feeds");
  EXPECT_EQ(en->guestLibraryAllFeeds(), "All feeds");
  // The two month tooltips differ in every locale, or the calendar's arrows would be ambiguous.
  for (const char* locale : kLocales) {
    const auto m = at(locale);
    EXPECT_NE(m->commonPreviousMonth(), m->commonNextMonth()) << locale;
  }
}

}  // namespace
}  // namespace quillet
