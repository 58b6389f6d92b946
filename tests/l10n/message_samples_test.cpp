// Sample outputs of the catalogue, byte for byte: plural choices, numbers, spacing, inheritance.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"

namespace quillet {
namespace {

using Call = std::function<std::string(const AppLocalizations&)>;

// One expectation: which catalogue to open, what to ask of it and the exact text that must come
// back.
struct Sample {
  const char* locale;
  // Takes the base class, so the same kind of call works on whichever locale is looked up. The
  // lambdas below are generic just to spare the type name.
  Call call;
  std::string expected;
};

// Goes on after a mismatch, so one run lists the failing samples together. A failure shows the
// locale and both texts but not the getter.
void expectSamples(const std::vector<Sample>& samples) {
  for (const Sample& s : samples) {
    // The catalogue is held in a local variable while the call borrows it by reference.
    auto catalogue = lookupAppLocalizations(s.locale);
    EXPECT_EQ(s.call(*catalogue), s.expected) << s.locale;
  }
}

// Captures the number by value, because the returned call runs long after this function has ended.
Call deletedCount(long long n) {
  return [n](const AppLocalizations& l) { return l.homeDeletedCount(n); };
}

// The expected texts are written out in full, since a wrong plural form often differs by no more
// than an ending: 21 gives "кроссворд", 22 "кроссворда" and 11 "кроссвордов".
TEST(MessageSamples, PluralChoices) {
  // Numbers are inserted without grouping, so 12345 stays as it is. A message with two numbers
  // chooses twice: for 21 days and 4 weeks Russian writes "21 день" and "4 недели", and for 5 and
  // 21 "5 дней" and "21 неделю". A one form may drop the number where it means 1 alone, as in
  // English "a puzzle", or where no form of the message shows it. That is why Russian gives the
  // singular "Читаем PDF…" for 21 files.
  expectSamples({
      {"en", [](auto& l) { return l.homeCountLine(1, 0); }, "1 puzzle · 0 done"},
      {"en", [](auto& l) { return l.homeCountLine(12, 1); }, "12 puzzles · 1 done"},
      {"en", deletedCount(1000), "Deleted 1000 puzzles."},
      {"de", deletedCount(12345), "12345 Rätsel gelöscht."},
      {"en", [](auto& l) { return l.homeHostLibraryCount(0); }, "The host's library · 0 puzzles"},
      {"en", [](auto& l) { return l.homeHostLibraryCount(1); }, "The host's library · a puzzle"},
      {"fi", [](auto& l) { return l.homeHostLibraryCount(3); },
       "Järjestäjän kirjasto · 3 ristikkoa"},
      // Russian: one for 1 and 21, few for 2 to 4 and 22, many for 0, 5 to 20 and 111.
      {"ru", deletedCount(1), "Удалён 1 кроссворд."},
      {"ru", deletedCount(21), "Удалён 21 кроссворд."},
      {"ru", deletedCount(2), "Удалено 2 кроссворда."},
      {"ru", deletedCount(22), "Удалено 22 кроссворда."},
      {"ru", deletedCount(0), "Удалено 0 кроссвордов."},
      {"ru", deletedCount(11), "Удалено 11 кроссвордов."},
      {"ru", deletedCount(111), "Удалено 111 кроссвордов."},
      // Polish: one only for 1, few for 2 to 4 and 22 to 24, many for 0, 5 to 21, 112.
      {"pl", deletedCount(1), "Usunięto 1 krzyżówkę."},
      {"pl", deletedCount(4), "Usunięto 4 krzyżówki."},
      {"pl", deletedCount(22), "Usunięto 22 krzyżówki."},
      {"pl", deletedCount(21), "Usunięto 21 krzyżówek."},
      {"pl", deletedCount(12), "Usunięto 12 krzyżówek."},
      {"pl", deletedCount(112), "Usunięto 112 krzyżówek."},
      {"pl", deletedCount(0), "Usunięto 0 krzyżówek."},
      // 0 takes the one form in fr (which shows the count); Portuguese puts 1 alone in its one
      // form.
      {"fr", [](auto& l) { return l.statsStreakDays(0); }, "0 jour"},
      {"fr_CA", [](auto& l) { return l.statsStreakDays(2); }, "2 jours"},
      {"pt_BR", [](auto& l) { return l.statsStreakDays(0); }, "0 dias"},
      {"pt_BR", [](auto& l) { return l.statsStreakDays(1); }, "1 dia"},
      {"pt_PT", [](auto& l) { return l.statsStreakDays(0); }, "0 dias"},
      {"pt_PT", [](auto& l) { return l.statsStreakDays(1); }, "1 dia"},
      {"pt", [](auto& l) { return l.statsStreakDays(0); }, "0 days"},
      {"pt", [](auto& l) { return l.homeCountLine(0, 1); }, "0 puzzles · 1 done"},
      {"es", [](auto& l) { return l.statsStreakDays(1000000); }, "1000000 días"},
      {"en", [](auto& l) { return l.statsStreakDays(0); }, "0 days"},
      {"ru", [](auto& l) { return l.homeAddingPuzzles(21); }, "Добавляем 21 кроссворд…"},
      {"ru", [](auto& l) { return l.pdfImportReading(21); }, "Читаем PDF…"},
      {"ru", [](auto& l) { return l.pdfImportReading(2); }, "Читаем PDF-файлы…"},
      {"en", [](auto& l) { return l.pdfImportAdded(1); }, "Added the puzzle."},
      {"en", [](auto& l) { return l.pdfImportAdded(3); }, "Added 3 puzzles."},
      {"en", [](auto& l) { return l.pdfImportMissing(1); },
       "One clue couldn't be read and will be blank."},
      {"en", [](auto& l) { return l.ownGridKeepPartyMore(12); }, "(12 more squares filled)"},
      {"en", [](auto& l) { return l.statsHeatmapSemantics(1, 4); },
       "Puzzles solved on 1 day of the last 4 weeks"},
      {"ru", [](auto& l) { return l.statsHeatmapSemantics(21, 4); },
       "Кроссворды решались 21 день за последние 4 недели"},
      {"ru", [](auto& l) { return l.statsHeatmapSemantics(5, 21); },
       "Кроссворды решались 5 дней за последние 21 неделю"},
      {"en", [](auto& l) { return l.statsTrendLine(1); },
       "Your last timed solve, oldest at the left"},
      // Every form that more than one number falls into shows the count: ru 21 takes the one
      // form, fr 0 too.
      {"ru", [](auto& l) { return l.statsTrendLine(1); },
       "1 последнее решение на время, старые слева"},
      {"ru", [](auto& l) { return l.statsTrendLine(21); },
       "21 последнее решение на время, старые слева"},
      {"ru", [](auto& l) { return l.statsTrendLine(3); },
       "3 последних решения на время, старые слева"},
      {"ru", [](auto& l) { return l.statsTrendLine(11); },
       "11 последних решений на время, старые слева"},
      {"fr", [](auto& l) { return l.statsTrendLine(0); },
       "0 dernière résolution chronométrée, la plus ancienne à gauche"},
      {"fr", [](auto& l) { return l.statsTrendLine(1); },
       "1 dernière résolution chronométrée, la plus ancienne à gauche"},
      {"fr", [](auto& l) { return l.statsTrendLine(2); },
       "2 dernières résolutions chronométrées, la plus ancienne à gauche"},
      {"fr", [](auto& l) { return l.castClaimShowing(0); }, "0 télé affiche cette grille."},
      {"ru", [](auto& l) { return l.feedsWithdrawnNotice(21); },
       "21 лента больше недоступна в QUILLET."},
  });
}

// Star ratings show one decimal even for a whole number, while counts stay whole; the two meet in
// one message, where each has to keep its own format.
TEST(MessageSamples, NumbersAndArguments) {
  // The solver message takes the count first and the stars second, whatever order the sentence
  // uses: 1 and 5 give "5.0 stars from 1 rating". Both arguments are numbers, so swapping them
  // would still compile. Inserted text is not read again as a pattern, so braces, quotes and a
  // dollar sign come through. In the last sample the literal is split before the 4 because a hex
  // escape takes in the digits that follow it, and "\x804" would be one escape.
  expectSamples({
      {"en", [](auto& l) { return l.libraryStarsLabel(4); }, "4.0 stars"},
      {"en", [](auto& l) { return l.libraryStarsLabel(4.25); }, "4.3 stars"},
      {"en", [](auto& l) { return l.libraryStarsLabel(4.95); }, "5.0 stars"},
      {"en_GB", [](auto& l) { return l.libraryStarsLabel(3.66); }, "3.7 stars"},
      {"de", [](auto& l) { return l.libraryStarsLabel(4.25); }, "4,3 Sterne"},
      {"fr", [](auto& l) { return l.libraryStarsLabel(4.25); }, "4,3 étoiles"},
      {"ru", [](auto& l) { return l.libraryStarsLabel(4.25); }, "4,3 звезды"},
      {"pl", [](auto& l) { return l.libraryStarsLabel(3); }, "Gwiazdki: 3,0"},
      {"en", [](auto& l) { return l.libraryStarsFromSolvers(1, 5); }, "5.0 stars from 1 rating"},
      {"pl", [](auto& l) { return l.libraryStarsFromSolvers(5, 4.25); }, "Gwiazdki: 4,3, 5 ocen"},
      {"fi", [](auto& l) { return l.libraryStarsFromSolvers(1, 4); }, "4,0 tähteä, 1 arvio"},
      {"fr", [](auto& l) { return l.libraryStarsFromSolvers(0, 3.66); }, "3,7 étoiles, 0 note"},
      // Texts are inserted unchanged, whatever they hold.
      {"en", [](auto& l) { return l.homeDeletedNamed("{a} \"b\" $c"); }, "Deleted “{a} \"b\" $c”."},
      {"en", [](auto& l) { return l.homeMarkedDone(""); }, "Marked “” done."},
      {"en", [](auto& l) { return l.solverLineRow("IV"); }, "Row IV"},
      {"en", [](auto& l) { return l.solverLineColumn("4"); }, "Column 4"},
      {"de", [](auto& l) { return l.pdfImportErrorTitle("a.pdf"); },
       "a.pdf konnte nicht gelesen werden"},
      {"nl", [](auto& l) { return l.pdfImportErrorTitle("a.pdf"); }, "Kan a.pdf niet lezen"},
      {"fi", [](auto& l) { return l.statsSetByHand("5 päivää", "3.1.2026"); },
       "Asetettu käsin: 5 päivää (päivänä 3.1.2026)"},
      {"en", [](auto& l) { return l.libraryYourStarsChip(l10nSlot(), 4); },
       "You \xEE\x80\x80"
       "4"},
  });
}

// The codes are those of the feed languages, not of the catalogues: Norwegian is "no" here, and
// "nb" counts as unknown.
TEST(MessageSamples, SelectByCaseAndTypePrefix) {
  // A type prefix is dropped before the comparison, so "Lang.fr" is matched as "fr". An empty or
  // unknown code gets the name for other languages in the catalogue's own language, as the Russian
  // sample shows.
  expectSamples({
      {"en", [](auto& l) { return l.feedLanguageName("no"); }, "Norwegian"},
      {"en", [](auto& l) { return l.feedLanguageName("nb"); }, "Other languages"},
      {"en", [](auto& l) { return l.feedLanguageName(""); }, "Other languages"},
      {"en", [](auto& l) { return l.feedLanguageName("ja"); }, "Other languages"},
      {"en", [](auto& l) { return l.feedLanguageName("Lang.fr"); }, "French"},
      {"de", [](auto& l) { return l.feedLanguageName("de"); }, "Deutsch"},
      {"ru", [](auto& l) { return l.feedLanguageName("xx"); }, "Другие языки"},
  });
}

// These characters are easy to lose in an editor, since a no-break space looks like a plain one
// and a quotation mark like its mirror image.
TEST(MessageSamples, FrenchSpacingAndQuotes) {
  // French puts a narrow no-break space before a question or exclamation mark, and a full no-break
  // space before a colon and inside its guillemets; the Canadian table follows the same habit for
  // the exclamation mark. The escapes make the two widths visible. Danish turns its guillemets
  // inwards, German opens low and closes high, and Swedish uses the same mark on both sides.
  expectSamples({
      {"fr", [](auto& l) { return l.homeDeleteTitle(); }, "Supprimer cette grille\u202F?"},
      {"fr", [](auto& l) { return l.homePrintFailed("x"); }, "Impossible d'imprimer\u00A0: x"},
      {"fr", [](auto& l) { return l.homeDeletedNamed("Le Monde"); },
       "«\u00A0Le Monde\u00A0» supprimée."},
      {"fr_CA", [](auto& l) { return l.homeRateTitle(); }, "Bien joué\u202F!"},
      {"de", [](auto& l) { return l.homeDeletedNamed("Zeit"); }, "„Zeit“ gelöscht."},
      {"da", [](auto& l) { return l.homeDeletedNamed("Ugens"); }, "»Ugens« er slettet."},
      {"sv", [](auto& l) { return l.homeDeletedNamed("DN"); }, "”DN” har raderats."},
  });
}

// A regional table rewords some texts and shares the rest with its base, so both sorts are
// sampled.
TEST(MessageSamples, RegionalAndSharedTexts) {
  // The pt sample reads "Favorites" and not "Favourites": that catalogue follows American English,
  // not the British table.
  expectSamples({
      {"en_GB", [](auto& l) { return l.themesFirstColor(); }, "First colour"},
      {"en_GB", [](auto& l) { return l.themesCustom(); }, "Custom"},
      {"en_GB", [](auto& l) { return l.libraryFavoritesHeading(); }, "Favourites"},
      {"en_GB", [](auto& l) { return l.solverSettingsKeyboardLayoutAuto(); }, "Puzzle's language"},
      {"fr", [](auto& l) { return l.printPaperLetter(); }, "Lettre US"},
      {"fr_CA", [](auto& l) { return l.printPaperLetter(); }, "Lettre"},
      {"pt", [](auto& l) { return l.libraryFavoritesHeading(); }, "Favorites"},
  });
  // The catalogues are spelled out because the list of offered languages would miss pt, which can
  // be looked up but is refused as a language choice.
  for (const char* locale : {"en", "en_GB", "da", "de", "es", "fi", "fr", "fr_CA", "it", "nb", "nl",
                             "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"}) {
    auto l = lookupAppLocalizations(locale);
    // A name that is the same in all the catalogues, so a translated one fails here.
    EXPECT_EQ(l->themesEmber(), "Corvane") << locale;
    // Two separate keys must give the same sentence; changing one of them in a table means
    // changing the other.
    EXPECT_EQ(l->homePrintFailed("e"), l->printCouldNotPrint("e")) << locale;
    // The product and store names must survive translation, though their place in the sentence is
    // free.
    EXPECT_NE(l->tipsThanks().find("QUILLET"), std::string::npos) << locale;
    EXPECT_NE(l->tipsPending().find("Google Play"), std::string::npos) << locale;
  }
}

// Keys that the tables of other screens define but whose texts must match these ones in every
// locale; checked whenever both keys are in the catalogue.
TEST(MessageSamples, TextsSharedWithOtherKeys) {
  // Two keys whose rendered texts are compared by name, so that a key can be listed here without a
  // getter call that has to compile.
  struct Pair {
    const char* key;
    const char* same;
    bool english;  // also in en, en_GB and pt
  };
  // The last pair is compared in the translated tables alone, since the English wordings of the
  // two keys may differ.
  const Pair pairs[] = {
      {"pdfImportFieldDate", "libraryDateChip", true},
      {"pdfImportFieldCopyright", "puzzleInfoCopyright", true},
      {"printUntitled", "solverUntitled", true},
      {"printByline", "puzzleInfoByline", true},
      {"solverSettingsKeyboardLayoutAuto", "puzzleInfoLanguage", false},
  };
  for (const char* locale : {"en", "en_GB", "da", "de", "es", "fi", "fr", "fr_CA", "it", "nb", "nl",
                             "pl", "pt", "pt_BR", "pt_PT", "ru", "sv"}) {
    auto l = lookupAppLocalizations(locale);
    std::map<std::string, std::string> all;
    // Renders the messages with one fixed set of arguments and hands over key and text. As both
    // keys of a pair receive the same values, texts with placeholders can be compared directly.
    l10n::renderEverySample(*l, "Ann", 3, 4.0, [&](std::string_view key, const std::string& text) {
      // The key is copied into a string, so the map does not depend on how long the view stays
      // valid.
      all.emplace(std::string(key), text);
    });
    // pt belongs here because it holds the English texts.
    const bool englishTable = std::string(locale) == "en" || std::string(locale) == "en_GB" ||
                              std::string(locale) == "pt";
    for (const Pair& p : pairs) {
      // The presence checks must come before the lookup below: indexing the map with an unknown
      // key would insert an empty text, and two absent keys would then pass as equal.
      if (!all.count(p.key) || !all.count(p.same) || (!p.english && englishTable)) continue;
      EXPECT_EQ(all[p.key], all[p.same]) << locale << " " << p.key << " / " << p.same;
    }
    // The separator of a list of names is a comma and a space in every locale.
    if (all.count("partyNameListSeparator")) {
      EXPECT_EQ(all["partyNameListSeparator"], ", ") << locale;
    }
  }
}

// Follows a text the whole way: the slot goes in as an ordinary argument, the catalogue places it
// where the language wants it, and the split finds it again.
TEST(MessageSamples, SlotSplitsTheStarChip) {
  auto de = lookupAppLocalizations("de");
  // One element is announced, matching slot 0. With none announced the marker would stay in the
  // text and the result would be a single span.
  const auto spans = l10nSpans(de->libraryYourStarsChip(l10nSlot(), 5), 1);
  // Must hold before the spans are indexed.
  ASSERT_EQ(spans.size(), 3u);
  // The space belongs to the text in front of the element, and none follows it, so a screen that
  // wants a gap before the number has to add it.
  EXPECT_EQ(spans[0].text, "Du ");
  EXPECT_EQ(spans[1].kind, L10nSpan::Kind::element);
  EXPECT_EQ(spans[2].text, "5");
}

}  // namespace
}  // namespace quillet
