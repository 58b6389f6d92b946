/*
 * Checks the two texts that a claim relies on: the ten-character screen code, which must match
 * exactly in length, case and alphabet, and the random tag, sampled 200 times for its length,
 * characters and freshness.
 */
#include "cast/caster/screen_code.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace quillet;

TEST(ScreenCode, UsesTheThirtyOneCharacterAlphabet) {
  struct Case {
    const char* text;
    bool code;
  };
  // Refused are nine and eleven characters, the look-alikes I, L, O, 0 and 1, lower case, and a
  // space.
  const Case cases[] = {
      {"K7PM2XQRHT", true},   {"ABCDEFGHJK", true},  {"2345678923", true},  {"K7PM2XQRH", false},
      {"K7PM2XQRHTT", false}, {"K7PM2XQRHI", false}, {"K7PM2XQRHL", false}, {"K7PM2XQRHO", false},
      {"K7PM2XQRH0", false},  {"K7PM2XQRH1", false}, {"k7pm2xqrht", false}, {"K7PM2 XQRH", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isScreenCode(c.text), c.code) << c.text;
}

TEST(CastTag, IsTwelveCharactersFromTheSixtyTwoAndFresh) {
  std::set<std::string> tags;
  std::set<char> used;
  for (int i = 0; i < 200; ++i) {
    std::string tag = newCastTag();
    ASSERT_EQ(tag.size(), 12u);
    for (char c : tag) {
      ASSERT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
          << tag;
      used.insert(c);
    }
    tags.insert(tag);
  }
  EXPECT_EQ(tags.size(), 200u);
  // 2,400 draws reach every character of the alphabet, the last ones included.
  EXPECT_EQ(used.size(), 62u);
}
