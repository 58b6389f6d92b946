/*
 * Checks the reader of JavaScript literals, which turns text from a given position into a tree of
 * maps, lists, texts, numbers and words. Accepted input is compared field by field through read,
 * while expectUnreadable demands one particular refusal. The limits on text length, nesting,
 * items, members and key length are tested on both sides, so moving a bound by one fails a test.
 */
#include <gtest/gtest.h>

#include "formats/script_literal.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet {
namespace {

using formats::JsLiteral;
using formats::jsLiteralAt;
using Kind = JsLiteral::Kind;

JsLiteral read(std::string_view text) {
  return jsLiteralAt(text, 0);
}

void expectUnreadable(const std::string& text) {
  try {
    read(text);
    // Reached only when the text was accepted.
    ADD_FAILURE() << text;
  } catch (const ReadProblem& e) {
    EXPECT_EQ(e.why(), Why::puzzleFileUnreadable) << text;
  }
}

TEST(ScriptLiteral, MapsOfEveryKeyForm) {
  // Trailing commas are allowed in lists and maps and add no item.
  const JsLiteral v = read("{bare: 1, 'single': 'x', \"double\": [1, 2,], 42: null,}");
  ASSERT_EQ(v.kind, Kind::map);
  ASSERT_EQ(v.members.size(), 4u);
  EXPECT_EQ(v.members[0].first, "bare");
  EXPECT_EQ(v.find("single")->text, "x");
  EXPECT_EQ(v.find("double")->items.size(), 2u);
  EXPECT_EQ(v.find("42")->kind, Kind::none);  // a digit key stays a text key
  // A later duplicate replaces the value at the first place.
  const JsLiteral d = read("{a: 1, b: 2, a: 3}");
  EXPECT_EQ(d.members.size(), 2u);
  EXPECT_EQ(d.members[0].second.integer, 3);
}

TEST(ScriptLiteral, TextsAndEscapes) {
  EXPECT_EQ(read(R"('it\'s')").text, "it's");
  // Only some letters have a meaning after a backslash: \n and \t are decoded, but \r gives the
  // plain letter r.
  EXPECT_EQ(read(R"("caf\u00e9 \n\t\/\\\r")").text, "caf\u00e9 \n\t/\\r");
  EXPECT_EQ(read(R"("\ud83d\ude00")").text, "\U0001F600");
  expectUnreadable(R"("\u00g9")");
  expectUnreadable(R"("\u00e)");
  expectUnreadable("\"open");
  expectUnreadable("\"ends in \\");
  // The limit of 4000 counts UTF-16 units after decoding, not bytes of the source.
  EXPECT_EQ(read("'" + std::string(4000, 'x') + "'").text.size(), 4000u);
  expectUnreadable("'" + std::string(4001, 'x') + "'");

  // Texts are joined as UTF-16 joins them: an escaped pair is one character, a lone half
  // U+FFFD, a byte that is no UTF-8 U+FFFD too; a four-byte character counts two units.
  const struct {
    std::string literal;
    std::string text;
  } texts[] = {
      {R"("\ud83d")", "\uFFFD"},
      {R"("\ude00x")", "\uFFFDx"},
      {R"("\ud83dx")", "\uFFFDx"},
      {R"("\ud83d\ud83d\ude00")", "\uFFFD\U0001F600"},
      {"\"\\ud83d\U0001F600\"", "\uFFFD\U0001F600"},
      {"\"a\xFF"
       "b\"",
       "a\uFFFDb"},
      {"'" + std::string(3998, 'x') + "\U0001F600'", std::string(3998, 'x') + "\U0001F600"},
      {"'" + std::string(3999, 'x') + "\\u00e9'", std::string(3999, 'x') + "\u00e9"},
  };
  for (const auto& t : texts) EXPECT_EQ(read(t.literal).text, t.text) << t.literal;
  // 3999 units plus a pair make 4001. The next text is 3999 + 1 + 1, also one too many.
  expectUnreadable("'" + std::string(3999, 'x') + "\U0001F600'");
  expectUnreadable("'" + std::string(3999, 'x') + "\\u00e9x'");
}

TEST(ScriptLiteral, NumbersAndWords) {
  const JsLiteral f = read("-12.50");
  EXPECT_EQ(f.kind, Kind::number);
  EXPECT_DOUBLE_EQ(f.number, -12.5);
  EXPECT_EQ(read("7").kind, Kind::integer);
  // Too large for a 64-bit integer, so it becomes a floating-point number.
  EXPECT_EQ(read("99999999999999999999").kind, Kind::number);
  EXPECT_EQ(read("1e5").integer, 1);  // the number ends before the letter
  EXPECT_EQ(read("0x1F").integer, 0);
  // At the top level the rest after a number is ignored, but in a list a comma or bracket must
  // follow.
  expectUnreadable("[1e5]");
  expectUnreadable("[0x1F]");
  expectUnreadable("+1");
  expectUnreadable(".5");
  // The word is matched by its start; the x after it is left unread.
  EXPECT_EQ(read("nullx").kind, Kind::none);
  EXPECT_TRUE(read("  true").boolean);
  expectUnreadable("");
  expectUnreadable("  // only a comment");
  // Position 7 is the space before the bracket. The semicolon after the literal is not read.
  EXPECT_EQ(jsLiteralAt("var x = [1];", 7).items.size(), 1u);
}

TEST(ScriptLiteral, CommentsAndBounds) {
  EXPECT_EQ(read("[1 /* two */, 2 // end\n]").items.size(), 2u);
  // Twenty nested lists are accepted, twenty-one refused.
  EXPECT_NO_THROW(read(std::string(20, '[') + std::string(20, ']')));
  expectUnreadable(std::string(21, '[') + std::string(21, ']'));
  std::string list = "[";
  for (int i = 0; i < 2000; ++i) list += "1,";
  // The comma after item 2000 is harmless; only a further item breaks the limit.
  EXPECT_EQ(read(list + "]").items.size(), 2000u);
  expectUnreadable(list + "1]");
  std::string map = "{";
  // Keys k0 to k199 are all different, since a repeated key would replace a member and not raise
  // the count.
  for (int i = 0; i < 200; ++i) map += "k" + std::to_string(i) + ":1,";
  EXPECT_EQ(read(map + "}").members.size(), 200u);
  expectUnreadable(map + "k200:1}");
  // A bare key may have 61 characters, not 62.
  EXPECT_NO_THROW(read("{" + std::string(61, 'a') + ": 1}"));
  expectUnreadable("{" + std::string(62, 'a') + ": 1}");
  expectUnreadable("[1 2]");
  expectUnreadable("{a 1}");
}

}  // namespace
}  // namespace quillet
