// The library, account, import, feed and add-puzzles messages as the screens see them: plural
// choices at the numbers where the locales part ways, the one real-number message, selects,
// inherited locales and the texts that travel outside the program.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"

namespace quillet {
namespace {

// Returns a catalogue of the caller's own. In a chained call it lives until the end of the
// statement, which is long enough because the getters' results are compared or stored as strings.
std::unique_ptr<AppLocalizations> at(const char* locale) {
  return lookupAppLocalizations(locale);
}

// One message holds two plurals, and each must be chosen by its own number, not by the first one.
TEST(LibraryMessages, SectionCountsChooseEachPluralOnItsOwn) {
  struct Case {
    const char* locale;
    long long total;
    long long done;
    const char* expected;
  };
  // In Russian, 21 takes the one form while the 0 beside it takes many. Polish keeps its one form
  // for 1 alone, so 21 takes many and 22 takes few. In French the 0 gives the singular "finie"
  // next to the plural "grilles".
  const Case cases[] = {
      {"en", 12, 0, "12 puzzles, 0 done"},
      {"en", 1, 1, "1 puzzle, 1 done"},
      // Portuguese puts 0 in the other form, French in the one form.
      {"pt_BR", 12, 0, "12 cruzadinhas, 0 feitas"},
      {"pt_PT", 1, 0, "1 grelha, 0 feitas"},
      {"fr", 12, 0, "12 grilles, 0 finie"},
      {"fr_CA", 2, 2, "2 grilles, 2 finies"},
      {"ru", 21, 0, "21 кроссворд, 0 решено"},
      {"ru", 22, 11, "22 кроссворда, 11 решено"},
      {"pl", 21, 0, "21 krzyżówek, 0 ukończonych"},
      {"pl", 22, 22, "22 krzyżówki, 22 ukończone"},
      {"pl", 1, 1, "1 krzyżówka, 1 ukończona"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(at(c.locale)->libraryFeedCounts(c.total, c.done), c.expected)
        << c.locale << " " << c.total;
  }
}

// Takes messages at the numbers where a wrong rule or a missing form would show: 0, 1, 5, 21, 22
// and 31.
TEST(LibraryMessages, PluralFormsAtTheBoundaries) {
  EXPECT_EQ(at("pl")->homeNewFromFeeds(22), "22 nowe krzyżówki z twoich kanałów.");
  EXPECT_EQ(at("pl")->homeNewFromFeeds(5), "5 nowych krzyżówek z twoich kanałów.");
  EXPECT_EQ(at("ru")->homeNewFromFeeds(21), "21 новый кроссворд из твоих лент.");
  EXPECT_EQ(at("ru")->playtestersUnnamedOnly(21),
            "21 тестировщик без имени — по собственному желанию.");
  // The same 21 that took the singular in Russian takes the many form here.
  EXPECT_EQ(at("pl")->playtestersUnnamedOnly(21), "21 osób, które wolały pozostać anonimowe.");
  // Only an other form in English: the count reads in the plural sentence.
  EXPECT_EQ(at("en")->playtestersUnnamedMore(1), "…and 1 more who preferred not to be named.");
  EXPECT_EQ(at("sv")->playtestersUnnamedMore(1), "…och 1 till som inte ville bli namngiven.");
  // The English one form stands for 1 alone and may leave the number out. Russian below has to
  // show it, since its one form also serves 21.
  EXPECT_EQ(at("en")->splashOpenedFiles(1), "Press Play Now! to add the file you opened.");
  EXPECT_EQ(at("ru")->splashOpenedFiles(1), "Нажми «Играть!», чтобы добавить 1 открытый файл.");
  EXPECT_EQ(at("fr")->librarySelectedCount(1), "1 sélectionnée");
  // The rating arrives as finished text, so just the count is worked out here: 1 reads "once", 0
  // falls to the other form.
  EXPECT_EQ(at("en")->ratingsStarsLine("4.0", 1), "4.0 stars, finished once");
  EXPECT_EQ(at("en")->ratingsStarsLine("4.0", 0), "4.0 stars, finished 0 times");
  EXPECT_EQ(at("ru")->datedListGetAllTitle(31), "Скачать 31 кроссворд?");
  EXPECT_EQ(at("en")->datedListGetAllTitle(31), "Get 31 puzzles?");
  EXPECT_EQ(at("en")->feedsStatusInLibrary(0), "0 in your library");
  EXPECT_EQ(at("en")->feedsBrowseSearchHint(0), "Search 0 puzzles");
  // A form of its own for 0 replaces the number by words.
  EXPECT_EQ(at("ru")->calendarMonthInLibrary(0), "В библиотеке ни одного");
  EXPECT_EQ(at("en")->calendarMonthInLibrary(1), "1 in your library");
  // 0 takes the plural noun in Portuguese and 1 the singular, the reverse of what French does with
  // 0.
  EXPECT_EQ(at("pt_BR")->datedListFailed(0), "Não foi possível baixar 0 cruzadinhas agora.");
  EXPECT_EQ(at("pt_BR")->datedListFailed(1), "Não foi possível baixar 1 cruzadinha agora.");
}

TEST(LibraryMessages, CommunityLineFormatsTheAverageInTheLocale) {
  // The half in 4.25 rounds up to 4.3; the locale decides the decimal sign, here a point and in
  // German a comma.
  EXPECT_EQ(at("en")->libraryCommunityLine(4.25, 12), "4.3 · 12 ratings");
  EXPECT_EQ(at("de")->libraryCommunityLine(4.25, 12), "4,3 · 12 Bewertungen");
  // A whole number still shows one decimal.
  EXPECT_EQ(at("en_GB")->libraryCommunityLine(5, 1), "5.0 · 1 rating");
  // Rounding carries into the whole part, 4.95 giving 5,0, while the 3 picks the Russian few form
  // by itself.
  EXPECT_EQ(at("ru")->libraryCommunityLine(4.95, 3), "5,0 · 3 оценки");
  EXPECT_EQ(at("en")->libraryPercentFilled(100), "100% filled");
  EXPECT_EQ(at("pl")->libraryPercentFilled(100), "Wypełniono 100%");
  // German puts a no-break space before the percent sign, Polish none. The escape keeps that
  // visible, as the two kinds of space look alike in an editor.
  EXPECT_EQ(at("de")->libraryPercentFilled(7), "7\u00a0% ausgefüllt");
}

// A select compares its argument with fixed words, and whatever matches none of them gets the
// other form.
TEST(LibraryMessages, SelectsFallBackToTheirOtherForm) {
  auto en = at("en");
  EXPECT_EQ(en->formatClueDoesntMatchGrid("12", "across"), "Clue 12 Across doesn't match the grid");
  EXPECT_EQ(en->formatClueDoesntMatchGrid("12", "down"), "Clue 12 Down doesn't match the grid");
  // Down is the fallback wording, so an empty direction reads as Down and not as a gap.
  EXPECT_EQ(en->formatClueDoesntMatchGrid("12", ""), "Clue 12 Down doesn't match the grid");
  EXPECT_EQ(en->formatGridDoesntMatchSize("puzzle"),
            "The puzzle grid doesn't match the puzzle size");
  EXPECT_EQ(en->formatGridDoesntMatchSize(""), "The answers grid doesn't match the puzzle size");
  EXPECT_EQ(en->formatUnsupportedKind("fillIn"),
            "This is a fill-in puzzle. QUILLET can't play those yet.");
  // An unknown kind gives the general sentence and does not repeat the word passed in.
  EXPECT_EQ(en->formatUnsupportedKind("Sudoku"),
            "This is a kind of puzzle QUILLET can't play yet.");
  // The branches hold whole sentences because the grammar differs: "jugarlas" agrees with the
  // feminine "sopa", "jugarlos" below with the masculine "crucigrama".
  EXPECT_EQ(at("es")->formatUnsupportedKind("wordSearch"),
            "Es una sopa de letras. QUILLET aún no puede jugarlas.");
  EXPECT_EQ(at("es")->formatUnsupportedKind("codeword"),
            "Es un crucigrama cifrado. QUILLET aún no puede jugarlos.");
}

TEST(LibraryMessages, PublishingSentenceAndImportSummaryComposeFromParts) {
  auto en = at("en");
  // Built from the inside out. The pair joins the last two days with "and", the list puts Monday
  // and a comma in front, then the publishing sentence wraps the list and the intro wraps the
  // sentence. A caller has to keep this order.
  const std::string days = en->calendarListMore(
      en->calendarMondays(), en->calendarListPair(en->calendarWednesdays(), en->calendarFridays()));
  EXPECT_EQ(en->calendarIntro(en->calendarPublishesOn(days)),
            "Puzzles on Mondays, Wednesdays and Fridays. Pick a day to add its puzzle.");
  auto de = at("de");
  // The weekday getters return the form the sentence needs, here the lower-case adverbs "montags"
  // and so on, so they are not weekday names for use elsewhere.
  EXPECT_EQ(de->calendarPublishesOn(de->calendarListMore(
                de->calendarMondays(),
                de->calendarListPair(de->calendarWednesdays(), de->calendarFridays()))),
            "Rätsel gibt es montags, mittwochs und freitags.");
  auto ru = at("ru");
  EXPECT_EQ(ru->calendarPublishesOn(ru->calendarListMore(
                ru->calendarMondays(),
                ru->calendarListPair(ru->calendarWednesdays(), ru->calendarFridays()))),
            "Кроссворды по понедельникам, средам и пятницам.");
  // The intro accepts a ready sentence of either sort, with named days or for daily puzzles.
  EXPECT_EQ(en->calendarIntro(en->calendarEveryDay()),
            "A puzzle every day. Pick a day to add its puzzle.");

  // The caller joins the parts and supplies the separator; a part with nothing to report can thus
  // be left out.
  const std::string parts = en->importSummaryAdded(3) + " · " + en->importSummaryDuplicates(2) +
                            " · " + en->importSummarySkipped(1);
  EXPECT_EQ(en->importSummaryLine(parts),
            "Added 3 puzzles · 2 already in your library · 1 skipped.");
  // French sets a no-break space before the colon, also when the text in front is a file name.
  EXPECT_EQ(at("fr")->importSkippedLine("a.puz", "x"), "a.puz\u00a0: x");
}

TEST(LibraryMessages, RegionalLocalesOverrideOnlyTheirWords) {
  auto fr = at("fr");
  auto ca = at("fr_CA");
  EXPECT_NE(fr->playtestersBody(), ca->playtestersBody());
  EXPECT_NE(ca->playtestersBody().find("bogue"), std::string::npos);
  EXPECT_NE(ca->accountPrivacySummary().find("adresse courriel"), std::string::npos);
  EXPECT_NE(ca->signInGoogleLine().find("adresse courriel"), std::string::npos);
  // A text that fr_CA does not reword must come out the same as in fr.
  EXPECT_EQ(fr->feedsKeepNewest(30), ca->feedsKeepNewest(30));
  EXPECT_EQ(at("en_GB")->feedsKeepNewest(30), "Keep the newest 30");
  // pt holds the English texts, plural choices included.
  auto pt = at("pt");
  auto en = at("en");
  // At 1000000 the Portuguese rule picks the many form where English picks other, so this number
  // shows whether pt still ends at the same text.
  for (long long n : {0LL, 1LL, 2LL, 21LL, 1000000LL}) {
    EXPECT_EQ(pt->libraryFeedCounts(n, n), en->libraryFeedCounts(n, n)) << n;
    EXPECT_EQ(pt->addPuzzlesFeedFoundBody(n, "Daily"), en->addPuzzlesFeedFoundBody(n, "Daily"))
        << n;
  }
}

TEST(LibraryMessages, TextsThatLeaveTheProgramKeepTheirLayout) {
  // The text is written out as a file, so its blank lines and final line break are part of the
  // message.
  EXPECT_EQ(at("en")->recoveryKeyFileText("QL1-ABCD"),
            "QUILLET recovery key\n\nQL1-ABCD\n\nThis key turns on sync on your devices. Anyone "
            "who has it can "
            "read and change your synced puzzles, so keep it private.\n");
  // Stored as a copy, since the French catalogue is gone after this statement.
  const std::string fr = at("fr")->recoveryKeyFileText("K");
  EXPECT_EQ(fr.substr(0, fr.find('\n')), "Clé de récupération QUILLET");
  EXPECT_EQ(fr.back(), '\n');
  // The security line names the product's page, whatever link it is handed.
  EXPECT_EQ(at("en")->accountSecurityLink("ignored").find("ignored"), std::string::npos);
  EXPECT_EQ(at("ru")->feedDirectoryAdd(1), "Добавить 1");
  EXPECT_EQ(at("en")->feedDirectoryAdd(0), "Add (0)");
  // The three spaces before the bracket belong to the text.
  EXPECT_EQ(at("en")->librarySearchHint(), "Search titles, authors, notes or dates   (Ctrl+F)");
  EXPECT_EQ(at("en")->playtestersBody(),
            "Every puzzle you tried, every bug you found and every \"what if\" you asked made "
            "QUILLET better. "
            "Thank you for playing it first.");
}

}  // namespace
}  // namespace quillet
