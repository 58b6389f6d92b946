/*
 * Checks the sentence for a finished puzzle: the hint count appears together with its share, one
 * hint reads in the singular, and a blank title gives way to the localized word for untitled.
 */
#include "game/finish/finish_message.hpp"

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

TEST(FinishMessage, APuzzleWithoutATitleIsCalledUntitled) {
  auto en = lookupAppLocalizations("en");
  auto de = lookupAppLocalizations("de");
  // Two spaces count as no title. The German expectation is put together from the localizations,
  // so it holds whatever the translation says.
  for (const char* title : {"", "  "}) {
    EXPECT_EQ(finish::message(title, "0:34", 0, std::nullopt, *en),
              "You finished “Untitled” in 0:34. How was it?");
    EXPECT_EQ(finish::message(title, "0:34", 2, "5", *de),
              de->solverSolvedMessageHints(de->solverUntitled(), "0:34", 2, "5"));
  }
}
