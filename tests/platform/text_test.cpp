/*
 * Checks the text helpers on short literals: lengths and cuts in UTF-16 units and code points,
 * conversions between encodings, case mapping and strict UTF-8 validation. Expected values are
 * written out by hand, and conversions are also run there and back.
 */
#include "platform/text.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(Text, CountsAndCutsByUtf16Units) {
  const std::string s = "a\u00E9\U0001F600b";  // a, é, an emoji (a surrogate pair), b
  // The emoji takes two UTF-16 units and the other three characters one each: 1 + 1 + 2 + 1 = 5
  // units for 4 code points.
  EXPECT_EQ(text::utf16Length(s), 5u);
  EXPECT_EQ(text::codePointCount(s), 4u);
  EXPECT_EQ(text::utf16Prefix(s, 2), "a\u00E9");
  EXPECT_EQ(text::utf16Prefix(s, 3), "a\u00E9");  // never half a pair
  EXPECT_EQ(text::utf16Prefix(s, 4), "a\u00E9\U0001F600");
  EXPECT_EQ(text::utf16Prefix(s, 99), s);
  EXPECT_EQ(text::codePointPrefix(s, 3), "a\u00E9\U0001F600");
  EXPECT_EQ(text::codePoints(s), (std::u32string{U'a', 0xE9, 0x1F600, U'b'}));
  EXPECT_EQ(text::toUtf8(text::codePoints(s)), s);
  EXPECT_EQ(text::toUtf16(s), u"a\u00E9\U0001F600b");
  EXPECT_EQ(text::fromUtf16(text::toUtf16(s)), s);
  EXPECT_EQ(text::fromUtf16(u"x\xD800y"), "x\uFFFDy");  // a lone surrogate
}

TEST(Text, MapsCaseByFullUnicodeRules) {
  // Case mapping can change the length: one ß becomes two letters, and İ below becomes i with a
  // combining dot.
  EXPECT_EQ(text::toUpper("straße"), "STRASSE");
  EXPECT_EQ(text::toUpper("ǆ élan жук"), "Ǆ ÉLAN ЖУК");
  EXPECT_EQ(text::toLower("ÀÉ İ"), "àé i̇");
  EXPECT_EQ(text::toUpper(""), "");
}

TEST(Text, TestsUtf8Strictly) {
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xE9", false},              // Latin-1 é
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xC3", false},              // cut short
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(text::isValidUtf8(bytes), valid) << bytes;
}

TEST(Text, ConvertsLatin1) {
  EXPECT_EQ(text::latin1ToUtf8(std::string("Caf\xE9 \xFF")), "Café ÿ");
  EXPECT_EQ(text::utf8ToLatin1("Café ÿ"), std::string("Caf\xE9 \xFF"));
  // The euro sign has no place in Latin-1, so the whole conversion gives nothing rather than a
  // partial text.
  EXPECT_EQ(text::utf8ToLatin1("5 €"), std::nullopt);
  EXPECT_TRUE(text::fitsLatin1("ÿ"));
  EXPECT_FALSE(text::fitsLatin1("Œ"));
}
