/*
 * Checks how the extras of a grid are written to JSON, read back and copied. Encoding gives the
 * JSON as byte pieces, which the helper encoded joins for comparison, while the helper decode
 * reads a JSON text against one fixed 3×3 grid. Reading works on two levels: text that is no
 * well-formed JSON object refuses everything, whereas a bad value under one key costs only that
 * value or key. Limits on lists, texts and members are applied on reading.
 */
#include "puzzle/grid_extras.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// 3×3 grid with blocks at 1 and 4.
constexpr std::string_view solution = "A.CD.FGHI";

// Cells are numbered 0 to 8 in this grid, and the blocks at 1 and 4 decide which cells a key may
// name. An empty result means the whole section was refused.
std::optional<GridExtras> decode(std::string_view json) {
  std::vector<std::uint8_t> bytes(json.begin(), json.end());
  return GridExtras::decode(bytes, 3, 3, solution);
}

std::string encoded(const GridExtras& x) {
  std::string out;
  for (const auto& piece : x.encode()) out.append(piece.begin(), piece.end());
  return out;
}

}  // namespace

TEST(GridExtras, EncodesKeysInTheirOrder) {
  EXPECT_EQ(encoded(GridExtras::none()), R"({"v":1})");
  EXPECT_TRUE(GridExtras::none().isEmpty());
  // Cells come out in ascending order, however they were listed: {17, 3} is written as [3,17].
  EXPECT_EQ(encoded(GridExtras{.barsRight = {17, 3}, .barsBelow = {5}}),
            R"({"v":1,"barR":[3,17],"barB":[5]})");
  // Shades are grouped by colour, so cells 0 and 7 share one entry under six lower-case hex
  // digits. Labels that are set but empty still write "label":[], unlike labels that are not set.
  // "std" is written here because it is false; GridExtras::none() leaves it out.
  GridExtras x{.shades = {{7, 0x00ABCD}, {2, 0xFF0000}, {0, 0x00ABCD}},
               .labels = std::map<int, std::string>{},
               .standardWords = false,
               .lang = "fr",
               .accents = AccentRule::ignore,
               .unchecked = true};
  EXPECT_EQ(encoded(x), R"({"v":1,"shade":{"00abcd":[0,7],"ff0000":[2]},"label":[],"std":false,)"
                        R"("lang":"fr","accents":"ignore","nochk":true})");
  EXPECT_FALSE((GridExtras{.labels = std::map<int, std::string>{}}.isEmpty()));
  EXPECT_FALSE(GridExtras{.standardWords = false}.isEmpty());
}

TEST(GridExtras, RefusesWhatIsNotAJsonObject) {
  for (std::string_view bad : {"", "[1]", "\"x\"", "{", "{\"v\":1,}", "{\"a\":\"\xE9\"}"}) {
    EXPECT_FALSE(decode(bad)) << bad;
  }
  // A thousand nested lists are refused even under an unknown key and with every bracket closed.
  std::string deep(1000, '[');
  EXPECT_FALSE(decode("{\"x\":" + deep + std::string(1000, ']') + "}"));
  EXPECT_TRUE(decode("{}")->isEmpty());
}

