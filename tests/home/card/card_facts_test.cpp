/*
 * Tests the texts, tones and flags that a home card and the info dialog show, as plain values
 * without a widget. Each test fills the fixture's library, settings and summaries, then has card()
 * or info() build a fresh view and model over them and compares the facts that come back. Tests
 * whose entries are all read through one model build that model themselves. An entry is found in
 * two ways: the done marks and star ratings go by its name, the solve summaries and community
 * stars by its puzzle key.
 */
#include "home/card/card_facts.hpp"

#include <gtest/gtest.h>

#include "home/model/library_fixture.hpp"
#include "home/model/library_model.hpp"
#include "l10n/l10n.hpp"
#include "stats/ratings/ratings.hpp"
#include "support/comma_locale.hpp"
#include "support/puz_builder.hpp"

using namespace quillet;
using namespace quillet::home_card;

namespace {

class CardFactsTest : public test::LibraryFixture {
 protected:
  // The current language is shared by the whole process, so a test that switches to German would
  // otherwise change the texts the next test reads.
  void TearDown() override { L10n::setCurrent(L10n::resolve("en_US")); }

  // The facts of the first entry under the fixture's settings and summaries.
  CardFacts card(bool hasPuzzle = true, PartyRole party = {}) {
    // The view and model are made anew on each call, so a test can change settings or summaries
    // between two calls and get the new facts.
    const auto v = view();
    return cardFacts(home_model::LibraryModel(v), entries[0], hasPuzzle, party);
  }
  // Without a puzzle the facts come from the entry alone; without a ratings store there is no
  // players line.
  InfoFacts info(const std::optional<PuzFile>& puzzle = std::nullopt,
                 const Ratings* ratings = nullptr) {
    const auto v = view();
    return infoFacts(home_model::LibraryModel(v), entries[0], puzzle, ratings);
  }
  void played(double progress, int seconds) {
    // The key is "kp" for the entry named "p". Assignment replaces an earlier summary, so a test
    // may call this repeatedly.
    summaries["kp"] = SolveSummary{progress, seconds, {}};
  }
  // Done marks go by entry name, and emplace leaves an existing mark as it is.
  void markDone() { settings.completed.emplace("p", "2026-01-01"); }

