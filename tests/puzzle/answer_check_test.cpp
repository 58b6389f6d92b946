/*
 * Checks what stands behind comparing an entered text with an answer. Square texts are composed,
 * upper-cased and held to a length, and a language tag is reduced to its code.
 * CheckRule::forLanguage turns a language and an optional accent rule into a rule, whose same()
 * gives the verdict. The tests share no state and can run in any order.
 */
#include "puzzle/answer_check.hpp"

#include <gtest/gtest.h>

using namespace quillet;
using namespace quillet::answer_check;

TEST(AnswerCheck, ComposesAndNormalisesSquareTexts) {
  EXPECT_EQ(composeLetters("e\u0301"), "e\u0301");  // lower-case bases are not composed
  // The first acute joins the E. É has no composed form with a second acute, so that mark stays
  // separate.
  EXPECT_EQ(composeLetters("E\u0301\u0301"), "É\u0301");
  EXPECT_EQ(composeLetters("\u0418\u0306N\u0303Q\u0301"), "ЙÑQ\u0301");
  EXPECT_EQ(composeLetters("plain"), "plain");
  // composeLetters alone leaves this text as it is, so squareText must raise the case as well to
  // reach É.
  EXPECT_EQ(squareText("e\u0301"), "É");
  EXPECT_EQ(squareText("abcdefghij"), "ABCDEFGHIJ");
  // Ten characters pass, but an eleventh refuses the whole text instead of cutting it. Empty text
  // is accepted, so "" and nullopt mean different things.
  EXPECT_EQ(squareText("abcdefghijk"), std::nullopt);
  EXPECT_EQ(squareText("A B"), std::nullopt);
  EXPECT_EQ(squareText(""), "");
  EXPECT_EQ(squareText("ж7"), "Ж7");
  EXPECT_EQ(plainLetters("Ærø-1"), "AERO1");
  EXPECT_EQ(plainLetters("жук"), "");
  EXPECT_TRUE(squareCharacter(U'\u0301'));
  EXPECT_FALSE(squareCharacter(U'-'));
}

TEST(AnswerCheck, ReducesLanguageTags) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {{"de-AT", "de"},
                                                                      {"PT_br", "pt"},
                                                                      {"deu", "deu"},
                                                                      {" fr ", "fr"},
                                                                      {"zh-Hant-TW", "zh"},
                                                                      {"e", std::nullopt},
                                                                      {"english", std::nullopt},
                                                                      {"de-", std::nullopt},
                                                                      {"", std::nullopt},
                                                                      {"de-x", std::nullopt},
                                                                      {"dé", std::nullopt}};
  for (const auto& [tag, code] : cases) EXPECT_EQ(languageCode(tag), code) << tag;
}

TEST(AnswerCheck, RulesFollowTheLanguage) {
  struct Case {
    std::optional<std::string> lang;
    std::optional<AccentRule> accents;
    const char* entered;
    const char* answer;
    bool same;
  };
  // With no accent rule given, the language decides which marked letters stand apart: Ä folds to A
  // in Danish but not in Swedish. AccentRule::match lets only case differ, so even AE for Ä fails
  // in German. Two empty texts are never the same.
  const Case cases[] = {
      {"de", {}, "AE", "Ä", true},
      {"de", {}, "A", "Ä", false},
      {"de", AccentRule::ignore, "AE", "Ä", true},
      {"de", AccentRule::match, "A", "Ä", false},
      {"de", AccentRule::match, "AE", "Ä", false},
      {"de", AccentRule::match, "ä", "Ä", true},
      {"es", {}, "N", "Ñ", false},
      {"es", {}, "E", "É", true},
      {"sv", {}, "A", "Å", false},
      {"sv", {}, "A", "Ä", false},
      {"sv", {}, "E", "É", true},
      {"da", {}, "O", "Ø", false},
      {"da", {}, "A", "Ä", true},
      {"pl", {}, "L", "Ł", false},
      {"pl", AccentRule::ignore, "L", "Ł", true},
      {"ru", {}, "Е", "Ё", true},
      {"ru", {}, "И", "Й", false},
      {"en", {}, "O", "Ø", true},
      {{}, {}, "OE", "Œ", true},
      {{}, {}, "SS", "ß", true},
      {{}, {}, "e", "È", true},
      {{}, {}, "e\u0301", "É", true},
      {"fr-CA", {}, "E", "Ê", true},
      {{}, {}, "", "", false},
      {{}, {}, "AB", "A", false},
  };
  for (const auto& c : cases) {
    CheckRule rule = CheckRule::forLanguage(
        c.lang ? std::optional<std::string_view>(*c.lang) : std::nullopt, c.accents);
    EXPECT_EQ(rule.same(c.entered, c.answer), c.same)
        << c.lang.value_or("none") << " " << c.entered << " vs " << c.answer;
  }
}