TEST(GridExtras, SurvivesHostileJson) {
  // Nesting: a deep value under an unknown key is read past; nesting beyond the reader's
  // limit refuses the whole section.
  const auto nested = [](int depth) {
    // The valid "lang" stands before the deep value, so a refusal shows that nothing read earlier
    // is kept.
    return R"({"lang":"fr","x":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  EXPECT_EQ(decode(nested(100))->lang, "fr");
  EXPECT_FALSE(decode(nested(100000)));

  // Lone surrogate escapes read as U+FFFD, which the text cleaning drops; the rest of the
  // section stays.
  auto lone = decode(R"({"done":"a\uD800b\uDC00\uD83D\uDE00","lang":"fr",)"
                     R"("explain":{"Across 1\uDFFF":"why"}})");
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->completion, "ab\U0001F600");
  EXPECT_EQ(lone->lang, "fr");
  EXPECT_EQ(lone->explanations, (std::map<std::string, std::string>{{"Across 1", "why"}}));

  // A megabyte: long lists, a long text and many members are cut to their limits, and a
  // repeated name takes its last value.
  std::string huge = R"({"key":"00000000000000ff","barR":[)";
  for (int i = 0; i < 100000; ++i) huge += "0,";
  huge += R"(2],"done":")" + std::string(500000, 'a') + R"(","explain":{)";
  for (int i = 0; i < 20000; ++i) huge += "\"k" + std::to_string(i) + "\":\"t\",";
  huge += R"("k0":"last"},"key":"0123456789abcdef"})";
  ASSERT_GT(huge.size(), 700000u);
  auto x = decode(huge);
  ASSERT_TRUE(x);
  // Only the first nine entries are read, one per cell, so the 2 after 100,000 zeros is never
  // reached.
  EXPECT_EQ(x->barsRight, std::set<int>{0});
  EXPECT_EQ(x->completion, std::string(2000, 'a'));
  EXPECT_EQ(x->explanations.size(), 36u);  // four per cell
  // The repeated k0 comes long after the 36 places are filled, yet it still replaces the value
  // kept for that name.
  EXPECT_EQ(x->explanations.at("k0"), "last");
  EXPECT_EQ(x->key, "0123456789abcdef");
}

TEST(GridExtras, KeepsOnlyCellsThatFit) {
  // Cell 1 is a block, -1 and 9 lie outside the grid, and 2.0 and "3" are not integers, which
  // leaves 0 and 3. "given" is not a list, so it stays empty without harming the other keys.
  auto x = decode(R"({"barR":[0,1,-1,9,2.0,"3",3,3],"void":[0,1,4,99],"given":"all",)"
                  R"("noA":[0],"noD":[2]})");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->barsRight, (std::set<int>{0, 3}));
  EXPECT_EQ(x->voids, (std::set<int>{1, 4}));  // voids must be blocks
  EXPECT_TRUE(x->given.empty());
  EXPECT_EQ(x->noAcross, std::set<int>{0});
  EXPECT_EQ(x->noDown, std::set<int>{2});
  // Lists are read only up to n entries.
  auto capped = decode(R"({"barB":[0,0,0,0,0,0,0,0,0,2]})");
  EXPECT_EQ(capped->barsBelow, std::set<int>{0});
}

