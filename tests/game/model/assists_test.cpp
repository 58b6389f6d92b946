/*
 * Checks how the assist rules are stored and read, and how the hint line is worded. Reading goes
 * value by value: a missing or wrong one takes its default, and the optional flag changes the
 * default checking mode from off to grid. The hint tests first pin the percentage and then the
 * localized sentence that contains it.
 */
#include "game/model/assists.hpp"

#include <gtest/gtest.h>

#include "l10n/app_localizations.hpp"
#include "platform/json.hpp"
#include "platform/json_in.hpp"

using namespace quillet;

namespace {

TEST(AssistRules, DefaultsAndStoredForm) {
  EXPECT_EQ(AssistRules().toJson(),
            Json::parse(R"({"checking":"off","tellFullWrong":true,"markCorrect":false,
    "allowed":["checkSquare","checkWord","checkPuzzle","revealSquare","revealWord","revealPuzzle","revealErrors"],
    "protectCorrect":false,"showRevealed":true,
    "lifesavers":["firstLetter","nextLetter","randomLetter","askFriend"]})"));
  // Values that are not objects give plain defaults; the flag set to true turns the default
  // checking mode into grid.
  for (const char* stored : {"[1]", "\"x\"", "null"}) {
    EXPECT_EQ(AssistRules::fromJson(Json::parse(stored), true).checking, CheckMode::grid);
    EXPECT_EQ(AssistRules::fromJson(Json::parse(stored)), AssistRules());
  }
}

TEST(AssistRules, ReadingDamagedValues) {
  // "Grid" fails on its capital letter and "false" is text rather than a boolean, so both fall
  // back. In the list, the repeat, the unknown name and the number vanish.
  AssistRules r = AssistRules::fromJson(Json::parse(R"({"checking":"Grid","tellFullWrong":"false",
    "allowed":["revealErrors","checkSquare","checkSquare","nope",7],"lifesavers":[]})"));
  EXPECT_EQ(r.checking, CheckMode::off);
  EXPECT_TRUE(r.tellFullWrong);
  EXPECT_EQ(r.allowed,
            (std::set<AssistAction>{AssistAction::checkSquare, AssistAction::revealErrors}));
  // Writing follows the order of the set, not the order in which the names were stored.
  EXPECT_EQ(r.toJson()["allowed"], Json::parse(R"(["checkSquare","revealErrors"])"));
  // An empty list is kept as a choice and does not turn into the full default.
  EXPECT_TRUE(r.lifesavers.empty());
  EXPECT_EQ(AssistRules::fromJson(r.toJson()), r);
  // A valid stored mode wins over the default that the flag selects.
  EXPECT_EQ(AssistRules::fromJson(Json::parse(R"({"checking":"square"})"), true).checking,
            CheckMode::square);
}

// Read from a message, where a name can come twice: its last value counts, a wrong one
// giving the default again.
TEST(AssistRules, RepeatedMembersCountWithTheirLastValue) {
  const auto doc = JsonDocument::parseTapeOnly(
      R"({"checking":"word","checking":"x","tellFullWrong":false,"tellFullWrong":"no",)"
      R"("markCorrect":true,"allowed":[],"allowed":["checkWord"],"lifesavers":"none"})",
      4096);
  ASSERT_TRUE(doc);
  const AssistRules r = AssistRules::read(doc->tapeRoot(), true);
  // The last value, "x", is unknown. The earlier "word" is not used instead; the mode becomes
  // grid, the default under the flag.
  EXPECT_EQ(r.checking, CheckMode::grid);
  EXPECT_TRUE(r.tellFullWrong);
  EXPECT_TRUE(r.markCorrect);
  EXPECT_EQ(r.allowed, std::set<AssistAction>{AssistAction::checkWord});
  EXPECT_EQ(r.lifesavers, AssistRules::allLifesavers());
}

TEST(AssistHints, PercentRoundsHalvesUpAndShowsLessThanOne) {
  struct Case {
    int revealed, squares;
    std::optional<std::string> percent;
  };
  // 1 of 200 is 0.5 percent and rounds up to 1, while 1 of 1000 is 0.1 and shows as "<1". 5 of 3
  // gives 167, so there is no cap at 100. No hints, a negative count or no squares give no
  // percentage.
  for (const Case& c : std::initializer_list<Case>{{1, 200, "1"},
                                                   {1, 1000, "<1"},
                                                   {0, 50, std::nullopt},
                                                   {3, 0, std::nullopt},
                                                   {-2, 10, std::nullopt},
                                                   {3, 3, "100"},
                                                   {5, 3, "167"},
                                                   {1, 3, "33"},
                                                   {2, 3, "67"}})
    EXPECT_EQ(assists::hintPercent(c.revealed, c.squares), c.percent)
        << c.revealed << "/" << c.squares;
}

TEST(AssistHints, LineFollowsTheLocalesPluralRule) {
  auto en = lookupAppLocalizations("en");
  auto de = lookupAppLocalizations("de");
  auto ru = lookupAppLocalizations("ru");
  EXPECT_EQ(assists::hintLine(1, 200, *en), "1 hint (1%)");
  EXPECT_EQ(assists::hintLine(3, 1000, *en), "3 hints (<1%)");
  EXPECT_EQ(assists::hintLine(2, 4, *de), "2 Tipps (50\u00a0%)");
  // Russian uses its singular form for 21, so the plural choice cannot rest on the count being
  // one.
  EXPECT_EQ(assists::hintLine(21, 100, *ru), "21 подсказка (21%)");
  EXPECT_EQ(assists::hintLine(0, 100, *en), std::nullopt);
}

}  // namespace
