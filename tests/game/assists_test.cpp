/*
 * Pins the JSON form in which AssistRules is stored, and how reading copes with damaged input: a
 * bad value costs only itself, never the whole read.
 */
#include "game/assists.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"

using namespace quillet;

namespace {

TEST(AssistRules, DefaultsAndStoredForm) {
  EXPECT_EQ(AssistRules().toJson(),
            Json::parse(R"({"checking":"off","tellFullWrong":true,"markCorrect":false,
    "allowed":["checkSquare","checkWord","checkPuzzle","revealSquare","revealWord","revealPuzzle","revealErrors"],
    "protectCorrect":false,"showRevealed":true,
    "lifesavers":["firstLetter","nextLetter","randomLetter","askFriend"]})"));
  for (const char* stored : {"[1]", "\"x\"", "null"}) {
    // The second argument decides the fallback for checking: grid when true, off when left out.
    EXPECT_EQ(AssistRules::fromJson(Json::parse(stored), true).checking, CheckMode::grid);
    EXPECT_EQ(AssistRules::fromJson(Json::parse(stored)), AssistRules());
  }
}

TEST(AssistRules, ReadingDamagedValues) {
  AssistRules r = AssistRules::fromJson(Json::parse(R"({"checking":"Grid","tellFullWrong":"false",
    "allowed":["revealErrors","checkSquare","checkSquare","nope",7],"lifesavers":[]})"));
  EXPECT_EQ(r.checking, CheckMode::off);
  EXPECT_TRUE(r.tellFullWrong);
  // The repeat, the unknown name and the number 7 are dropped, so five entries leave two.
  EXPECT_EQ(r.allowed,
            (std::set<AssistAction>{AssistAction::checkSquare, AssistAction::revealErrors}));
  EXPECT_EQ(r.toJson()["allowed"], Json::parse(R"(["checkSquare","revealErrors"])"));
  // A stored empty list stays empty; it does not bring back the four defaults.
  EXPECT_TRUE(r.lifesavers.empty());
  EXPECT_EQ(AssistRules::fromJson(r.toJson()), r);
  EXPECT_EQ(AssistRules::fromJson(Json::parse(R"({"checking":"square"})"), true).checking,
            CheckMode::square);
}

}  // namespace