TEST(GridExtras, ValidatesEachKeyOnItsOwn) {
  auto x = decode(R"({
    "shade": {"AbCdEf": [0], "#123456": [2], "123": [3], "12345678": [5], "00ff00": [0, 2]},
    "label": [[0, "  A1 "], [2, ""], [1, "X"], [3, 5], [5, "LONGLABEL9"]],
    "mark": [[0, {"TL": "x", "Q": "y", "C": ""}], [2, {"Q": "z"}], [3, "TL"]],
    "divided": [[0, "/"], [2, "*"], [3, "x"]],
    "alt": [[0, ["É", "é", "E\u0301", "AB CD", "ABCDEFGHIJK", "Я"]], [2, []]],
    "uni": [[0, "Ж"], [2, "ж"], [3, ""]],
    "key": "0123456789ABCDEF",
    "hash": ["only"],
    "lang": "pt-BR",
    "std": "no",
    "nochk": 1,
    "accents": "loose",
    "done": "  \n ",
    "explain": {"Across 1": " Because\n\n\nso ", "Down 2": 3, "Down 3": ""}
  })");
  ASSERT_TRUE(x);
  // Cell 0 is named under two colours and the later one, 00ff00, wins. Names of three or eight
  // digits are no colours, so cells 3 and 5 get none.
  EXPECT_EQ(x->shades, (std::map<int, std::uint32_t>{{0, 0x00FF00}, {2, 0x00FF00}}));
  EXPECT_EQ(x->labels, (std::map<int, std::string>{{0, "A1"}, {5, "LONGLABE"}}));
  // Cell 2 loses its only mark and so gets no entry at all, not an empty one.
  EXPECT_EQ(x->marks, (std::map<int, std::map<std::string, std::string>>{{0, {{"TL", "x"}}}}));
  EXPECT_EQ(x->divided, (std::map<int, std::string>{{0, "/"}, {3, "x"}}));
  // The first three alternates all come to É and are kept once. A space or an eleventh character
  // rules out the next two.
  EXPECT_EQ(x->alternates, (std::map<int, std::vector<std::string>>{{0, {"É", "Я"}}}));
  // A lower-case letter is dropped here, not raised to upper case.
  EXPECT_EQ(x->letters, (std::map<int, std::string>{{0, "Ж"}}));
  // The key must be in lower-case hex; the same digits in lower case are accepted further down.
  EXPECT_FALSE(x->key);
  EXPECT_FALSE(x->hash);
  EXPECT_EQ(x->lang, "pt-BR");
  EXPECT_TRUE(x->standardWords);
  EXPECT_FALSE(x->unchecked);
  EXPECT_FALSE(x->accents);
  EXPECT_FALSE(x->completion);
  EXPECT_EQ(x->explanations, (std::map<std::string, std::string>{{"Across 1", "Because\n\nso"}}));

  auto y = decode(R"({"lang":"abcdefgh-12345678","hash":["s","1","2","3","4","5","6","7","8","9"],)"
                  R"("label":{"0":"A"}})");
  EXPECT_FALSE(y->lang);  // 17 characters
  EXPECT_FALSE(y->hash);  // ten entries
  EXPECT_FALSE(y->labels);
  auto z = decode(
      R"({"hash":["s","d"],"key":"0123456789abcdef","std":false,"nochk":true,"accents":"match"})");
  EXPECT_EQ(z->hash, (std::vector<std::string>{"s", "d"}));
  EXPECT_EQ(z->key, "0123456789abcdef");
  EXPECT_FALSE(z->standardWords);
  EXPECT_TRUE(z->unchecked);
  EXPECT_EQ(z->accents, AccentRule::match);
}

TEST(GridExtras, ReadsGroupsWordByWord) {
  auto x = decode(R"({"groups": [
    {"name": " Theme ", "words": [
      {"l": "T1", "c": [0], "t": "one cell"},
      {"l": "T2", "c": [0, 1], "t": "through a block"},
      {"c": [2, 3]},
      {"c": []},
      "junk"]},
    {"name": "", "words": [{"c": [0]}]},
    {"name": "Empty", "words": [{"c": [1]}]},
    {"name": 5, "words": []}
  ]})");
  ASSERT_TRUE(x);
  ASSERT_EQ(x->groups.size(), 1u);
  EXPECT_EQ(x->groups[0].name, "Theme");
  // T2 goes because its cell 1 is a block. A word without "l" or "t" gets empty texts, and its
  // cells need not be neighbours: 2 ends the first row and 3 starts the second. A group left
  // without words, like "Empty", is dropped too.
  EXPECT_EQ(x->groups[0].words,
            (std::vector<GroupWord>{{"T1", {0}, "one cell"}, {"", {2, 3}, ""}}));
}

TEST(GridExtras, CopyWithChangesOnlyWhatItIsGiven) {
  GridExtras x{.barsRight = {0}, .key = "00000000000000ff", .lang = "de"};
  GridExtras same = x.copyWith({});
  EXPECT_EQ(same, x);
  // The outer optional says whether to change the field and the inner one holds the new value. Set
  // outside and empty inside, it clears lang; leaving it out would keep "de".
  GridExtras cleared =
      x.copyWith({.lang = std::optional<std::optional<std::string>>(std::in_place)});
  EXPECT_FALSE(cleared.lang);
  EXPECT_EQ(cleared.key, x.key);
  GridExtras changed = x.copyWith({.key = "0000000000000001",
                                   .letters = std::map<int, std::string>{{0, "É"}},
                                   .unchecked = true});
  EXPECT_EQ(changed.key, "0000000000000001");
  EXPECT_EQ(changed.lang, "de");
  EXPECT_EQ(changed.letters.at(0), "É");
  EXPECT_TRUE(changed.unchecked);
  EXPECT_EQ(changed.barsRight, x.barsRight);
}

