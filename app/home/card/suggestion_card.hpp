#pragma once

// The wide library layout's suggestion card: the puzzle to play next with its grid
// preview and community stars, its state as pills, title, date, author and notes, and the
// actions Play, Print, favourite, Mark done and Restart; or "Nothing to suggest right
// now." When the suggestion changes, the new card cross-fades over the old one.

#include <gtkmm/box.h>

#include "home/card/card_parts.hpp"

namespace quillet {

class HomePageActions;

class SuggestionCard : public Gtk::Box {
 public:
  explicit SuggestionCard(HomePageActions& actions);
  // Shows the model's suggestion as the state now has it.
  void refresh();
  home_card::CardFader& fader() { return *fader_; }

 private:
  home_card::CardFader* fader_;
  HomePageActions& actions_;
};

}  // namespace quillet
