// The solving, keyboard, settings, hosting and common messages as the screens see them: plural
// choices where the locales part ways (zero forms, the Polish and Russian rules), the regional
// tables that override a handful of keys, French spacing, and values inserted unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "l10n/app_localizations.hpp"

namespace quillet {
namespace {

// Gives the caller its own catalogue, so two locales can be held side by side and compared, as the
// regional tests do.
std::unique_ptr<AppLocalizations> at(const char* locale) {
  return lookupAppLocalizations(locale);
}

// Named because both look like a plain space in an editor. Being std::string, they can be joined
// with + to the literals around them.
const std::string kNbsp = "\u00a0";
const std::string kNarrowNbsp = "\u202f";

TEST(SolvingMessages, ZeroFormsWinOverEveryLocaleRule) {
  struct Case {
    const char* locale;
    long long count;
    const char* expected;
  };
  // Zero has its own sentence, which says that nothing is wrong instead of counting. Above it the
  // usual rules return: Polish 12 takes "błędnych liter" but 22 takes "błędne litery". In Russian
  // the verb changes too, with "Отмечена" for 21, "Отмечены" for 3 and "Отмечено" for 11.
  const Case cases[] = {
      {"en", 0, "Everything checked is correct."},
      {"en", 1, "1 wrong letter marked."},
      {"en", 2, "2 wrong letters marked."},
      // French would take the one form for 0 without the zero form.
      {"fr", 0, "Tout ce qui a été vérifié est juste."},
      {"fr", 1, "1 lettre fausse signalée."},
      {"pl", 0, "Wszystko, co sprawdzono, jest poprawne."},
      {"pl", 1, "Oznaczono 1 błędną literę."},
      {"pl", 12, "Oznaczono 12 błędnych liter."},
      {"pl", 22, "Oznaczono 22 błędne litery."},
      {"ru", 21, "Отмечена 21 неверная буква."},
      {"ru", 11, "Отмечено 11 неверных букв."},
      {"ru", 3, "Отмечены 3 неверные буквы."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.locale)->solverCheckResult(c.count), c.expected) << c.locale << " " << c.count;
  }
  EXPECT_EQ(at("de")->solverErrorsFixed(0), "Keine falschen Buchstaben zu korrigieren.");
  EXPECT_EQ(at("es")->solverErrorsFixed(3), "Se corrigieron 3 letras incorrectas.");
  // With nobody there yet the line turns into a waiting notice, not "0 players".
  EXPECT_EQ(at("en")->solverHostingPlayers(0), "Waiting for players");
  // Four digits are printed without a separator.
  EXPECT_EQ(at("en")->solverHostingPlayers(1234), "1234 players with you");
  EXPECT_EQ(at("ru")->solverHostingPlayers(21), "С тобой 21 игрок");
  EXPECT_EQ(at("sv")->ownGridCombinedAdded(0), "Inga bokstäver från gänget att lägga till.");
  EXPECT_EQ(at("pt_PT")->ownGridCombinedAdded(2), "2 letras do grupo acrescentadas.");
}

TEST(SolvingMessages, OneFormsShowTheCountWhereZeroCanReachThem) {
  // French takes the one form for 0, so these one forms print the count itself.
  EXPECT_EQ(at("fr")->statsStreakInARow(0), "0 d'affilée");
  EXPECT_EQ(at("fr_CA")->puzzleIntroClues(0), "0 définition");
  EXPECT_EQ(at("fr")->sharePlayers(0), "0 joueur");
  // The count and the percentage are separate arguments. Only the count picks the noun, and the
  // percentage arrives as finished text, to which the message adds the sign and, in French, a
  // no-break space.
  EXPECT_EQ(at("fr")->assistHintCount(0, "0"), "0 indice (0" + kNbsp + "%)");
  // Elsewhere 0 reads in the plural form.
  EXPECT_EQ(at("en")->statsStreakInARow(0), "0 in a row");
  // Plain "pt" reads as English, so it follows the English plural and not a Portuguese one.
  EXPECT_EQ(at("pt")->statsStreakInARow(0), "0 in a row");
  EXPECT_EQ(at("pt_PT")->statsStreakInARow(0), "0 seguidas");
  EXPECT_EQ(at("pt_BR")->sharePlayers(0), "0 jogadores");
  EXPECT_EQ(at("pl")->statsStreakInARow(0), "0 z rzędu");
  EXPECT_EQ(at("ru")->statsStreakInARow(0), "0 подряд");
  // One in every locale reads the digit 1.
  EXPECT_EQ(at("en")->sharePlayers(1), "1 player");
  EXPECT_EQ(at("pt")->puzzleIntroClues(1), "1 clue");
  EXPECT_EQ(at("pt_BR")->assistHintCount(1, "2"), "1 dica (2%)");
  EXPECT_EQ(at("de")->partyPlayerCount(1), "1 Person");
}

TEST(SolvingMessages, PolishAndRussianCountForms) {
  // Polish has one form for 1, another for numbers ending in 2 to 4, and a third for the rest. The
  // teens belong to the third: 22 gives "osoby", 12 gives "osób".
  EXPECT_EQ(at("pl")->sharePlayers(1), "1 osoba");
  EXPECT_EQ(at("pl")->sharePlayers(3), "3 osoby");
  EXPECT_EQ(at("pl")->sharePlayers(22), "22 osoby");
  EXPECT_EQ(at("pl")->sharePlayers(12), "12 osób");
  EXPECT_EQ(at("pl")->sharePlayers(25), "25 osób");
  // Russian differs from Polish at 21, which counts as singular here; 11 ends in 1 as well but is
  // a teen and takes the form for many.
  EXPECT_EQ(at("ru")->sharePlayers(21), "21 игрок");
  EXPECT_EQ(at("ru")->sharePlayers(22), "22 игрока");
  EXPECT_EQ(at("ru")->sharePlayers(11), "11 игроков");
  EXPECT_EQ(at("ru")->puzzleIntroClues(21), "21 вопрос");
  EXPECT_EQ(at("pl")->puzzleIntroClues(1), "1 pytanie");
  EXPECT_EQ(at("ru")->partyPlayerCount(25), "25 игроков");
  EXPECT_EQ(at("ru")->solverHostingTvs(1), "на 1 телевизоре");
  // Finnish leaves the digit out for a single TV and shows it from 2 on.
  EXPECT_EQ(at("fi")->solverHostingTvs(1), "televisiossa");
  EXPECT_EQ(at("fi")->solverHostingTvs(2), "2 televisiossa");
  // Large totals stay ungrouped in Spanish as well.
  EXPECT_EQ(at("es")->libraryShownOf(1000000, 1000001), "1000000 de 1000001");
}

TEST(SolvingMessages, APluralInsideASentence) {
  EXPECT_EQ(at("en")->solverSolvedMessageHints("Mini", "3:02", 1, "4"),
            "You finished “Mini” in 3:02 with 1 hint (4%). How was it?");
  // The percentage is text, so "<1" can be passed where no whole number would do. The plural looks
  // at the 7 alone.
  EXPECT_EQ(at("en")->solverSolvedMessageHints("Mini", "3:02", 7, "<1"),
            "You finished “Mini” in 3:02 with 7 hints (<1%). How was it?");
  EXPECT_EQ(at("pl")->solverSolvedMessageHints("Mini", "3:02", 5, "9"),
            "Krzyżówka „Mini” rozwiązana w 3:02, z 5 podpowiedziami (9%). Jak ci się podobała?");
  // French needs no-break spaces at four places in this one sentence: inside both quotation marks,
  // before the percent sign and, in the narrow form, before the question mark.
  EXPECT_EQ(at("fr")->solverSolvedMessageHints("Mini", "3:02", 2, "9"),
            "Tu as terminé «" + kNbsp + "Mini" + kNbsp + "» en 3:02 avec 2 indices (9" + kNbsp +
                "%). C'était comment" + kNarrowNbsp + "?");
}

TEST(SolvingMessages, RegionalTablesOverrideOnlyTheirKeys) {
  auto gb = at("en_GB");
  auto en = at("en");
  // Each British difference is checked with its own spelling; the shared keys at the end of this
  // group show that the rest still comes from the base table.
  EXPECT_EQ(gb->solverSettingsColors(), "Colours");
  EXPECT_EQ(gb->libraryFavoritePuzzle(), "Favourite this puzzle");
  EXPECT_EQ(gb->libraryUnfavoriteFeed(), "Remove this feed from favourites");
  EXPECT_NE(gb->howToPlayPencilKeys().find("full stop key (.)"), std::string::npos);
  EXPECT_NE(gb->shareDialogNote().find("coloured by"), std::string::npos);
  EXPECT_EQ(en->solverSettingsColors(), "Colors");
  // Compared with the English catalogue and not with a fixed word, so the check holds even if the
  // base text is reworded.
  EXPECT_EQ(gb->commonCancel(), en->commonCancel());
  EXPECT_EQ(gb->solverCheckResult(2), en->solverCheckResult(2));

  auto ca = at("fr_CA");
  auto fr = at("fr");
  EXPECT_EQ(ca->solverSettingsStreamer(), "Mode webdiffusion");
  EXPECT_EQ(fr->solverSettingsStreamer(), "Mode streamer");
  EXPECT_EQ(ca->settingsGroupPartySummary(), "Noms, mode webdiffusion");
  // The product name is part of the search because "l'appli" is also the beginning of
  // "l'application".
  EXPECT_NE(ca->inviteTextWifiCode("K7PM").find("l'application QUILLET"), std::string::npos);
  EXPECT_NE(fr->inviteTextWifiCode("K7PM").find("l'appli QUILLET"), std::string::npos);
  EXPECT_EQ(ca->inviteTextOnline("x", "y"), fr->inviteTextOnline("x", "y"));
  EXPECT_EQ(ca->commonSave(), fr->commonSave());

  // Portuguese without a region is the English table; the two regions have their own texts.
  EXPECT_EQ(at("pt")->solverMarkerBookmark(), "Bookmark");
  EXPECT_EQ(at("pt_BR")->solverMarkerBookmark(), "Marcador");
  EXPECT_EQ(at("pt_PT")->solverMarkerBookmark(), "Marcador");
  // The bookmark is "Marcador" in both regions, so this pair is what shows that they have separate
  // texts.
  EXPECT_EQ(at("pt_BR")->commonSettings(), "Configurações");
  EXPECT_EQ(at("pt_PT")->commonSettings(), "Definições");
}

TEST(SolvingMessages, FrenchSpacingIsMadeOfNoBreakSpaces) {
  auto fr = at("fr");
  // A colon takes the full-width no-break space, while the question mark in the next check takes
  // the narrow one.
  EXPECT_EQ(fr->keymapReasonQuits("Ctrl+Q"),
            "Ctrl+Q quitte l'appli" + kNbsp + ": ce ne peut pas être un raccourci.");
  EXPECT_EQ(fr->keymapSwitchStyleTitle("NYT"), "Passer à NYT" + kNarrowNbsp + "?");
  EXPECT_EQ(fr->solverSettingsGridSizeSemantics(50), "Grille à 50" + kNbsp + "%");
  EXPECT_EQ(fr->solverProgressPercent(40), "40" + kNbsp + "%");
  // The space before the percent sign is not French alone: German has it too, and English has
  // none.
  EXPECT_EQ(at("de")->solverProgressPercent(40), "40" + kNbsp + "%");
  EXPECT_EQ(at("da")->solverProgressPercent(40), "40 %");
  EXPECT_EQ(at("en")->solverProgressPercent(40), "40%");
  // The clue, its length and the pattern go in as given; the line break between pattern and puzzle
  // title belongs to the message.
  EXPECT_EQ(fr->askFriendMessage("Fleur", "4", "R?SE", "Mini"),
            "Fleur (4)" + kNbsp + ": R?SE\ndans «" + kNbsp + "Mini" + kNbsp + "» sur QUILLET");
  // No text of a French table leaves an ordinary space before these signs.
  for (const std::string& text :
       {fr->solverRevealPuzzleTitle(), fr->shareSolvedHeading(), fr->translationReportBody(),
        fr->solverSettingsShowHintCountSubtitle(), fr->howToPlayClueListCompact()}) {
    // Each pattern holds an ordinary space. In UTF-8 neither no-break space contains that byte, so
    // properly spaced text does not match.
    for (const char* bad : {" :", " ?", " !", " ;", " %", "« ", " »"}) {
      EXPECT_EQ(text.find(bad), std::string::npos) << text;
    }
  }
}

TEST(SolvingMessages, ValuesAreInsertedUnchanged) {
  auto en = at("en");
  // Braces, a percent sign, quotes and "$1" could pass for placeholders. They have to come out
  // untouched, so inserted values must not be scanned for placeholders again.
  EXPECT_EQ(en->keymapConflictQuestion("Ctrl+{%}", "Say \"$1\""),
            "Ctrl+{%} is already Say \"$1\". Replace it?");
  EXPECT_EQ(en->keymapHeldKey("Shift"), "Shift (hold)");
  EXPECT_EQ(at("da")->keymapHeldKey("Skift"), "Skift (hold)");
  // Two spaces stand on each side of the dot, unlike the single ones in the party separator.
  EXPECT_EQ(en->shareTimeAndPlayers("12:04", "3 players"), "12:04  ·  3 players");
  EXPECT_EQ(at("ru")->shareTimeAndPlayers("12:04", "Соло"), "12:04  ·  Соло");
  EXPECT_EQ(at("de")->solverMarkerBy("Idee", "AB"), "Idee (AB)");
  EXPECT_EQ(en->askFriendMessageUntitled("Bloom", "4", "R?SE"),
            "Bloom (4): R?SE\nfrom a crossword on QUILLET");
  EXPECT_EQ(en->askFriendMessage("Bloom", "4", "R?SE", "Mini"),
            "Bloom (4): R?SE\nfrom \"Mini\" on QUILLET");
  EXPECT_EQ(en->netDownloadHttpError(503), "The website answered with an error (503).");
  // The order is width or height first as passed, then across, then down; 1000 stays without a
  // separator.
  EXPECT_EQ(en->puzzleInfoSizeValue(15, 15, 1000, 38), "15 × 15, 1000 across and 38 down");
  EXPECT_EQ(at("pl")->puzzleInfoCluesSplit(40, 38), "poziomo: 40 · pionowo: 38");
  // The range sign is a matter of locale: Russian sets a spaced em dash, Danish an en dash with no
  // spaces.
  EXPECT_EQ(at("ru")->datedListRange("1 мая", "7 мая"), "1 мая — 7 мая");
  EXPECT_EQ(at("da")->datedListRange("1. maj", "7. maj"), "1. maj–7. maj");
  EXPECT_EQ(at("en")->solverSettingsAssistIntroBody().find("\n\n") != std::string::npos, true);
  // The body must end in a blank line. For a text shorter than two characters size() - 2 wraps
  // round and substr() throws, so an empty body fails the test.
  EXPECT_EQ(at("en")->translationReportBody().substr(at("en")->translationReportBody().size() - 2),
            "\n\n");
}

TEST(SolvingMessages, ClueLabelsGiveTwoDistinctMarksPerLocale) {
  for (const char* locale : {"en", "en_GB", "da", "de", "es", "fi", "fr", "fr_CA", "it", "nb", "nl",
                             "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"}) {
    auto t = at(locale);
    // An empty clue number leaves just the mark, which the checks below use as the suffix.
    const std::string across = t->solverClueLabelAcross("");
    const std::string down = t->solverClueLabelDown("");
    EXPECT_FALSE(across.empty()) << locale;
    EXPECT_NE(across, down) << locale;
    // The number goes directly before the mark with nothing between them, so Polish makes "12Poz".
    EXPECT_EQ(t->solverClueLabelAcross("12"), "12" + across) << locale;
  }
  EXPECT_EQ(at("pl")->solverClueLabelAcross(""), "Poz");
  // Written as an escape because this Cyrillic capital is easy to misread among Latin letters.
  EXPECT_EQ(at("ru")->solverClueLabelAcross(""), "\u0413");
}

}  // namespace
}  // namespace quillet
