#pragma once

// The compact library layout's up-next card: the suggested puzzle's preview, pills,
// title and byline, its community stars with their line and the user's stars, Play with
// the favourite button, and Print, Mark done and Restart; or "Nothing to suggest right
// now." When the suggestion changes, the new card cross-fades over the old one.

#include "home/card/card_parts.hpp"

namespace quillet {

class HomePageActions;

class CompactCard : public home_card::FadingCard {
 public:
  explicit CompactCard(HomePageActions& actions);
};

}  // namespace quillet
