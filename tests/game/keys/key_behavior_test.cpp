/*
 * Checks the typed key options and their stored JSON form: the defaults, tolerant reading,
 * equality and hashing, and the table of fields that ties each stored key to its member. Reading
 * starts from the defaults and changes an option only for a value that it recognises, so one bad
 * entry leaves the others intact. The last test runs each listed choice through that table's own
 * read and get functions.
 */
#include "game/keys/key_behavior.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"

using namespace quillet;

namespace {

TEST(KeyBehavior, DefaultsAreEighteenOptionsInOrder) {
  Json j = KeyBehavior().toJson();
  Json expected = Json::parse(R"({
    "nav.perpendicular_arrow": "turn_only", "nav.shift_arrow_mode": "word_in_direction",
    "nav.arrow_into_other_word": "move", "nav.arrow_blocks": "skip",
    "nav.type_advance": "next_empty_in_word", "nav.word_end": "stay",
    "nav.skip_completed_words": true, "nav.clue_target": "first_empty",
    "nav.clue_skip_filled": true, "nav.clue_wrap": "wrap",
    "edit.backspace_mode": "clear_if_filled_else_back", "edit.backspace_cross_word": false,
    "edit.spare_crossing": false, "edit.lock_checked": false, "rebus.exit_on": "enter",
    "rebus.letter_modifier": false, "pencil.mode": "toggle", "pencil.after_complete": "keep"})");
  // The walk below checks only j for its end, so the sizes have to agree first.
  ASSERT_EQ(j.size(), 18u);
  // Same keys, same values, and in this order.
  auto e = expected.begin();
  for (auto it = j.begin(); it != j.end(); ++it, ++e) {
    EXPECT_EQ(it.key(), e.key());
    EXPECT_EQ(*it, *e) << it.key();
  }
  EXPECT_EQ(KeyBehavior::fromJson(j), KeyBehavior());
}

// Each case gives the whole expected object, so a stray change to another option fails too.
// Switches accept only a JSON boolean: neither "true" nor 1 turns one on.
TEST(KeyBehavior, ReadingKeepsTheOptionOnAnythingButItsOwnValues) {
  struct Case {
    const char* stored;
    KeyBehavior expected;
  };
  KeyBehavior turnThenMove;
  turnThenMove.perpendicularArrow = PerpendicularArrow::turnThenMove;
  KeyBehavior wraps;
  wraps.wordEnd = WordEnd::wrap;
  // Wrapping is already the default here, so only wordEnd sets this case apart from a plain
  // KeyBehavior.
  wraps.clueWrap = ClueWrap::wrap;
  KeyBehavior locked;
  locked.lockChecked = true;
  KeyBehavior anyNav;
  // The unknown key stored beside this option is ignored without spoiling it.
  anyNav.rebusExitOn = RebusExit::anyNav;
  for (const Case& c : {
           Case{R"({"nav.perpendicular_arrow":"turn_then_move"})", KeyBehavior()},
           Case{R"({"nav.perpendicular_arrow":"turn_then_move_on_second_press"})", turnThenMove},
           Case{R"({"nav.word_end":"wrap","nav.clue_wrap":"wrap"})", wraps},
           Case{R"({"edit.lock_checked":"true"})", KeyBehavior()},
           Case{R"({"edit.lock_checked":1})", KeyBehavior()},
           Case{R"({"edit.lock_checked":true})", locked},
           Case{R"({"nav.word_end":2})", KeyBehavior()},
           Case{R"({"rebus.exit_on":"any_nav","nav.unknown":"x"})", anyNav},
           Case{R"([1,2])", KeyBehavior()},
       }) {
    EXPECT_EQ(KeyBehavior::fromJson(Json::parse(c.stored)), c.expected) << c.stored;
  }
}

TEST(KeyBehavior, EqualityHashAndCopies) {
  KeyBehavior a, b;
  b.pencilAfterComplete = PencilAfter::autoInk;
  EXPECT_NE(a, b);
  EXPECT_NE(a.hash(), b.hash());
  KeyBehavior copy = b.copy();
  EXPECT_EQ(copy, b);
  EXPECT_EQ(copy.hash(), b.hash());
  // Changing the copy must leave b as it was, which shows that they share no state.
  copy.pencilAfterComplete = PencilAfter::keep;
  EXPECT_EQ(b.pencilAfterComplete, PencilAfter::autoInk);
  // The hash depends on which option holds a value, not only on the values.
  KeyBehavior x, y;
  // Both switches are off by default, so x and y hold the same number of true values and differ
  // only in which option has it. A hash that merely added the values up would give the same result
  // for both.
  x.backspaceCrossWord = true;
  y.spareCrossing = true;
  EXPECT_NE(x.hash(), y.hash());
}

TEST(KeyBehavior, EveryFieldListsItsEnumerationsIds) {
  ASSERT_EQ(KeyBehavior::fields().size(), KeyBehavior::fieldCount);
  // The order of the ids is checked as well as their spelling.
  EXPECT_EQ(KeyBehavior::field("nav.perpendicular_arrow")->values,
            (std::vector<std::string_view>{"turn_only", "turn_then_move_on_second_press",
                                           "move_and_turn", "move_keep_direction"}));
  // A switch lists no values, so the loop below passes over it.
  EXPECT_TRUE(KeyBehavior::field("edit.spare_crossing")->values.empty());
  // An unknown key gives a null pointer, so a caller has to check before using the field.
  EXPECT_EQ(KeyBehavior::field("nope"), nullptr);
  // Every choice written and read back selects the same value.
  for (const auto& f : KeyBehavior::fields()) {
    for (auto id : f.values) {
      // A new object for each id keeps an earlier choice from showing through if read ignores this
      // one.
      KeyBehavior b;
      f.read(b, Json(std::string(id)));
      EXPECT_EQ(f.get(b), Json(std::string(id))) << f.key;
    }
  }
}

}  // namespace
