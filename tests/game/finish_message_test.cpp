/*
 * Checks the finishing sentence, with its singular and plural hints, and the rounding of the hint
 * share that goes into it.
 */
#include "game/finish_message.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"

using namespace quillet;

TEST(FinishMessage, HintsShowOnlyWithAShare) {
  auto en = lookupAppLocalizations("en");
  EXPECT_EQ(finish::message("Cats", "4:05", 0, std::nullopt, *en),
            "You finished “Cats” in 4:05. How was it?");
  EXPECT_EQ(finish::message("Cats", "1:02:03", 1, "1", *en),
            "You finished “Cats” in 1:02:03 with 1 hint (1%). How was it?");
  EXPECT_EQ(finish::message("Cats", "0:09", 3, "<1", *en),
            "You finished “Cats” in 0:09 with 3 hints (<1%). How was it?");
}

TEST(FinishMessage, HintShareRoundsHalvesUpAndShowsLessThanOne) {
  struct Case {
    int revealed, squares;
    std::optional<std::string> percent;
  };
  // 1 of 200 is 0.5%, which rounds up to "1", while 1 of 1000 is 0.1% and shows as "<1". 1 of 8 is
  // 12.5%, so "13". No hints or no squares gives no share.
  const Case cases[] = {{1, 200, "1"}, {1, 1000, "<1"}, {0, 50, std::nullopt}, {3, 0, std::nullopt},
                        {1, 8, "13"},  {6, 8, "75"},    {2, 3, "67"},          {3, 3, "100"}};
  for (const Case& c : cases) {
    EXPECT_EQ(finish::hintPercent(c.revealed, c.squares), c.percent)
        << c.revealed << "/" << c.squares;
  }
}
