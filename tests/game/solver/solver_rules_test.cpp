// The solving screen's rules that need no widgets: names in streamer mode, clue moves
// and list names, layout widths, header fitting and the clue bar.
#include <gtest/gtest.h>

#include <cmath>

#include "game/model/game.hpp"
#include "game/solver/solver_rules.hpp"
#include "game/solver/streamer.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session.hpp"
#include "settings/settings.hpp"
#include "support/game_support.hpp"
#include "support/quiet_session.hpp"

namespace quillet {
namespace {

// A name gives at most two initials, from its first two words, so "ada king lovelace" becomes AK.
// A capital straight after a small letter also starts a word, which splits adaLovelace but not
// ADAlovelace. A blank name still gives "?", so there is something to show. Capitals follow
// Unicode rather than bytes: ß turns into SS, which is why two initials can take three letters.
TEST(Streamer, Initials) {
  struct Case {
    const char* name;
    const char* initials;
  };
  for (const Case& c :
       {Case{"", "?"}, Case{"   \t ", "?"}, Case{"ada", "A"}, Case{"Ada Lovelace", "AL"},
        Case{"  ada  king lovelace ", "AK"}, Case{"adaLovelace", "AL"}, Case{"ADAlovelace", "A"},
        Case{"émile zola", "ÉZ"}, Case{"ßtraße weg", "SSW"}, Case{"Ünal", "Ü"}}) {
    EXPECT_EQ(streamer::initials(c.name), c.initials) << c.name;
  }
}

TEST(Streamer, ShownNameFollowsStreamerModeAndOtherNames) {
  struct Case {
    bool streamer;
    bool others;
    const char* name;
    const char* shown;
  };
  Settings s;
  // Initials appear when streamer mode is on or other names are hidden; either setting is enough.
  // With neither in force the name passes through untouched, so an empty one stays empty instead
  // of becoming "?".
  for (const Case& c : {Case{false, true, "Ada Lovelace", "Ada Lovelace"},
                        Case{false, true, "", ""}, Case{true, true, "Ada Lovelace", "AL"},
                        Case{false, false, "Ada Lovelace", "AL"}, Case{true, false, "", "?"}}) {
    s.streamerMode = c.streamer;
    s.showOtherNames = c.others;
    EXPECT_EQ(streamer::shownName(s, c.name), c.shown) << c.streamer << c.others << c.name;
  }
}

class Party : public testing_support::QuietSession {
 public:
  // The local player's id is fixed as "me", so a list that needs a local player must give one
  // entry that id.
  explicit Party(std::vector<Player> players) { setPlayers(std::move(players), "me"); }
};

TEST(Streamer, ShownTextReplacesEveryNameOnceLongestFirst) {
  // Al is a prefix of Alice, and one player has no name. Replacing Al first would turn Alice into
  // "Aice", and the empty name must be passed over because an empty search string matches at every
  // position.
  Party party({{"me", "Al", 0, true}, {"b", "Alice", 1}, {"c", "", 2}, {"d", "Bo Jo", 3}});
  Settings s;
  s.streamerMode = true;
  struct Case {
    const char* text;
    const char* shown;
  };
  // Matching is plain substring search with no word boundaries, so Alfred loses the "Al" inside it
  // and reads "Afred". Text that holds no player's name comes back unchanged.
  for (const Case& c :
       {Case{"Alice left; Al stays", "A left; A stays"},
        Case{"Alice and Bo Jo and Alice", "A and BJ and A"}, Case{"Alfred", "Afred"},
        Case{"nobody here", "nobody here"}, Case{"", ""}}) {
    EXPECT_EQ(streamer::shownText(s, c.text, &party), c.shown) << c.text;
  }
  s.streamerMode = false;
  EXPECT_EQ(streamer::shownText(s, "Alice left", &party), "Alice left");
  // Hiding other names is enough to rewrite text even with streamer mode off, the same condition
  // shownName uses.
  s.showOtherNames = false;
  EXPECT_EQ(streamer::shownText(s, "Alice left", &party), "A left");
  // Names come from the session's players, so without a session the text is returned as it is,
  // although the settings still ask for hiding.
  EXPECT_EQ(streamer::shownText(s, "Alice left", nullptr), "Alice left");
}

// 1 2 3      across: 1 (row 0), 4 (row 1), 5 (row 2)
// 4 . .      down:   1, 2, 3
// 5 . .
PuzFile threeByThree() {
  // The letters are symmetric: row one and column one both spell CAT, and so on. Across and down
  // entries therefore can't be told apart by their answers, only by the list they belong to.
  return testing::gridPuzzle({"CAT", "ARE", "TEN"},
                             {"Pet", "Feline", "Fish", "Exist", "Ten", "Digit", "Number"});
}

TEST(ClueMove, WithinAListAcrossListsAndForced) {
  Game game(threeByThree());
  const auto& across = game.acrossWords();
  const auto& down = game.downWords();
  // These must be ASSERT, not EXPECT: the lines below index up to element 2 and would read past
  // the end of a shorter list.
  ASSERT_EQ(across.size(), 3u);
  ASSERT_EQ(down.size(), 3u);
  // With no earlier word there is nothing to move from, so the first clue shown has no direction.
  EXPECT_EQ(clueMoveOf(game, nullptr, across[0]), ClueMove::none);
  EXPECT_EQ(clueMoveOf(game, across[0], across[0]), ClueMove::none);
  EXPECT_EQ(clueMoveOf(game, across[0], across[1]), ClueMove::next);
  EXPECT_EQ(clueMoveOf(game, across[2], across[0]), ClueMove::previous);
  // Changing lists outranks position: across to down is a move down and down to across a move up,
  // whichever entries are involved.
  EXPECT_EQ(clueMoveOf(game, across[1], down[0]), ClueMove::down);
  EXPECT_EQ(clueMoveOf(game, down[2], across[2]), ClueMove::up);
  // A clue step that crosses into the other list still reads as a step.
  EXPECT_EQ(clueMoveOf(game, across[2], down[0], ClueMove::next), ClueMove::next);
  // A forced move doesn't apply when the word stays the same; otherwise the clue would slide
  // although nothing changed.
  EXPECT_EQ(clueMoveOf(game, across[0], across[0], ClueMove::next), ClueMove::none);
}

TEST(ClueListName, AcrossAndDownForTheStandardLists) {
  Game game(threeByThree());
  const auto& m = L10n::current();
  EXPECT_EQ(clueListName(game, 0, m), m.solverAcross());
  EXPECT_EQ(clueListName(game, 1, m), m.solverDown());
  // An index past the puzzle's two lists yields an empty name rather than failing.
  EXPECT_EQ(clueListName(game, 2, m), "");
}

TEST(SolverLayout, PanelWidths) {
  using namespace solver_layout;
  struct Case {
    double width, gridSize;
    bool both;
    double panel;
  };
  // A narrow window limits the panel: at grid size 0 the base is 560, but a width of 720 allows
  // only 432. With both lists shown, a width of 1400 lifts the panel from its base of 360 to 600,
  // while 1000 leaves it at 360.
  for (const Case& c :
       {Case{720, 0.5, false, 360}, Case{2000, 0.5, false, 360}, Case{720, 0.0, false, 432},
        Case{1400, 0.0, false, 560}, Case{1400, 0.5, true, 600}, Case{1000, 0.5, true, 360},
        Case{1400, 1.0, false, 300}}) {
    EXPECT_DOUBLE_EQ(panelWidth(c.width, c.gridSize, c.both), c.panel)
        << c.width << " " << c.gridSize << " " << c.both;
  }
  // A larger grid setting leaves a smaller panel, and the fall isn't linear: the middle setting
  // gives 360, not the 430 halfway between the ends.
  EXPECT_DOUBLE_EQ(panelBase(0), 560);
  EXPECT_DOUBLE_EQ(panelBase(0.5), 360);
  EXPECT_DOUBLE_EQ(panelBase(1), 300);
}

TEST(SolverLayout, WhichLayoutAWindowGets) {
  using namespace solver_layout;
  EXPECT_TRUE(compact(719));
  EXPECT_FALSE(compact(720));
  struct Case {
    double w, h;
    const char* sideways;
    bool keyboard;
    bool stacked;
  };
  // "auto" stacks only when the keyboard is shown, while "stacked" doesn't need it. Even "stacked"
  // yields to the window's size: at width 600 a height of 500 passes and 501 doesn't, and a width
  // of 559 is refused however low the window.
  for (const Case& c :
       {Case{700, 500, "auto", true, true}, Case{700, 500, "auto", false, false},
        Case{700, 500, "beside", true, false}, Case{700, 500, "stacked", false, true},
        Case{600, 501, "stacked", true, false}, Case{600, 500, "stacked", true, true},
        Case{559, 300, "stacked", true, false}}) {
    EXPECT_EQ(keyboardUnderClues(c.w, c.h, c.sideways, c.keyboard), c.stacked)
        << c.w << "x" << c.h << " " << c.sideways << " " << c.keyboard;
  }
  EXPECT_DOUBLE_EQ(stackedSideWidth(1000, 600, 0.5), 400);
  // The side width scales with panelBase, here 300 for the largest grid over 360 for the middle
  // one, giving about 333.3. The division is inexact, hence the tolerance.
  EXPECT_NEAR(stackedSideWidth(1000, 600, 1.0), 400.0 * 300 / 360, 1e-9);
  EXPECT_DOUBLE_EQ(overlayWidth(400), 352);
  // The overlay stops growing at 360.
  EXPECT_DOUBLE_EQ(overlayWidth(600), 360);
  EXPECT_DOUBLE_EQ(keyHeight(559, true), 32);
  EXPECT_DOUBLE_EQ(keyHeight(560, false), 46);
  // This 228 is the height the next test takes off the box when no keyboard has been measured.
  EXPECT_DOUBLE_EQ(estimatedKeyboardHeight(46), 228);
  // Two lists need a width of 580. Even 900 doesn't admit a third list, nor two when the flag is
  // false.
  EXPECT_FALSE(bothFit(579, true, 2));
  EXPECT_TRUE(bothFit(580, true, 2));
  EXPECT_FALSE(bothFit(900, true, 3));
  EXPECT_FALSE(bothFit(900, false, 2));
}

TEST(SolverLayout, TheGridFitsAboveTheKeyboardWhileItsSquaresStayReadable) {
  using namespace solver_layout;
  const ViewSize big = gridSceneSize(15, 15, false), small = gridSceneSize(5, 5, false);
  struct Case {
    double w, h, keyboard;
    const char* square;
    ViewSize scene;
    bool fits;
  };
  // 15 × 15 fitted into 420 × (676 − 228): squares of 26.3 px, readable from 22.1 px
  // (default) or 28.7 px (larger); "smaller" asks for nothing.
  for (const Case& c :
       {Case{420, 676, 0, "default", big, true}, Case{420, 676, 0, "larger", big, false},
        Case{420, 676, 0, "smaller", big, true}, Case{420, 676, 0, "larger", small, true},
        // A measured keyboard counts instead of the estimate.
        Case{420, 676, 600, "default", big, false}, Case{800, 676, 0, "larger", big, false},
        Case{800, 676, 150, "larger", big, true},
        // A keyboard taller than the box leaves no room at all.
        Case{420, 200, 0, "default", small, false}, Case{420, 200, 0, "smaller", small, true}}) {
    // A keyboard height of 0 means not measured yet, so the estimate from 46 px keys stands in. In
    // the 800 px wide box the height is the limit: 676 − 228 leaves squares of about 28 px, just
    // short of the 28.7 px for "larger", while a measured 150 px keyboard leaves about 33 px.
    EXPECT_EQ(gridFitsAbove({c.w, c.h}, c.keyboard, 46, c.square, 1.0, c.scene), c.fits)
        << c.w << "x" << c.h << " keyboard " << c.keyboard << " " << c.square << " "
        << c.scene.width;
  }
  // A larger text scale asks for larger squares.
  EXPECT_TRUE(gridFitsAbove({420, 676}, 0, 46, "default", 1.0, big));
  // The box and grid are those that just passed; only the minimum rises, from 22.1 px to beyond
  // the 26.3 px squares.
  EXPECT_FALSE(gridFitsAbove({420, 676}, 0, 46, "default", 1.3, big));
}

TEST(SolverHeader, CompactFitAndProgress) {
  using namespace solver_header;
  struct Case {
    double width;
    bool guest;
    int candidates;
    bool answers;
    int shown;
    bool menu;
  };
  // The menu appears when some candidates don't fit or when there are answers to offer, so the
  // latter brings it up even if all three candidates are shown or there are none.
  for (const Case& c : {Case{600, false, 3, false, 3, false}, Case{500, false, 3, false, 1, true},
                        Case{400, false, 3, false, 0, true}, Case{600, true, 3, false, 3, false},
                        Case{600, false, 3, true, 3, true}, Case{600, false, 0, false, 0, false},
                        Case{600, false, 0, true, 0, true}}) {
    Fit fit = fitCompact(c.width, c.guest, 1.0, c.candidates, c.answers);
    EXPECT_EQ(fit.shown, c.shown) << c.width << " " << c.guest << " " << c.answers;
    EXPECT_EQ(fit.menu, c.menu) << c.width << " " << c.guest << " " << c.answers;
  }
  EXPECT_DOUBLE_EQ(compactTitleMin(1.0), 180);
  // Doubling the scale adds only 27 to the title's minimum, so it must not be treated as
  // proportional.
  EXPECT_DOUBLE_EQ(compactTitleMin(2.0), 207);
  // Percentages round to the nearest whole number with halves going up: 12.5 gives 13 and 0.4
  // gives 0.
  EXPECT_EQ(progressPercent(0.125), 13);
  EXPECT_EQ(progressPercent(0.004), 0);
  EXPECT_EQ(progressPercent(1.0), 100);
  // Empty parts are dropped before joining, so no doubled separator appears.
  EXPECT_EQ(joinStatus({"A", "", "B"}), "A  \u00b7  B");
  EXPECT_EQ(joinStatus({}), "");
}

TEST(ClueBarRules, ModesByWidthAndScreen) {
  struct Case {
    bool compact;
    double width, screenHeight;
    bool narrow, tiny, dense, twoRows;
  };
  // The modes build up as the bar narrows: narrow, then tiny, then dense. Two rows also need a
  // tall enough screen, so a width of 500 gets them at height 700 but not at 500. A compact bar is
  // dense even at 700 wide and keeps one row.
  for (const Case& c : {Case{false, 900, 900, false, false, false, false},
                        Case{false, 600, 900, true, false, false, false},
                        Case{false, 500, 700, true, false, false, true},
                        Case{false, 500, 500, true, false, false, false},
                        Case{false, 470, 900, true, true, false, true},
                        Case{false, 430, 900, true, true, true, true},
                        Case{true, 700, 900, true, false, true, false}}) {
    auto m = clue_bar::modes(c.compact, c.width, c.screenHeight);
    EXPECT_EQ(m.narrow, c.narrow) << c.width;
    EXPECT_EQ(m.tiny, c.tiny) << c.width;
    EXPECT_EQ(m.dense, c.dense) << c.width;
    EXPECT_EQ(m.twoRows, c.twoRows) << c.width << " " << c.screenHeight;
  }
}

TEST(ClueBarRules, CardOpensWhereThereIsRoom) {
  // A bar from 300 to 350 on a screen 500 high: 142 below, 292 above.
  auto above = clue_bar::cardPlace(300, 350, 800, 500, false);
  EXPECT_FALSE(above.below);
  EXPECT_DOUBLE_EQ(above.width, 768);
  // The height stops at 250 although 292 is free above.
  EXPECT_DOUBLE_EQ(above.maxHeight, 250);
  // 250 below opens below whatever is above.
  auto below = clue_bar::cardPlace(600, 642, 600, 900, true);
  EXPECT_TRUE(below.below);
  EXPECT_DOUBLE_EQ(below.width, 584);
  EXPECT_DOUBLE_EQ(below.maxHeight, 250);
  // Below there are 168 − 60 − 8 = 100 px and above only 12, so the card opens below even though
  // it can't have 250. Its height of 84 is less than that gap and equals half the screen height.
  auto tight = clue_bar::cardPlace(20, 60, 400, 168, true);
  EXPECT_TRUE(tight.below);
  EXPECT_DOUBLE_EQ(tight.maxHeight, 84);
}

TEST(ClueBarRules, Swipes) {
  struct Case {
    double dx, dy, v;
    bool rtl;
    std::optional<bool> forward;
  };
  // True is forward, false is back and nullopt is no swipe, so a caller must tell false from
  // empty. A drag as tall as it is wide doesn't count, and neither does a short, slow one. A fast
  // flick counts after only 10 px and overrules the distance: −60 px ending at +400 goes back.
  // Right-to-left text swaps the two directions.
  for (const Case& c : {Case{-30, 10, 0, false, true}, Case{-30, 30, 0, false, std::nullopt},
                        Case{-20, 0, -200, false, std::nullopt}, Case{10, 0, 500, false, false},
                        Case{-60, 0, 400, false, false}, Case{-30, 10, 0, true, false},
                        Case{30, 0, 0, false, false}}) {
    EXPECT_EQ(clue_bar::swipe(c.dx, c.dy, c.v, c.rtl), c.forward)
        << c.dx << " " << c.dy << " " << c.v << " " << c.rtl;
  }
  EXPECT_DOUBLE_EQ(clue_bar::swipeOffset(30), 15);
  // The text follows the finger at half its distance, up to 40 either way; half of −100 would be
  // −50.
  EXPECT_DOUBLE_EQ(clue_bar::swipeOffset(-100), -40);
}

TEST(ClueBarRules, TextSlidesByTheMoveAndTheTextDirection) {
  // A text area 400 × 50: 0.3 of the width is 120, 0.6 of the height 30.
  struct Case {
    ClueMove move;
    bool entering, rtl, reduced;
    // Presence runs from 0, fully away, to 1, at rest. It is the alpha itself, and the offset
    // shrinks by what remains: a clue leaving on previous at 0.25 sits at 120 × 0.75 = 90.
    double presence;
    clue_bar::SlideLook look;
  };
  using M = ClueMove;
  for (const Case& c : {
           // Next: in from the end side, out to the start side.
           Case{M::next, true, false, false, 0, {120, 0, 0}},
           Case{M::next, false, false, false, 0, {-120, 0, 0}},
           Case{M::next, true, true, false, 0, {-120, 0, 0}},
           Case{M::next, false, true, false, 0, {120, 0, 0}},
           Case{M::next, true, false, false, 0.5, {60, 0, 0.5}},
           // Previous: the reverse.
           Case{M::previous, true, false, false, 0, {-120, 0, 0}},
           Case{M::previous, false, false, false, 0.25, {90, 0, 0.25}},
           Case{M::previous, true, true, false, 0, {120, 0, 0}},
           // Down: in from below, out upwards; up: the reverse, whatever the direction.
           Case{M::down, true, false, false, 0, {0, 30, 0}},
           Case{M::down, false, true, false, 0.5, {0, -15, 0.5}},
           Case{M::up, true, false, false, 0, {0, -30, 0}},
           Case{M::up, false, false, false, 0, {0, 30, 0}},
           // At rest nothing moves; no move or reduced motion only fade.
           Case{M::next, true, false, false, 1, {0, 0, 1}},
           Case{M::none, true, false, false, 0.5, {0, 0, 0.5}},
           Case{M::next, true, false, true, 0.5, {0, 0, 0.5}},
           Case{M::down, false, false, true, 0.2, {0, 0, 0.2}},
       }) {
    clue_bar::SlideLook look =
        clue_bar::slideLook(c.move, c.entering, c.presence, 400, 50, c.rtl, c.reduced);
    const auto where = ::testing::Message()
                       << int(c.move) << " entering " << c.entering << " rtl " << c.rtl
                       << " reduced " << c.reduced << " at " << c.presence;
    EXPECT_NEAR(look.dx, c.look.dx, 1e-9) << where;
    EXPECT_NEAR(look.dy, c.look.dy, 1e-9) << where;
    EXPECT_NEAR(look.alpha, c.look.alpha, 1e-9) << where;
  }
  EXPECT_EQ(clue_bar::slideTime.count(), 200);
  EXPECT_EQ(clue_bar::reducedSlideTime.count(), 90);
}

TEST(ClueCardRules, TheCardFadesInWhileGrowing) {
  struct Case {
    double presence, scale, alpha;
  };
  // Scale runs from 0.96 to 1 as presence goes from 0 to 1, so 0.5 gives 0.98. Presence is clamped
  // first, so an animation that overshoots can't enlarge the card past full size or push alpha out
  // of range.
  for (const Case& c : {Case{0, 0.96, 0}, Case{0.5, 0.98, 0.5}, Case{1, 1, 1}, Case{1.5, 1, 1},
                        Case{-1, 0.96, 0}}) {
    auto look = clue_card::cardLook(c.presence);
    EXPECT_DOUBLE_EQ(look.scale, c.scale) << c.presence;
    EXPECT_DOUBLE_EQ(look.alpha, c.alpha) << c.presence;
  }
}

}  // namespace
}  // namespace quillet
