#pragma once

// The answer pattern under a clue (the player's letters so far) and the settings row that
// turns it on.

#include <gtkmm/label.h>

#include <functional>

#include "game/grid/answer_pattern.hpp"
#include "kit/ui_kit.hpp"

namespace quillet {

class Settings;

// The pattern of `word` as one line of styled text, kept up to date with the game. `dim`
// mutes the whole pattern (a finished word that is not the current one). The element's
// name is "answer-" and the word's label; it reads out as `answerPatternLabel`.
class AnswerPattern : public Gtk::Label {
 public:
  AnswerPattern(Game& game, const Word& word, bool dim);
  // The Pango markup on show (for tests).
  const std::string& markup() const { return markup_; }

 private:
  void refresh();

  Game& game_;
  const Word& word_;
  bool dim_;
  std::string markup_;
  std::string spoken_;  // the accessible name last given
};

// The markup of the runs in the current theme's colours.
std::string answerPatternMarkup(const std::vector<PatternRun>& runs, bool dim);

// The switch row "Show answers under clues" of the settings' grid group, keyed
// "answers-under-clues". Turning it calls `update` with the change that sets
// `Settings::answersUnderClues`; `update` applies it, redraws and saves.
using SettingsUpdate = std::function<void(std::function<void()> change)>;
Gtk::Widget* answersUnderCluesRow(Settings& settings, SettingsUpdate update,
                                  const Widths::Insets& insets);

}  // namespace quillet
