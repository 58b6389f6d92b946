#pragma once

// The wide library layout's suggestion card: the puzzle to play next with its grid
// preview and community stars, its state as pills, title, date, author and notes, and the
// actions Play, Print, favourite, Mark done and Restart; or "Nothing to suggest right
// now." When the suggestion changes, the new card cross-fades over the old one.

#include "home/card/card_parts.hpp"

namespace quillet {

class HomePageActions;

class SuggestionCard : public home_card::FadingCard {
 public:
  explicit SuggestionCard(HomePageActions& actions);
};

}  // namespace quillet
