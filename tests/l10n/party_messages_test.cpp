// Texts of the party screens, network errors, notifications, casting and keyboard settings:
// plural choices per locale, French spacing, regional overrides and texts shared by every locale.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace quillet {
namespace {

// Regional tables stand beside their base languages, so an override that changed a shared text
// would be noticed too.
const char* const kLocales[] = {"en", "en_GB", "da", "de", "es",    "fi",    "fr", "fr_CA", "it",
                                "nb", "nl",    "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"};

// Each call yields a catalogue owned by the caller. In a one-line expectation that temporary lives
// until the whole comparison is done; a test that asks the same locale several things keeps it in
// a local.
std::unique_ptr<AppLocalizations> in(const char* locale) {
  return lookupAppLocalizations(locale);
}

// One row for messages whose form hangs on a single count. The locale and count are also printed
// on failure, because the rows share one expectation.
struct CountCase {
  const char* locale;
  long long count;
  const char* text;
};

TEST(PartyMessages, FeedCheckResultLines) {
  // The rows sit on the edges of the plural rules. Polish 2 and 22 take the "nowe" form, but 12
  // goes with 5 in spite of its last digit, and so does 21. Russian 21 returns to the singular,
  // while 11 does not. Zero has wording of its own in English, French and Brazilian Portuguese.
  const CountCase added[] = {
      {"en", 0, "No new puzzles."},
      {"en", 1, "1 new puzzle."},
      {"en", 3, "3 new puzzles."},
      {"fr", 0, "Aucune nouvelle grille."},
      {"fr", 1, "1 nouvelle grille."},
      {"da", 1, "1 nyt krydsord."},
      {"pl", 2, "2 nowe krzyżówki."},
      {"pl", 5, "5 nowych krzyżówek."},
      {"pl", 12, "12 nowych krzyżówek."},
      {"pl", 21, "21 nowych krzyżówek."},
      {"pl", 22, "22 nowe krzyżówki."},
      {"ru", 2, "2 новых кроссворда."},
      {"ru", 5, "5 новых кроссвордов."},
      {"ru", 11, "11 новых кроссвордов."},
      {"ru", 21, "21 новый кроссворд."},
      {"ru", 22, "22 новых кроссворда."},
      {"pt_BR", 0, "Nenhuma cruzadinha nova."},
      {"pt", 0, "No new puzzles."},
  };
  for (const auto& c : added) {
    EXPECT_EQ(in(c.locale)->addPuzzlesCheckAdded(c.count), c.text) << c.locale << " " << c.count;
  }
  auto en = in("en");
  EXPECT_EQ(en->addPuzzlesCheckCleared(2), "2 old ones cleared out.");
  EXPECT_EQ(en->addPuzzlesCheckUnreachable(1), "1 puzzle feed couldn't be reached.");
}

// A feed whose files have all vanished reports 0 deleted files.
TEST(PartyMessages, DeletedNoneReadsAsZero) {
  // Here 0 is printed as a digit, unlike the feed check above with its "No new puzzles." The noun
  // still follows the locale: French puts 0 in the singular ("0 grille"), Brazilian Portuguese in
  // the plural ("0 cruzadinhas").
  const CountCase cases[] = {
      {"en", 0, "Deleted 0 puzzles from Daily."},
      {"pt", 0, "Deleted 0 puzzles from Daily."},
      {"fr", 0, "0 grille de Daily supprimée."},
      {"fr_CA", 0, "0 grille de Daily supprimée."},
      {"pl", 0, "Usunięto 0 krzyżówek z kanału Daily."},
      {"ru", 0, "Удалено 0 кроссвордов из Daily."},
      {"pt_BR", 0, "0 cruzadinhas de Daily excluídas."},
      {"pt_BR", 1, "1 cruzadinha de Daily excluída."},
      {"pt_PT", 0, "0 grelhas de Daily eliminadas."},
      {"en", 1, "Deleted 1 puzzle from Daily."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in(c.locale)->addPuzzlesDeleted(c.count, "Daily"), c.text)
        << c.locale << " " << c.count;
  }
}

TEST(PartyMessages, GuestLibraryCounts) {
  struct Case {
    const char* locale;
    std::string text;
  };
  // The first number governs the agreement, not the total: with 0 of 12, French says "affichée" in
  // the singular although 12 would need a plural.
  const Case shownOf[] = {
      {"en", "0 of 12 shown"}, {"pt", "0 of 12 shown"}, {"pt_BR", "0 de 12 exibidas"},
      {"fr", "0/12 affichée"}, {"pl", "0 z 12"},        {"ru", "Показано 0 из 12"},
      {"da", "0 af 12 vist"}};
  for (const auto& c : shownOf)
    EXPECT_EQ(in(c.locale)->guestLibraryShownOf(0, 12), c.text) << c.locale;

  // Two counts in one line choose their forms separately. French shows it with 5 and 0: "grilles"
  // is plural while "finie" is singular.
  const Case feedCount[] = {
      {"en", "5 puzzles, 0 done"},          {"pt", "5 puzzles, 0 done"},
      {"pt_BR", "5 cruzadinhas, 0 feitas"}, {"pl", "5 krzyżówek, 0 ukończonych"},
      {"ru", "5 кроссвордов, 0 решено"},    {"fr", "5 grilles, 0 finie"}};
  for (const auto& c : feedCount)
    EXPECT_EQ(in(c.locale)->guestLibraryFeedCount(5, 0), c.text) << c.locale;
  EXPECT_EQ(in("pt_BR")->guestLibraryFeedCount(1, 1), "1 cruzadinha, 1 feita");

  auto ru = in("ru");
  // The Russian verb agrees with the number as well: 1 and 21 give "Показан", 22 gives "Показано".
  EXPECT_EQ(ru->guestLibraryShownAll(1), "Показан 1");
  EXPECT_EQ(ru->guestLibraryShownAll(21), "Показан 21");
  EXPECT_EQ(ru->guestLibraryShownAll(22), "Показано 22");
  auto pl = in("pl");
  // Polish needs three endings here, for 1, for 22 and for 25.
  EXPECT_EQ(pl->guestLibraryShownAll(1), "1 widoczna");
  EXPECT_EQ(pl->guestLibraryShownAll(22), "22 widoczne");
  EXPECT_EQ(pl->guestLibraryShownAll(25), "25 widocznych");
  EXPECT_EQ(in("pt_BR")->guestLibraryShownAll(0), "0 exibidas");
}

TEST(PartyMessages, TvCountHeading) {
  // At 0 the heading is the bare word without a number; from 1 on the count leads. Russian also
  // changes the word, from "Телевизор" to "ТВ", and Polish keeps "TV" for each count.
  const CountCase cases[] = {
      {"en", 0, "TV"},     {"ru", 0, "Телевизор"},   {"fr", 0, "Télé"},   {"en", 1, "1 TV"},
      {"fr", 1, "1 télé"}, {"en", 2, "2 TVs"},       {"pl", 2, "2 TV"},   {"pl", 5, "5 TV"},
      {"pl", 21, "21 TV"}, {"pl", 22, "22 TV"},      {"ru", 21, "21 ТВ"}, {"pt_BR", 0, "TV"},
      {"pt", 0, "TV"},     {"de", 3, "3 Fernseher"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in(c.locale)->partyDialogTvCount(c.count), c.text) << c.locale << " " << c.count;
  }
}

TEST(PartyMessages, JoinGameLinePlayers) {
  // 12 and 16 are teens, which take the same form as 5 in these languages. Russian 12 is the
  // telling row, since 2 alone gives "игрока".
  const CountCase cases[] = {
      {"en", 1, "Ana · 1 player"}, {"en", 2, "Ana · 2 players"},   {"pl", 2, "Ana · 2 osoby"},
      {"ru", 2, "Ana · 2 игрока"}, {"pl", 5, "Ana · 5 osób"},      {"ru", 12, "Ana · 12 игроков"},
      {"pl", 16, "Ana · 16 osób"}, {"ru", 16, "Ana · 16 игроков"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in(c.locale)->joinGameLine("Ana", c.count), c.text) << c.locale << " " << c.count;
  }
  // An empty name leaves the separator in place.
  EXPECT_EQ(in("en")->joinGameLine("", 3), " · 3 players");
}

TEST(PartyMessages, ArgumentsInsertedAsGiven) {
  auto en = in("en");
  EXPECT_EQ(en->partyBarSuggestedBy("Ana", "Sunday"), "Suggested by Ana: Sunday");
  // Finnish puts the puzzle before the person, so arguments must be placed by meaning and not by
  // their order in the call.
  EXPECT_EQ(in("fi")->partyBarSuggestedBy("Ana", "Sunday"), "Sunday – ehdotti Ana");
  // An empty name is not replaced or refused; the sentence simply closes around it.
  EXPECT_EQ(en->peopleRemoveTitle(""), "Remove ?");
  EXPECT_EQ(in("es")->peopleRemoveTitle("Bo"), "¿Quitar a Bo?");
  EXPECT_EQ(en->netDownloadFailedStatus(404), "The download failed (404).");
  // Numbers get no thousands separator, even at five digits.
  EXPECT_EQ(en->netDownloadFailedStatus(10000), "The download failed (10000).");
  EXPECT_EQ(en->notifyHostingLineWithCode("3 players", "K7PM2X"), "3 players · code K7PM2X");
  EXPECT_EQ(en->partyTeamNameTooLong(32), "Keep it to 32 characters.");
}

TEST(PartyMessages, NewPuzzleSummary) {
  EXPECT_EQ(in("en")->notifyNewPuzzlesTitle(1), "A new puzzle is out");
  EXPECT_EQ(in("en")->notifyNewPuzzlesTitle(12), "12 new puzzles are out");
  EXPECT_EQ(in("ru")->notifyNewPuzzlesTitle(21), "Вышел 21 новый кроссворд");
  // The last argument counts the feeds beyond the three named. The "(3)" is part of the name
  // passed in, so the message itself adds no counts to the names.
  EXPECT_EQ(in("en")->notifyNewPuzzlesFromMore("A", "B (3)", "C (3)", 1),
            "From A, B (3), C (3) and 1 more. Tap to get them.");
  // For one more feed Italian writes "un altro" with no digit; from 2 on the number appears, after
  // "altri".
  EXPECT_EQ(in("it")->notifyNewPuzzlesFromMore("A", "B", "C", 1),
            "Da A, B, C e un altro. Tocca per scaricare.");
  EXPECT_EQ(in("it")->notifyNewPuzzlesFromMore("A", "B", "C", 2),
            "Da A, B, C e altri 2. Tocca per scaricare.");
}

TEST(PartyMessages, FrenchSpacing) {
  for (const char* locale : {"fr", "fr_CA"}) {
    auto fr = in(locale);
    // The escapes make visible what would look like an ordinary space: a no-break space goes
    // before a colon, the narrow one before a question mark.
    EXPECT_EQ(fr->partyBarHostedBy("Ana"), "Hôte\u00a0: Ana") << locale;
    EXPECT_EQ(fr->partyLeaveTitle(), "Quitter le groupe\u202f?") << locale;
    EXPECT_EQ(fr->peopleRemoveTitle("Bo"), "Retirer Bo\u202f?") << locale;
    EXPECT_EQ(fr->castCouldNotCast("x"), "Diffusion impossible\u00a0: x") << locale;
  }
}

TEST(PartyMessages, TextsSharedByEveryLocale) {
  auto en = in("en");
  // The address is cut out of the English sentence, so it is not written a second time here. All
  // that follows "Go to " is searched for in the other languages, so the English step must end
  // with the address and carry no further words.
  const std::string site = en->castFireTvStepAddress().substr(std::string("Go to ").size());
  // Stops the test if the cut went wrong. An empty remainder, for one, would be found in every
  // string and make the searches below meaningless.
  ASSERT_NE(site.find("/tv"), std::string::npos);
  for (const char* locale : kLocales) {
    auto c = in(locale);
    SCOPED_TRACE(locale);
    EXPECT_EQ(c->partyNameListSeparator(), ", ");
    EXPECT_EQ(c->partySeparator(), " \u00b7 ");
    EXPECT_EQ(c->keyNameNumpadAdd(), "Num +");
    EXPECT_EQ(c->keyNameNumpadSubtract(), "Num -");
    EXPECT_NE(c->castClaimLine().find(site), std::string::npos);
    EXPECT_NE(c->castFireTvStepAddress().find(site), std::string::npos);
  }
}

TEST(PartyMessages, KeyNamesAndClueHint) {
  auto de = in("de");
  EXPECT_EQ(de->keyNameDelete(), "Entf");
  EXPECT_EQ(de->keyNameEnter(), "Eingabe");
  EXPECT_EQ(in("fr")->keyNameDelete(), "Suppr");
  EXPECT_EQ(in("fr")->keyNameEscape(), "Échap");
  EXPECT_EQ(in("pl")->keyNameLeft(), "W lewo");
  EXPECT_EQ(in("pt_BR")->keyNameBackspace(), "Backspace");
  EXPECT_EQ(in("pt_PT")->keyNameBackspace(), "Retrocesso");
  // The hint uses the Polish mark for across clues, "Poz", directly behind the clue number.
  EXPECT_NE(in("pl")->keymapGotoClueHint().find("12Poz"), std::string::npos);
  // rfind() with position 0 can match only at the very start, so this asks whether the sentence
  // begins with the key name.
  EXPECT_EQ(in("de")->keymapReasonSystem("Strg+Alt+Entf").rfind("Strg+Alt+Entf", 0), 0u);
}

TEST(PartyMessages, RegionalOverrides) {
  EXPECT_NE(in("en_GB")->castPartyLine().find("colour"), std::string::npos);
  // The full stop belongs to the search: the American sentence has to end on the word at that
  // point.
  EXPECT_NE(in("en")->castPartyLine().find("color."), std::string::npos);
  EXPECT_NE(in("fr_CA")->castNotRegistered("Salon").find("l'application"), std::string::npos);
  // The trailing space matters, because "l'appli" alone is also found inside the Canadian
  // "l'application".
  EXPECT_NE(in("fr")->castNotRegistered("Salon").find("l'appli "), std::string::npos);
  EXPECT_EQ(in("fr_CA")->peopleStreamerNote().rfind("Mode webdiffusion\u00a0:", 0), 0u);
  EXPECT_EQ(in("fr")->peopleStreamerNote().rfind("Mode streamer\u00a0:", 0), 0u);
}

}  // namespace
}  // namespace quillet
