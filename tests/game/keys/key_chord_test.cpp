/*
 * Pins down how a key chord is read from text, written back as an id, built from a key event,
 * shown as a label and refused as a shortcut. Each test walks a table of literal cases and streams
 * the row's text into the failure message, so a broken row names itself. The label, reserved and
 * bare-modifier tests get their chords by parsing ids, so a fault in parsing shows up in them too;
 * the first test checks parsing directly.
 */
#include "game/keys/key_chord.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"

#include <optional>

using namespace quillet;

namespace {

// The id must be one that parse accepts, because the optional is dereferenced without a check.
KeyChord chord(const char* id) {
  return *KeyChord::parse(id);
}

TEST(KeyChord, IdsAndParsing) {
  struct Case {
    const char* text;
    std::optional<KeyChord> parsed;
  };
  // Modifiers may come in any order and may repeat, but names are case-sensitive and no part may
  // be empty. A letter is stored in lower case, so "Ctrl+A" holds 'a'. The two longest rows both
  // repeat modifiers, which leaves length as the reason one is refused.
  for (const Case& c : {
           Case{"Ctrl+Shift+Z", KeyChord{.key = 'z', .ctrl = true, .shift = true}},
           Case{"Shift+Ctrl+Z", KeyChord{.key = 'z', .ctrl = true, .shift = true}},
           Case{"Ctrl+Ctrl+A", KeyChord{.key = 'a', .ctrl = true}},
           Case{"Ctrl+A", KeyChord{.key = 'a', .ctrl = true}},
           Case{"Alt+S", KeyChord{.key = 's', .alt = true}},
           Case{"Meta+Shift+R", KeyChord{.key = 'r', .shift = true, .meta = true}},
           Case{"Quote", KeyChord{.key = 0x27}},
           Case{"DoubleQuote", KeyChord{.key = 0x22}},
           Case{"key:1234abcd", KeyChord{.key = 0x1234abcd}},
           Case{"Alt+Shift+Meta+Ctrl+Alt+Shift+Meta+Alt+A",  // 40 characters
                KeyChord{.key = 'a', .ctrl = true, .alt = true, .shift = true, .meta = true}},
           Case{"Ctrl+Alt+Shift+Meta+Ctrl+Alt+Shift+Meta+A", std::nullopt},  // 41
           Case{"", std::nullopt},
           Case{"ctrl+a", std::nullopt},
           Case{"Ctrl+", std::nullopt},
           Case{"+A", std::nullopt},
           Case{"Ctrl++A", std::nullopt},
           Case{"key:zz", std::nullopt},
           Case{"Hyper+A", std::nullopt},
       }) {
    EXPECT_EQ(KeyChord::parse(c.text), c.parsed) << c.text;
  }
  EXPECT_FALSE(KeyChord::parse(Json(5)).has_value());
  // Ids have one fixed modifier order, so chords that are equal give the same text however they
  // were typed.
  EXPECT_EQ(chord("Shift+Ctrl+Z").id(), "Ctrl+Shift+Z");
  EXPECT_EQ(chord("key:1234abcd").id(), "key:1234abcd");
  // A key without a name is written as its value in lower-case hex.
  EXPECT_EQ((KeyChord{.key = 0xe9, .alt = true}).id(), "Alt+key:e9");
  // Every named key reads back from its id.
  for (LogicalKey key : {LogicalKey('a'), LogicalKey('7'), keys::f1 + 11, keys::left, keys::escape,
                         LogicalKey(0x27), LogicalKey(0x22), LogicalKey(0x20000022b), keys::meta}) {
    // With keys::meta the modifier is the key itself while ctrl is a flag, so the last part of an
    // id must be read as the key.
    KeyChord c{.key = key, .ctrl = true};
    EXPECT_EQ(KeyChord::parse(c.id()), c) << c.id();
  }
}

TEST(KeyChord, KeyPressesFoldSidesAndKeypad) {
  struct Case {
    LogicalKey key;
    const char* character;
    bool ctrl, alt, shift, meta;
    const char* id;
  };
  // A modifier's own press drops every flag: left Control with alt set gives plain "Ctrl". The
  // character decides only for a "?" without Ctrl: key 0x2c then becomes Shift+Slash, but with
  // ctrl set it stays Ctrl+Shift+Comma.
  for (const Case& c : {
           Case{keys::shiftRight, "", false, false, true, false, "Shift"},
           Case{keys::shiftLeft, "", false, false, true, false, "Shift"},
           Case{keys::controlLeft, "", false, true, false, false, "Ctrl"},
           Case{keys::altRight, "", true, false, false, false, "Alt"},
           Case{keys::metaLeft, "", false, false, false, false, "Meta"},
           Case{keys::numpadEnter, "\r", false, false, false, false, "Enter"},
           Case{keys::numpadDecimal, ".", false, false, false, false, "Period"},
           Case{keys::slash, "?", false, false, true, false, "Shift+Slash"},
           // A "?" that another layout types elsewhere is still Shift+Slash.
           Case{0x2c, "?", false, false, true, false, "Shift+Slash"},
           Case{0x2c, "?", true, false, true, false, "Ctrl+Shift+Comma"},
           Case{'z', "z", true, false, true, false, "Ctrl+Shift+Z"},
       }) {
    EXPECT_EQ(KeyChord::fromEvent(c.key, c.character, c.ctrl, c.alt, c.shift, c.meta).id(), c.id)
        << c.id;
  }
}

TEST(KeyChord, Labels) {
  struct Case {
    const char* id;
    const char* label;
  };
  // Labels are for display and not unique: Shift+Slash and a key with no name both show "?", so
  // only the id can identify a chord.
  for (const Case& c : {
           Case{"Shift+Slash", "?"}, Case{"Ctrl+Shift+Z", "Ctrl+Shift+Z"},
           Case{"Alt+Left", "Alt+Left"}, Case{"Meta+Escape", "Meta+Esc"}, Case{"Quote", "'"},
           Case{"DoubleQuote", "\""}, Case{"Backslash", "\\"}, Case{"NumpadAdd", "Num +"},
           Case{"key:e9", "\u00C9"}, Case{"key:200000231", "Numpad 1"},
           Case{"key:1700000000", "?"},  // no name, no label of its own
       }) {
    EXPECT_EQ(chord(c.id).label(), c.label) << c.id;
  }
}

TEST(KeyChord, ReservedAndTypingChords) {
  struct Case {
    const char* id;
    // Empty when the chord is free to be bound.
    std::optional<std::string> reason;
  };
  const std::string types =
      "Letters and digits type into the grid, so they can't be shortcuts on their own.";
  // Shift alone doesn't free a typing key, while Ctrl or Alt does. Elsewhere the modifiers matter
  // exactly: Alt+F4 is refused but Alt+Shift+F4 is not, though Tab and Delete stay reserved with
  // Shift added.
  for (const Case& c : {
           Case{"A", types},
           Case{"Shift+A", types},
           Case{"7", types},
           Case{"Ctrl+A", std::nullopt},
           Case{"Alt+7", std::nullopt},
           Case{"Alt+F4", "Alt+F4 closes the window, so it can't be a shortcut."},
           Case{"Alt+Shift+F4", std::nullopt},
           Case{"Alt+Shift+Tab", "Alt+Shift+Tab switches windows, so it can't be a shortcut."},
           Case{"Meta+Tab", "Meta+Tab switches windows, so it can't be a shortcut."},
           Case{"Ctrl+Alt+Tab", std::nullopt},
           Case{"Ctrl+Alt+Shift+Delete",
                "Ctrl+Alt+Shift+Delete belongs to the system, so it can't be a shortcut."},
           Case{"Ctrl+Delete", std::nullopt},
           Case{"Alt+Space", "Alt+Space opens the window's menu, so it can't be a shortcut."},
           Case{"Alt+Shift+Space", std::nullopt},
           Case{"Ctrl+Q", "Ctrl+Q quits the app, so it can't be a shortcut."},
           Case{"Ctrl+Shift+Q", std::nullopt},
           Case{"F1", std::nullopt},
       }) {
    EXPECT_EQ(reservedReason(chord(c.id)), c.reason) << c.id;
  }
}

TEST(KeyChord, BareModifiers) {
  EXPECT_TRUE(chord("Shift").bareModifier());
  // Here Shift is the key and Ctrl a flag; a bare modifier has no flags.
  EXPECT_FALSE(chord("Ctrl+Shift").bareModifier());
  EXPECT_FALSE(chord("Tab").bareModifier());
  EXPECT_TRUE(isTypingKey('q'));
  // Logical letter keys are lower case, so the capital's value is no typing key.
  EXPECT_FALSE(isTypingKey('Q'));
  EXPECT_FALSE(isTypingKey(0x2e));
}

}  // namespace
