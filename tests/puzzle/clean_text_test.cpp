#include "puzzle/clean_text.hpp"

#include <gtest/gtest.h>

using namespace quillet;

TEST(CleanText, CollapsesDropsAndTrims) {
  struct Case {
    std::string in;
    std::size_t max;
    bool multiline;
    std::string out;
  };
  const Case cases[] = {
      {"  Sunday \t Special  ", 120, false, "Sunday Special"},
      {"a\r\n\r\n\r\nb", 100, true, "a\n\nb"},
      {"a\r\n\r\n\r\nb", 100, false, "a b"},
      {" \u200B\tHello", 100, false, "Hello"},
      {"abc def", 5, false, "abc d"},
      {"abcd ef", 5, false, "abcd e"},  // the space and the e are written together
      {"abcdefgh", 3, false, "abc"},
      {"ab  cdefgh", 4, false, "ab c"},
      {"Ann\u200Fa\uFEFFb", 100, false, "Annab"},
      {"x\u00A0\u2003\u3000y", 100, false, "x y"},
      {"ctl\x01\x7F\xC2\x85z\u00ADq\U000E0041", 100, false, "ctlzq"},
      {"\n\nlead", 100, true, "lead"},
      {"a\n  b", 100, true, "a\nb"},  // no space after a line break
      {"a\u2028b", 100, true, "ab"},
      // Long visible runs, cut inside and at the edge of eight-byte blocks, and stopped
      // by a character outside 33..126 at every position of a block.
      {"abcdefghijklmnopqrstuvwxyz", 17, false, "abcdefghijklmnopq"},
      {"abcdefghijklmnopqrstuvwxyz", 16, false, "abcdefghijklmnop"},
      {"abcdefghijkl mnopqrstuvwxyz", 100, false, "abcdefghijkl mnopqrstuvwxyz"},
      {"abcdefgh\x7Fijklmnop", 100, false, "abcdefghijklmnop"},
      {"abcdefghijklmno\u00E9pqrstuvwxyz", 100, false, "abcdefghijklmno\u00E9pqrstuvwxyz"},
      {"abcdefghij\x01klmnopqrstuvwxyz", 100, false, "abcdefghijklmnopqrstuvwxyz"},
      {"~~~~~~~~!!!!!!!!", 100, false, "~~~~~~~~!!!!!!!!"},
      // Texts that read as already clean up to one flaw, found at and across the edges
      // of eight-byte blocks.
      {"a b c d e f g h i j k", 100, false, "a b c d e f g h i j k"},
      {"abcdefg  hijklmnop", 100, false, "abcdefg hijklmnop"},
      {"abcdefgh  ijklmnop", 100, false, "abcdefgh ijklmnop"},
      {"abcdef  ghijklmnop", 100, false, "abcdef ghijklmnop"},
      {"abcdefghijklmn  op", 100, false, "abcdefghijklmn op"},
      {"abcdefghijklmnop\t", 100, false, "abcdefghijklmnop"},
      {"abcdefghijklmnop ", 100, false, "abcdefghijklmnop"},
      {"abcdefghijklmno\x7F", 100, false, "abcdefghijklmno"},
      {"abcdefgh\nijklmnop", 100, true, "abcdefgh\nijklmnop"},
      {"abcdefgh ijklmnop", 17, false, "abcdefgh ijklmnop"},
      {"abcdefgh ijklmnop", 16, false, "abcdefgh ijklmno"},
      // The same at and across the edges of sixteen-byte blocks.
      {"abcdefghijklmno  pqrstuvwxyz", 100, false, "abcdefghijklmno pqrstuvwxyz"},
      {"abcdefghijklmnop  qrstuvwxyz", 100, false, "abcdefghijklmnop qrstuvwxyz"},
      {"abcdefghijklmnopqrstuvwxyzabcd  efgh", 100, false, "abcdefghijklmnopqrstuvwxyzabcd efgh"},
      {"abcdefghijklmnopqrstuvwxyzabcde  fgh", 100, false, "abcdefghijklmnopqrstuvwxyzabcde fgh"},
      {"abcdefghijklmnopqrstuvwxyz abcde fgh", 100, false, "abcdefghijklmnopqrstuvwxyz abcde fgh"},
      {"abcdefghijklmnopqrstuvwxyzabcdef\x7F", 100, false, "abcdefghijklmnopqrstuvwxyzabcdef"},
      {"abcdefghijklmno\x7Fpqrstuvwxyzabcdef", 100, false, "abcdefghijklmnopqrstuvwxyzabcdef"},
      {"abcdefghijklmnop\x1Fqrstuvwxyzabcdef", 100, false, "abcdefghijklmnopqrstuvwxyzabcdef"},
      {"abcdefghijklmnopqrstu\u00A0vwxyzabcdef", 100, false, "abcdefghijklmnopqrstu vwxyzabcdef"},
      {"abcdefghijklmnopqrstuvwxyzabcdef ", 100, false, "abcdefghijklmnopqrstuvwxyzabcdef"},
      {"abcdefghijklmnopqrstuvwxyzabcdefgh", 20, false, "abcdefghijklmnopqrst"},
  };
  for (const auto& c : cases) EXPECT_EQ(puz::cleanText(c.in, c.max, c.multiline), c.out) << c.in;
}

