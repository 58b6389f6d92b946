#pragma once

// The compact library layout's up-next card: the suggested puzzle's preview, pills,
// title and byline, its community stars with their line and the user's stars, Play with
// the favourite button, and Print, Mark done and Restart; or "Nothing to suggest right
// now." When the suggestion changes, the new card cross-fades over the old one.

#include <gtkmm/box.h>

#include "home/card/card_parts.hpp"

namespace quillet {

class HomePageActions;

class CompactCard : public Gtk::Box {
 public:
  explicit CompactCard(HomePageActions& actions);
  // Shows the model's suggestion as the state now has it.
  void refresh();
  home_card::CardFader& fader() { return *fader_; }

 private:
  home_card::CardFader* fader_;
  HomePageActions& actions_;
};

}  // namespace quillet
