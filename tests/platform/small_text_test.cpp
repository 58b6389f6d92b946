/*
 * Checks that SmallText behaves as the text it holds, whatever its length. One list of lengths
 * drives the tests of construction, copying, moving and assigning from itself, so that changes
 * between short and long texts are covered in both directions. The last test checks that
 * comparison, order, hash and joining agree with std::string and std::string_view.
 */
#include "platform/small_text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// Lengths around the end of the room kept in place, and far past it.
const std::vector<std::size_t> lengths = {0, 1, 15, 16, 22, 23, 24, 25, 64, 300};

// Letters run on from first and start over after 26, so texts with different first letters differ
// from their first byte.
std::string textOf(std::size_t length, char first = 'a') {
  std::string s;
  for (std::size_t i = 0; i < length; ++i) s.push_back(static_cast<char>(first + i % 26));
  return s;
}

TEST(SmallText, HoldsEveryLengthWithItsTerminator) {
  for (std::size_t n : lengths) {
    const std::string expected = textOf(n);
    const SmallText t(expected);
    EXPECT_EQ(t.size(), n);
    EXPECT_EQ(t.empty(), n == 0);
    EXPECT_EQ(std::string_view(t), expected);
    EXPECT_EQ(t.c_str()[n], '\0') << n;
    // Reading back through the bare pointer stops at the first zero byte, so this also fails if a
    // terminator stands too early.
    EXPECT_EQ(std::string(t.c_str()), expected);
  }
}

TEST(SmallText, CopiesAndMovesBetweenEveryPairOfLengths) {
  for (std::size_t from : lengths) {
    for (std::size_t to : lengths) {
      const std::string a = textOf(from, 'a');
      const std::string b = textOf(to, 'b');
      SmallText x(a);
      SmallText y(b);
      y = x;  // copy: both keep the text, neither shares storage
      EXPECT_EQ(y, a);
      // Changing the source after the copy would show in y if the two shared storage.
      x = std::string_view("changed");
      EXPECT_EQ(y, a) << from << " to " << to;

      SmallText z(b);
      z = std::move(y);
      EXPECT_EQ(z, a);
      EXPECT_TRUE(y.empty());  // NOLINT(bugprone-use-after-move): the moved-from text is empty
      EXPECT_STREQ(y.c_str(), "");
      y = b;  // and still usable
      EXPECT_EQ(y, b);

      SmallText moved(std::move(z));
      EXPECT_EQ(moved, a);
      EXPECT_TRUE(z.empty());  // NOLINT(bugprone-use-after-move)
    }
  }
}

TEST(SmallText, TakesAPieceOfItselfAndItself) {
  for (std::size_t n : lengths) {
    const std::string whole = textOf(n);
    SmallText t(whole);
    t = t;  // self-assignment keeps the text
    EXPECT_EQ(t, whole);
    t = std::move(t);
    EXPECT_EQ(t, whole);
    for (std::size_t cut : {std::size_t{0}, n / 2, n > 0 ? n - 1 : 0}) {
      SmallText u(whole);
      // The view points into u's own storage, so assign must not overwrite or release those bytes
      // before it has taken them. With 25 letters the cuts are 0, 12 and 24, the last leaving one
      // letter.
      u.assign(std::string_view(u).substr(cut));
      EXPECT_EQ(u, whole.substr(cut)) << n << " from " << cut;
    }
  }
}

TEST(SmallText, ComparesOrdersAndHashesAsItsText) {
  const SmallText a("player1000000001");
  const std::string same = "player1000000001";
  EXPECT_TRUE(a == same);
  EXPECT_TRUE(same == a);
  EXPECT_TRUE(a == "player1000000001");
  EXPECT_TRUE("player1000000001" == a);
  EXPECT_TRUE(a == std::string_view(same));
  EXPECT_FALSE(a != SmallText(same));
  EXPECT_TRUE(a != "player100000000");
  EXPECT_TRUE(a < "player1000000002");
  // Order goes by the letters and not by length: one letter b comes after 26 letters that start
  // with a.
  EXPECT_TRUE(SmallText("b") > SmallText("abcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(std::hash<SmallText>{}(a), std::hash<std::string_view>{}(same));

  std::set<std::string> ids = {same};
  EXPECT_TRUE(ids.contains(a));
  std::map<std::string, int> byId;
  byId[a] = 3;
  EXPECT_EQ(byId.at(same), 3);
  std::unordered_set<SmallText> own = {a};
  EXPECT_TRUE(own.contains(SmallText(same)));

  const std::string joined = "tv-" + a + ":" + SmallText(textOf(30));
  EXPECT_EQ(joined, "tv-" + same + ":" + textOf(30));
  const std::string copy = a;
  EXPECT_EQ(copy, same);
}

}  // namespace
}  // namespace quillet
