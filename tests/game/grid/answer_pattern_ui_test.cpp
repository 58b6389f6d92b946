/*
 * Checks the widget that shows a word's pattern under its clue, and the settings row that turns it
 * on. The widget is built from a game and a word, follows the game as letters are typed, and takes
 * its colours from the applied theme, so each view test applies a theme before building one.
 */
#include <gtest/gtest.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include "game/grid/answer_pattern_view.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "support/game_support.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

TEST(AnswerPatternView, FollowsTheGameAndReadsOutItsLabel) {
  Game game(testing::gridPuzzle({"CATSO"}, {"Pet (3,2)"}));
  const Word& word = *game.acrossWords().front();
  applyTheme(false, AppScheme::standard());
  AnswerPattern pattern(game, word, false);
  EXPECT_EQ(pattern.get_name(), "answer-1A");
  EXPECT_EQ(pattern.get_text(), "_ _ _   _ _");
  EXPECT_EQ(pattern.get_accessible()->get_name(),
            "Answer so far: blank, blank, blank, space, blank, blank");
  // Nothing is refreshed by hand: typing alone must bring both the text and the accessible name up
  // to date.
  game.type("C");
  EXPECT_EQ(pattern.get_text(), "C _ _   _ _");
  EXPECT_EQ(pattern.get_accessible()->get_name(),
            "Answer so far: C, blank, blank, space, blank, blank");
  // Letters in the light palette's main text colour, bold; blanks in the outline colour.
  EXPECT_NE(pattern.markup().find("foreground=\"#1E1B2E\" weight=\"700\">C<"), std::string::npos)
      << pattern.markup();
  game.showWordBreaks = false;
  game.type("A");
  // With word breaks off, the wide gap after the third square shrinks to a single space.
  EXPECT_EQ(pattern.get_text(), "C A _ _ _");
}

TEST(AnswerPatternView, DimAndDarkChangeTheBaseColour) {
  Game game(testing::gridPuzzle({"AB"}, {"x"}));
  game.type("A");
  const Word& word = *game.acrossWords().front();
  applyTheme(true, AppScheme::standard());
  AnswerPattern dark(game, word, false);
  EXPECT_NE(dark.markup().find("#F2F0FA"), std::string::npos);
  // Same game, word and theme; only the last argument differs, so the missing colour is due to
  // dimming.
  AnswerPattern dim(game, word, true);
  EXPECT_EQ(dim.markup().find("#F2F0FA"), std::string::npos);
  // The theme outlives this test, so the light one is put back.
  applyTheme(false, AppScheme::standard());
}

TEST(AnswerPatternView, SettingsRowSendsItsChangeThroughUpdate) {
  Settings settings;
  settings.answersUnderClues = false;
  int updates = 0;
  Gtk::Widget* row = answersUnderCluesRow(settings,
                                          [&](std::function<void()> change) {
                                            // The row hands its change over as a function instead
                                            // of applying it, so the setting only flips because
                                            // this callback runs it, once per activation.
                                            ++updates;
                                            change();
                                          },
                                          {10, 0, 10, 0});
  Gtk::Window window;
  window.add(*row);
  window.show_all();
  EXPECT_EQ(row->get_name(), "answers-under-clues");
  EXPECT_EQ(row->get_margin_start(), 10);
  auto* list = dynamic_cast<ListRow*>(row);
  ASSERT_TRUE(list);
  list->activateRow();
  EXPECT_EQ(updates, 1);
  EXPECT_TRUE(settings.answersUnderClues);
  list->activateRow();
  EXPECT_EQ(updates, 2);
  EXPECT_FALSE(settings.answersUnderClues);
  window.hide();
}

}  // namespace
}  // namespace quillet