TEST(CleanText, AppendingKeepsWhatIsThereAndTrimsOnlyTheNewText) {
  std::string out = " kept ";
  puz::appendCleanText(out, "\u1680 new  text \u202F", 100);
  EXPECT_EQ(out, " kept new text");
  puz::appendCleanText(out, "   ", 100);
  EXPECT_EQ(out, " kept new text");
  puz::appendCleanText(out, "abcdef", 3);
  EXPECT_EQ(out, " kept new textabc");
}

// Appending tells whether the text went in as it stands with nothing a JSON string would
// escape: for texts checked a byte, eight, sixteen and 32 bytes at a time, with a quote or
// backslash anywhere.
TEST(CleanText, AppendingTellsWhetherTheTextIsPlainForJson) {
  for (const std::size_t length : {1, 7, 8, 15, 16, 31, 32, 33, 64, 65, 200}) {
    std::string letters(length, 'a');
    for (std::size_t i = 0; i < length; ++i) letters[i] = static_cast<char>('a' + i % 26);
    std::string out;
    EXPECT_TRUE(puz::appendCleanText(out, letters, 200)) << length;
    for (std::size_t at = 0; at < length; ++at) {
      for (const char mark : {'"', '\\'}) {
        std::string marked = letters;
        marked[at] = mark;
        out.clear();
        EXPECT_FALSE(puz::appendCleanText(out, marked, 200)) << mark << " at " << at;
        EXPECT_EQ(out, marked);
      }
    }
  }
  // Texts that cleaning changes say no, whatever they become.
  for (const std::string_view changed : {" lead", "two  spaces", "tab\there", "caf\u00e9"}) {
    std::string out;
    EXPECT_FALSE(puz::appendCleanText(out, changed, 200)) << changed;
  }
  std::string out;
  EXPECT_FALSE(puz::appendCleanText(out, "abcdef", 3));
  EXPECT_EQ(out, "abc");
}

TEST(CleanText, TrimsExactlyTheListedCharacters) {
  EXPECT_EQ(puz::trimText("\u3000\u0085\u205F\uFEFF x \u1680\u202F\u2029\r"), "x");
  // Zero-width space, U+180E and U+200B are not in the set.
  EXPECT_EQ(puz::trimText("\u200Bx\u180E"), "\u200Bx\u180E");
  EXPECT_EQ(puz::trimText("   "), "");
}

// Long texts are checked in blocks of 32 bytes, each beside the block one byte before:
// one flaw at every place of texts up to several blocks long is found and cleaned.
TEST(CleanText, LongTextsFlawedAnywhereAreCleaned) {
  for (const std::size_t length : {33, 63, 64, 65, 96, 200}) {
    std::string letters(length, 'a');
    for (std::size_t i = 0; i < length; ++i) letters[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(puz::cleanText(letters, 200), letters) << length;
    for (std::size_t at = 0; at < length; ++at) {
      const std::string without = letters.substr(0, at) + letters.substr(at + 1);
      for (const char flaw : {'\x01', '\x1f', '\x7f', '\x80'}) {
        std::string flawed = letters;
        flawed[at] = flaw;
        // A stray continuation byte reads as U+FFFD, which is dropped as well.
        ASSERT_EQ(puz::cleanText(flawed, 200), without)
            << "byte " << int{flaw} << " at " << at << " of " << length;
      }
      if (at == 0 || at + 2 >= length) continue;
      // A single space stays; two become one.
      std::string spaced = letters;
      spaced[at] = ' ';
      ASSERT_EQ(puz::cleanText(spaced, 200), spaced) << at << " of " << length;
      spaced[at + 1] = ' ';
      ASSERT_EQ(puz::cleanText(spaced, 200), letters.substr(0, at) + " " + letters.substr(at + 2))
          << at << " of " << length;
    }
  }
}
