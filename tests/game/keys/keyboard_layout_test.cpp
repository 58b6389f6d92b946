/*
 * Checks by table how a layout is chosen, how its three letter rows fill the keyboard's width, and
 * which accents a letter offers. keyboardLayoutFor turns a setting and a puzzle language into a
 * layout name, keyboardRows turns the name into rows, and keyboardUnits measures those rows.
 */
#include "game/keys/keyboard_layout.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

TEST(KeyboardLayout, ChosenByChoiceAndPuzzleLanguage) {
  // A known layout name beats the language: "dvorak" with "fr" stays dvorak. Under "auto" the
  // region does not matter, so "de_AT" gives qwertz. An unknown name gives qwerty, not the
  // language's layout: "klingon" with "fr" is qwerty.
  struct Case {
    const char* choice;
    std::optional<std::string> language;
    const char* layout;
  };
  for (const Case& c : {
           Case{"auto", "fr-CA", "azerty"},
           Case{"auto", "fr", "azerty"},
           Case{"auto", std::nullopt, "qwerty"},
           Case{"auto", "fi", "swedish"},
           Case{"auto", "sv-SE", "swedish"},
           Case{"auto", "de_AT", "qwertz"},
           Case{"auto", "nn", "norwegian"},
           Case{"auto", "pt-BR", "portuguese"},
           Case{"auto", "ru", "russian"},
           Case{"auto", "da", "danish"},
           Case{"auto", "es", "spanish"},
           Case{"auto", "en-GB", "qwerty"},
           Case{"auto", "", "qwerty"},
           Case{"dvorak", "fr", "dvorak"},
           Case{"colemak", std::nullopt, "colemak"},
           Case{"klingon", "fr", "qwerty"},
           Case{"", "de", "qwerty"},
       }) {
    EXPECT_EQ(keyboardLayoutFor(c.choice, c.language), c.layout)
        << c.choice << " " << c.language.value_or("(none)");
  }
}

TEST(KeyboardLayout, RowsAndWidths) {
  // A letter is 2 units wide, pad is the spacer on each side of a row's letters, and the last row
  // also holds two keys of 3 units. For azerty that row is 6 * 2 + 2 * 3 + 2 * 1 = 20, the same as
  // its ten-letter rows.
  struct Case {
    const char* layout;
    std::array<std::size_t, 3> letters;
    int total;
    std::array<int, 3> pad;
  };
  for (const Case& c : {
           Case{"qwerty", {10, 9, 7}, 20, {0, 1, 0}},
           Case{"azerty", {10, 10, 6}, 20, {0, 0, 1}},
           Case{"qwertz", {10, 9, 7}, 20, {0, 1, 0}},
           Case{"colemak", {9, 10, 7}, 20, {1, 0, 0}},
           Case{"spanish", {10, 10, 7}, 20, {0, 0, 0}},
           Case{"portuguese", {10, 10, 7}, 20, {0, 0, 0}},
           Case{"swedish", {11, 11, 7}, 22, {0, 0, 1}},
           Case{"norwegian", {11, 11, 7}, 22, {0, 0, 1}},
           Case{"danish", {11, 11, 7}, 22, {0, 0, 1}},
           Case{"dvorak", {7, 10, 9}, 24, {5, 2, 0}},
           Case{"russian", {12, 11, 9}, 24, {0, 1, 0}},
           Case{"nonsense", {10, 9, 7}, 20, {0, 1, 0}},
       }) {
    auto rows = keyboardRows(c.layout);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].size(), c.letters[i]) << c.layout << i;
    auto units = keyboardUnits(rows);
    EXPECT_EQ(units.total, c.total) << c.layout;
    EXPECT_EQ(units.pad, c.pad) << c.layout;
  }
  EXPECT_EQ(keyboardRows("spanish")[1].back(), "\u00D1");
  EXPECT_EQ(keyboardRows("russian")[0].front(), "\u0419");
  EXPECT_EQ(keyboardRows("danish")[1][9], "\u00C6");
}

TEST(KeyboardLayout, AccentsOfALongPress) {
  // The order matters, as the long-press menu lists the accents in it. The relation also runs
  // backwards: a key that is itself accented offers the plain letter. Only capitals are looked up,
  // so "n" has none.
  EXPECT_EQ(keyboardAccents("N"), (std::vector<std::string>{"\u00D1", "\u0147", "\u0143"}));
  EXPECT_EQ(keyboardAccents("\u00D1"), std::vector<std::string>{"N"});
  EXPECT_EQ(keyboardAccents("\u0415"), std::vector<std::string>{"\u0401"});
  EXPECT_EQ(keyboardAccents("S").front(), "\u1E9E");
  EXPECT_EQ(keyboardAccents("A").size(), 8u);
  EXPECT_TRUE(keyboardAccents("Q").empty());
  EXPECT_TRUE(keyboardAccents("n").empty());
}

}  // namespace
