/*
 * Checks the text a solver can send to a friend: the clue, the word's lengths, the letters so far
 * and the puzzle's title. askAbout builds a one-row game, types the given letters and asks for the
 * text of its across word, so each case needs no more than a clue and its squares. The last test
 * checks the two helpers beneath, which take the lengths off a clue and write them out again.
 */
#include "game/assist/ask_friend.hpp"

#include <gtest/gtest.h>

#include "game/model/game.hpp"
#include "game/model/xref.hpp"
#include "l10n/app_localizations.hpp"
#include "support/game_support.hpp"

using namespace quillet;
using quillet::testing::gridPuzzle;

namespace {

// Loaded on the first call and kept in a static, so the returned reference stays valid for the
// whole run.
const AppLocalizations& en() {
  static auto m = lookupAppLocalizations("en");
  return *m;
}

// A one-row puzzle whose across word has `clue` and holds `entries` (one per square,
// "" for an empty square, several letters for a rebus square).
std::string askAbout(const std::string& clue, const std::vector<std::string>& entries,
                     const std::string& title = "Sunday") {
  // The solution is a row of As as long as the entries. Typed letters need not match it, since the
  // text shows what was entered, right or wrong.
  Game g(gridPuzzle({std::string(entries.size(), 'A')}, {clue}, std::nullopt, title));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    // Square and direction are set again for each entry, so the result does not depend on where
    // typing leaves the cursor.
    g.selectCell(static_cast<int>(i));
    g.setDirection(true);
    g.type(entries[i]);
  }
  const Word* word = g.acrossWords().front();
  return ask_friend::askFriendText(g, *word, title, en());
}

}  // namespace

TEST(AskFriend, TheFirstLineShowsClueLengthsAndLettersSoFar) {
  struct Case {
    const char* clue;
    std::vector<std::string> entries;
    const char* firstLine;
  };
  // Squares are one space apart, a comma widens the gap to three spaces and a hyphen puts " - "
  // there: (4,2) gives "K E E P   U P". For the misfit, 3 + 4 is 7 but the word has 8 squares, so
  // a plain (8) is shown.
  const Case cases[] = {
      {"Big cat (4)", {"L", "", "O", "N"}, "Big cat (4): L ? O N"},
      {"Hold on (4,2)", {"K", "E", "E", "P", "U", "P"}, "Hold on (4,2): K E E P   U P"},
      {"Letters (3-2)", {"A", "B", "C", "D", "E"}, "Letters (3-2): A B C - D E"},
      {"Three parts (1,2-1)", {"A", "B", "C", "D"}, "Three parts (1,2-1): A   B C - D"},
      // Lengths that do not add up to the word are not used, but still leave the clue.
      {"Misfit (3,4)", {"A", "B", "C", "D", "E", "F", "G", "H"}, "Misfit (8): A B C D E F G H"},
      // A rebus square shows all its letters together.
      {"Rebus (3)", {"A", "STAR", ""}, "Rebus (3): A STAR ?"},
      {"  No lengths  ", {"", ""}, "No lengths (2): ? ?"},
  };
  for (const Case& c : cases) {
    const std::string text = askAbout(c.clue, c.entries);
    EXPECT_EQ(text.substr(0, text.find('\n')), c.firstLine) << c.clue;
  }
}

TEST(AskFriend, TheSecondLineNamesThePuzzleUnlessItHasNoTitle) {
  EXPECT_EQ(askAbout("Big cat (4)", {"L", "I", "O", "N"}, "Daily \"Mini\""),
            "Big cat (4): L I O N\nfrom \"Daily \"Mini\"\" on QUILLET");
  // A title of nothing but spaces counts as no title.
  for (const char* title : {"", "   "}) {
    EXPECT_EQ(askAbout("Big cat (4)", {"", "", "", ""}, title),
              "Big cat (4): ? ? ? ?\nfrom a crossword on QUILLET");
  }
}

TEST(AskFriend, LengthsLeaveTheClueWhetherOneOrMany) {
  struct Case {
    const char* clue;
    const char* bare;
  };
  // One group at the very end is taken off, so "(1)" survives in front of "(2)". A space may
  // follow the comma, but spaces just inside the brackets or a tab between numbers keep the group
  // in the clue.
  const Case cases[] = {
      {"Big cat (4)", "Big cat"},
      {"Hold on (4, 2) ", "Hold on"},
      {"Spaced ( 4 )", "Spaced ( 4 )"},  // not a group of lengths
      {"See 3 (in part)", "See 3 (in part)"},
      {"Two groups (1) (2)", "Two groups (1)"},
      {"(5)", ""},
      {"Tabs only (3\t4)", "Tabs only (3\t4)"},
  };
  for (const Case& c : cases) EXPECT_EQ(game::withoutLengths(c.clue), c.bare) << c.clue;
  // Each separator stands between two lengths, so three lengths take two separators.
  EXPECT_EQ(ask_friend::enumerationText({{3, 4, 2}, {",", "-"}}), "3,4-2");
}