  // Drops the tones, for tests that compare only wording and order.
  static std::vector<std::string> texts(const std::vector<PillFact>& pills) {
    std::vector<std::string> out;
    for (const PillFact& pill : pills) out.push_back(pill.text);
    return out;
  }
};

TEST_F(CardFactsTest, PillsFollowTheEntrysState) {
  struct Case {
    const char* what;
    std::optional<SolveSummary> summary;
    bool done;
    int stars;
    std::vector<std::string> wide;
    std::vector<std::string> compact;
    // Kept apart from `stars` because a stored rating does not show by itself: "a third" has 4
    // stars but expects 0 here, since the puzzle is not done.
    int yourStars;
  } cases[] = {
      {"never played", std::nullopt, false, 0, {"UP NEXT", "15×15"}, {"UP NEXT"}, 0},
      {"two seconds, no letters",
       SolveSummary{0, 2, {}},
       false,
       0,
       {"UP NEXT", "15×15"},
       {"UP NEXT"},
       0},
      {"almost complete",
       SolveSummary{0.999, 754, {}},
       false,
       0,
       {"UP NEXT", "15×15", "IN PROGRESS · 100% · 12:34"},
       {"UP NEXT", "100%"},
       0},
      {"a third",
       SolveSummary{0.333, 0, {}},
       false,
       4,
       {"UP NEXT", "15×15", "IN PROGRESS · 33%"},
       {"UP NEXT", "33%"},
       0},
      {"done and rated",
       SolveSummary{1, 754, {}},
       true,
       4,
       {"UP NEXT", "15×15", "DONE · 12:34"},
       {"UP NEXT", "DONE"},
       4},
      {"done without a time",
       std::nullopt,
       true,
       0,
       {"UP NEXT", "15×15", "DONE"},
       {"UP NEXT", "DONE"},
       0},
  };
  library({{.name = "p", .feed = "daily"}});
  entries[0].size = "15×15";
  for (const Case& c : cases) {
    // The cases share one entry, so everything the last case stored has to go first. A leftover
    // rating would even win, as emplace does not overwrite.
    summaries.clear();
    settings.completed.clear();
    settings.ratings.clear();
    if (c.summary) summaries["kp"] = *c.summary;
    if (c.done) markDone();
    if (c.stars) settings.ratings.emplace("p", c.stars);
    const CardFacts f = card();
    // The percentage is rounded, so 0.999 reads 100%, yet the pill stays IN PROGRESS because only
    // the done mark makes it DONE. 754 seconds are 12 × 60 + 34, hence 12:34. With 0 seconds the
    // time is left out, as in "a third", and with no progress the whole pill is, even after two
    // seconds of play.
    EXPECT_EQ(texts(f.widePills), c.wide) << c.what;
    EXPECT_EQ(texts(f.compactPills), c.compact) << c.what;
    EXPECT_EQ(f.yourStars, c.yourStars) << c.what;
  }
  // A party guest never sees the own-stars chip.
  EXPECT_EQ(card(true, {.active = true, .guest = true}).yourStars, 0);
}

TEST_F(CardFactsTest, PillColoursAndThePrintEdition) {
  library({{.name = "p", .feed = "daily"}});
  entries[0].size = "5×5";
  // Setting the path is enough for the PRINT EDITION pill; the test writes no such file.
  entries[0].officialPdfPath = "/lib/p.print.pdf";
  played(0.5, 10);
  const CardFacts f = card();
  // Compares text, tone and order together: the print pill comes after the size and before the
  // progress.
  EXPECT_EQ(f.widePills, (std::vector<PillFact>{{"UP NEXT", PillTone::primary},
                                                {"5×5", PillTone::sky},
                                                {"PRINT EDITION", PillTone::pink},
                                                {"IN PROGRESS · 50% · 0:10", PillTone::amber}}));
  EXPECT_EQ(f.compactPills.back(), (PillFact{"50%", PillTone::amber}));
  // The summary still says half solved. The done mark outranks it, and only the time of 0:10 is
  // carried over.
  markDone();
  EXPECT_EQ(card().widePills.back(), (PillFact{"DONE · 0:10", PillTone::done}));
}

// The label looks at the party first, then at the done mark and the progress. The tooltip looks at
// the missing crossword file first, so a PDF in a party still says why it cannot be played.
TEST_F(CardFactsTest, PlayLabelAndTooltip) {
  struct Case {
    const char* what;
    bool crosswordFile;
    double progress;
    bool done;
    bool party;
    const char* label;
    const char* tooltip;
  } cases[] = {
      {"fresh", true, 0, false, false, "Play", "Solve on screen (Ctrl+Enter)"},
      {"started", true, 0.4, false, false, "Continue", "Solve on screen (Ctrl+Enter)"},
      {"done", true, 0.4, true, false, "Play", "Solve on screen (Ctrl+Enter)"},
      {"party, started", true, 0.4, false, true, "Play for the party",
       "Everyone in the party solves it (Ctrl+Enter)"},
      {"PDF only", false, 0, false, false, "Play", "This puzzle is a PDF only"},
      {"PDF only in a party", false, 0, false, true, "Play for the party",
       "This puzzle is a PDF only"},
  };
  library({{.name = "p", .feed = "daily"}});
  for (const Case& c : cases) {
    summaries.clear();
    settings.completed.clear();
    // The entry's path and the hasPuzzle flag passed to card() below have to agree; both follow
    // crosswordFile.
    entries[0].puzPath = c.crosswordFile ? std::optional<std::string>("/lib/p.puz") : std::nullopt;
    // A case without progress gets no summary at all, rather than one filled with zeros.
    if (c.progress > 0) played(c.progress, 60);
    if (c.done) markDone();
    const CardFacts f = card(c.crosswordFile, {.active = c.party});
    EXPECT_EQ(f.playLabel, c.label) << c.what;
    EXPECT_EQ(f.playTooltip, c.tooltip) << c.what;
    EXPECT_EQ(f.canPlay, c.crosswordFile) << c.what;
    EXPECT_EQ(f.pdfSheet, !c.crosswordFile) << c.what;
  }
}

TEST_F(CardFactsTest, DoneAndRestartButtons) {
  library({{.name = "p", .feed = "daily"}});
  // Neither a summary nor a done mark exists yet, so there is nothing a restart could clear.
  CardFacts f = card();
  EXPECT_EQ(f.doneLabel, "Mark Done");
  EXPECT_EQ(f.compactDoneLabel, "Mark Done");
  EXPECT_EQ(f.doneTooltip, "Mark complete, rate it, and pick another (Ctrl+D)");
  EXPECT_FALSE(f.restartable);
  EXPECT_EQ(f.restartTooltip, "Nothing to restart yet");

  played(0, 2);  // two seconds, no letters: restartable
  f = card();
  EXPECT_TRUE(f.restartable);
  EXPECT_EQ(f.restartTooltip, "Restart puzzle");

  // With the summary gone, the done mark alone must keep the puzzle restartable.
  summaries.clear();
  markDone();
  f = card();
  EXPECT_TRUE(f.restartable);
  EXPECT_EQ(f.doneLabel, "Mark not done");
  EXPECT_EQ(f.compactDoneLabel, "Not done");
  EXPECT_EQ(f.doneTooltip, "Take off the done mark (Ctrl+D)");
}

TEST_F(CardFactsTest, BylinesJoinWhatIsThere) {
  // The four entries cover both parts, author only, date only and neither. The separator may
  // appear only between two parts, so the last byline is empty.
  library({{.name = "a", .date = test::localDay(2026, 3, 5), .author = "Ann"},
           {.name = "b", .author = "Bo"},
           {.name = "c", .date = test::localDay(2026, 3, 5)},
           {.name = "d"}});
  const auto v = view();
  const home_model::LibraryModel model(v);
  auto facts = [&](std::size_t i) { return cardFacts(model, entries[i], true); };
  EXPECT_EQ(facts(0).wideByline, "Thursday, March 5, 2026  ·  Ann");
  EXPECT_EQ(facts(0).compactByline, "Mar 5, 2026  ·  Ann");
  EXPECT_EQ(facts(1).wideByline, "Bo");
  EXPECT_EQ(facts(2).compactByline, "Mar 5, 2026");
  EXPECT_EQ(facts(3).wideByline, "");
}

TEST_F(CardFactsTest, CommunityLineHasOneDecimalInTheLanguagesForm) {
  library({{.name = "p", .feed = "daily"}, {.name = "q", .feed = "daily"}});
  // 4.46 tells rounding from cutting: one decimal gives 4.5, where cutting would give 4.4. The
  // entry "q" gets no stars and so takes the unrated text.
  stars["kp"] = 4.46;  // five ratings (the fixture's count)
  // Stays in force for the whole test: the English row must still print a point and the German one
  // a comma, so the decimal sign has to come from the chosen language.
  testing_support::CommaLocale comma;
  struct Case {
    const char* language;
    std::string rated;
    std::string unrated;
  } cases[] = {
      {"en_US", "4.5 · 5 ratings", "Not rated yet"},
      {"de", "4,5 · 5 Bewertungen", "Noch nicht bewertet"},
  };
  for (const Case& c : cases) {
    L10n::setCurrent(L10n::resolve(c.language));
    const auto v = view();
    const home_model::LibraryModel model(v);
    EXPECT_EQ(communityLine(model, entries[0]), c.rated) << c.language;
    EXPECT_EQ(communityLine(model, entries[1]), c.unrated) << c.language;
  }
}

// The info lines as "id: label: value".
std::vector<std::string> lines(const InfoFacts& f) {
  std::vector<std::string> out;
  for (const InfoLine& l : f.lines) out.push_back(l.id + ": " + l.label + ": " + l.value);
  return out;
}

TEST_F(CardFactsTest, InfoLinesOfAnUnfinishedPuzzle) {
  library({{.name = "p",
            .feed = "daily",
            .date = test::localDay(2026, 3, 5),
            .title = "Bright",
            .author = "Ann"}});
  entries[0].size = "15×15";
  // 0.42 becomes 42%, and 185 seconds become 3:05.
  played(0.42, 185);
  InfoFacts f = info();
  EXPECT_EQ(f.title, "Bright");
  EXPECT_EQ(lines(f), (std::vector<std::string>{
                          "by: By: Ann", "published: Published: Thursday, March 5, 2026",
                          "size: Size: 15×15", "progress: Progress: 42% · 3:05"}));
  // Empty rather than 0: the rating row is left out until the puzzle is done.
  EXPECT_FALSE(f.yourRating);
  EXPECT_TRUE(f.canSaveCopy);

  // A parsed puzzle gives the size with spaces around the sign, and its own notes and
  // copyright when the entry has none.
  quillet::testing::RawPuz raw;
  // Read row by row this is CAT, O.E and WED, with a block in the middle. That makes two words
  // across and two down, so four clues are needed.
  raw.solution = "CATO.EWED";
  raw.clues = {"Pet", "Bovine", "Colour", "Married"};
  raw.notes = "From the puzzle";
  raw.copyright = "(c) Ann";
  const PuzFile puzzle = PuzFile::parse(quillet::testing::buildPuz(raw));
  f = info(puzzle);
  // Index 2 is the size line, after "by" and "published". The parsed grid wins over the entry's
  // own "15×15".
  EXPECT_EQ(f.lines[2].value, "3 × 3");
  EXPECT_EQ(f.notes, "From the puzzle");
  EXPECT_EQ(f.copyright, "(c) Ann");
  entries[0].notes = "From the feed";
  entries[0].copyright = "© Feed";
  f = info(puzzle);
  EXPECT_EQ(f.notes, "From the feed");
  EXPECT_EQ(f.copyright, "© Feed");
}

TEST_F(CardFactsTest, InfoOfAFinishedPuzzle) {
  library({{.name = "p", .feed = "daily", .title = "x"}});
  entries[0].title.clear();
  // The language goes by puzzle key, unlike the done mark and the rating beside it.
  settings.puzzleLanguages.emplace("kp", "de");
  played(1, 754);
  markDone();
  settings.ratings.emplace("p", 3);
  InfoFacts f = info();
  EXPECT_EQ(f.title, "Untitled");
  // The status line takes the place of the progress line. Author, date and size are unknown here,
  // and each leaves its line out rather than showing it empty.
  EXPECT_EQ(lines(f), (std::vector<std::string>{"status: Status: Done · 12:34"}));
  EXPECT_EQ(f.yourRating, 3);
  EXPECT_EQ(f.language, "de");

  summaries.clear();
  settings.ratings.clear();
  f = info();
  EXPECT_EQ(lines(f), (std::vector<std::string>{"status: Status: Done"}));
  EXPECT_EQ(f.yourRating, 0);  // the row shows, with no star chosen
}

TEST_F(CardFactsTest, InfoRatingLineNeedsTheStoresStars) {
  library({{.name = "p", .feed = "daily"}});
  // The key begins with "a1", the name of the bucket in the JSON below that holds its stars.
  entries[0].key = "a1b2c3d4e5f60718";
  Ratings ratings{std::filesystem::path()};
  // A file without its secret reads only in part: the stars are what counts here.
  ratings.readText(R"({"buckets":{"a1":{"fetched":1,"stars":{"a1b2c3d4e5f60718":[42,12,30,9]}}}})");
  const auto stars = ratings.starsFor(entries[0].key);
  ASSERT_TRUE(stars);
  // The expected text is taken from the store's own line(), so this checks that the line is passed
  // on, not how it is worded.
  EXPECT_EQ(lines(info(std::nullopt, &ratings)),
            (std::vector<std::string>{"players: Rating: " + stars->line()}));
  EXPECT_TRUE(lines(info()).empty());
  entries[0].key = "b1b2c3d4e5f60718";  // nothing stored for it
  EXPECT_TRUE(lines(info(std::nullopt, &ratings)).empty());
}

TEST_F(CardFactsTest, SaveCopyNeedsAFileAndNoGuest) {
  library({{.name = "p", .feed = "daily"}});
  const auto v = view();
  const home_model::LibraryModel model(v);
  EXPECT_TRUE(infoFacts(model, entries[0], std::nullopt, nullptr).canSaveCopy);
  // The puzzle file is still there; being a guest is enough to refuse the copy.
  EXPECT_FALSE(infoFacts(model, entries[0], std::nullopt, nullptr, {.active = true, .guest = true})
                   .canSaveCopy);
  entries[0].puzPath.reset();
  EXPECT_FALSE(infoFacts(model, entries[0], std::nullopt, nullptr).canSaveCopy);
  // With no crossword file, a PDF alone is enough to save a copy.
  entries[0].pdfPath = "/lib/p.pdf";
  EXPECT_TRUE(infoFacts(model, entries[0], std::nullopt, nullptr).canSaveCopy);
}

}  // namespace