TEST(GridExtras, CutsLongJsonAt65535Bytes) {
  // 70,000 bytes of JSON: two pieces, one cutting through a two-byte character.
  const std::string prefix = R"({"v":1,"done":")";
  // The prefix is 15 bytes, so 65,519 letters fill the piece up to byte 65,534. The first byte of
  // é is then the last of piece one, and its second byte opens piece two.
  std::string done(65535 - prefix.size() - 1, 'a');
  done += "é";
  // The 2 stands for the closing quote and brace, which bring the total to 70,000 bytes and leave
  // 4,465 for the second piece.
  done += std::string(70000 - 2 - prefix.size() - done.size(), 'b');
  GridExtras x{.completion = done};
  auto pieces = x.encode();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 65535u);
  EXPECT_EQ(pieces[1].size(), 4465u);
  EXPECT_EQ(pieces[0].back(), 0xC3);
  std::vector<std::uint8_t> joined = pieces[0];
  joined.insert(joined.end(), pieces[1].begin(), pieces[1].end());
  auto back = GridExtras::decode(joined, 3, 3, solution);
  ASSERT_TRUE(back);
  // Encoding writes the text in full; the cut to 2,000 characters happens on reading.
  EXPECT_EQ(back->completion, done.substr(0, 2000));
}

// The extras are written directly; they must come out byte for byte as the JSON
// library writes them, whatever the texts hold: quotes, backslashes, control
// characters, U+007F, other scripts, and bytes that are not UTF-8 (left to the library).
TEST(GridExtras, WritesJsonAsTheLibraryDoes) {
  // The last two are broken UTF-8: a lead byte followed by "(", and a three-byte character that
  // stops after two.
  const std::string texts[] = {"",        "plain",    "q\"uo\\te/", "\b\f\n\r\t\x01\x1f\x7f",
                               "Ωμέγα 😀", "\xC3(bad", "end\xE2\x82"};
  int k = 0;
  auto text = [&] { return texts[static_cast<std::size_t>(k++) % std::size(texts)]; };
  // A round draws 23 texts and the loop skips one more, so each field moves on by 24, or 3 places
  // in the list of seven. Over seven rounds every drawing field therefore meets every text.
  for (int round = 0; round < static_cast<int>(std::size(texts)); ++round, ++k) {
    GridExtras x{
        .voids = {0, 8},
        .shades = {{3, 0x12ABCDEF}, {5, 0xFF0000}, {7, 0xABCDEF}},
        .barsRight = {2},
        .barsBelow = {6, 1},
        .labels = std::map<int, std::string>{{0, text()}, {2, text()}},
        .marks = {{3, {{"TL", text()}, {"C", text()}}}, {5, {}}},
        .divided = {{6, "\\"}},
        .given = {7},
        .alternates = {{8, {text(), text()}}},
        .groups = {{text(), {{text(), {0, 3, 6}, text()}, {"", {2}, ""}}}, {"empty", {}}},
        .standardWords = round % 2 == 0,
        .completion = text(),
        .explanations = {{text(), text()}, {"across 1", text()}},
        .key = "0123456789abcdef",
        .hash = std::vector<std::string>{text(), text()},
        .noAcross = {3},
        .noDown = {5},
        .letters = {{0, text()}},
        .lang = text(),
        .accents = round % 2 ? AccentRule::match : AccentRule::ignore,
        .lines = LineNumbering{{"I", text()},
                               {"1"},
                               {{0, {text(), std::vector{text(), text()}}}, {2, {text()}}},
                               {{1, {text()}}}},
        .unchecked = round % 2 == 1,
    };
    EXPECT_EQ(encoded(x), x._libraryJson()) << round;
    // Each round of x holds all seven texts, including the broken ones. A single label with one
    // text shows that the valid texts also match when no broken text is present.
    const GridExtras one{.labels = std::map<int, std::string>{{4, texts[round]}}};
    EXPECT_EQ(encoded(one), one._libraryJson()) << round;
  }
}
