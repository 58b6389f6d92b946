/*
 * Checks the table of settings that are synced between devices, where each row has a name, a
 * getter to JSON and a setter from JSON. The tests fix the size and order of the table, then what
 * each kind of row does with values of the wrong type or outside its range. The last test covers
 * rows that affect each other, where the outcome depends on the order they are applied in.
 */
#include "account/records/synced_settings.hpp"

#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "settings/settings.hpp"

using namespace quillet;

namespace {
// Throws for an unknown name, so a misspelt row in a test fails instead of being passed over.
const sync::SyncedSetting& row(std::string_view name) {
  for (const auto& r : sync::syncedSettings()) {
    if (r.name == name) return r;
  }
  throw std::out_of_range(std::string(name));
}
}  // namespace

TEST(SyncedSettings, FortyFourRowsInRecordOrder) {
  const auto& table = sync::syncedSettings();
  ASSERT_EQ(table.size(), 44u);
  // Spot checks at fixed positions catch a row that was moved or inserted. `keymap` has to stay
  // last, since it must override the typing options set by rows before it.
  EXPECT_EQ(table.front().name, "skipFilled");
  EXPECT_EQ(table[11].name, "favoriteFeeds");
  EXPECT_EQ(table[20].name, "colorTheme");
  EXPECT_EQ(table[38].name, "checkRevealOneMenu");
  EXPECT_EQ(table.back().name, "keymap");
  // Every row reads back what it wrote for the default settings.
  Settings defaults;
  Settings other;
  for (const auto& r : table) {
    r.set(other, r.get(defaults));
    EXPECT_EQ(r.get(other).dump(), r.get(defaults).dump()) << r.name;
  }
}

TEST(SyncedSettings, RowsAcceptOnlyTheirKindAndRange) {
  struct Case {
    std::string_view name;
    std::string value;  // JSON
    std::string after;  // the row's value afterwards (JSON); "=" for unchanged
  };
  // The cases sit on the edges: 63 is accepted and 64 refused, and 3.0 is refused although it is
  // whole. A `colorTheme` needs exactly three items, yet a third item of the wrong kind only turns
  // into null. Lists of favorites drop duplicates, empty names, names of 65 characters and items
  // that are not strings, and a value of the wrong kind empties them. An unknown `librarySort`
  // text falls back to "created", whereas a number changes nothing.
  const Case cases[] = {
      {"gridSize", "1.5", "="},
      {"gridSize", "-0.1", "="},
      {"gridSize", "0.25", "0.25"},
      {"gridSize", "1", "1.0"},
      {"gridSize", "\"0.3\"", "="},
      {"playerColor", "64", "="},
      {"playerColor", "-1", "="},
      {"playerColor", "3.0", "="},
      {"playerColor", "63", "63"},
      {"colorTheme", "[\"x\"]", "="},
      {"colorTheme", "[\"x\",1,2,3]", "="},
      {"colorTheme", "[\"ocean\",4278190335,\"y\"]", "[\"ocean\",4278190335,null]"},
      {"colorTheme", "[\"" + std::string(33, 'c') + "\",null,null]", "="},
      {"language", "\"xx_YY\"", "="},
      {"language", "\"system\"", "\"system\""},
      {"themeMode", "\"dark\"", "\"dark\""},
      {"themeMode", "\"blue\"", "="},
      {"clueLayout", "\"both\"", "\"both\""},
      {"squareSize", "\"huge\"", "="},
      {"keyboardLayout", "\"dvorak\"", "\"dvorak\""},
      {"keyboardLayout", "\"klingon\"", "="},
      {"librarySort", "\"played\"", "\"played\""},
      {"librarySort", "\"nonsense\"", "\"created\""},
      {"librarySort", "7", "="},
      {"showTimer", "false", "false"},
      {"showTimer", "0", "="},
      {"favoriteFeeds", "[\"a\",\"a\",\"\",\"b\",5]", "[\"a\",\"b\"]"},
      {"favoriteFeeds", "[\"" + std::string(65, 'f') + "\",\"c\"]", "[\"c\"]"},
      {"favoriteFeeds", "\"a\"", "[]"},
      {"favoritePuzzles", "{\"a\":1}", "[]"},
      {"statsOff", "[\"trend\",\"nope\",\"clean\"]", "[\"clean\",\"trend\"]"},
      {"statsOff", "\"trend\"", "="},
      {"keyboardHidesOnMoveChoice", "true", "true"},
      {"keyboardHidesOnMoveChoice", "\"yes\"", "="},
      {"keyboardHidesOnMove", "false", "false"},
      {"checkRevealOneMenu", "false", "false"},
      {"keymap", "[]", "="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    Settings settings;
    const Json before = row(c.name).get(settings);
    row(c.name).set(settings, Json::parse(c.value));
    // "=" stands for the text read before the write. Other expectations are parsed and dumped
    // again, so that spacing in the table does not matter.
    const std::string expected = c.after == "=" ? before.dump() : Json::parse(c.after).dump();
    EXPECT_EQ(row(c.name).get(settings).dump(), expected);
  }
}

TEST(SyncedSettings, ChoicesAndTypingOptions) {
  Settings settings;
  // A null choice clears it; hiding on move turned off only sets a missing choice.
  row("keyboardHidesOnMoveChoice").set(settings, Json(true));
  // The choice is already `true`, so this write must leave it alone.
  row("keyboardHidesOnMove").set(settings, Json(false));
  EXPECT_EQ(settings.keyboardHidesOnMoveChoice, true);
  row("keyboardHidesOnMoveChoice").set(settings, Json(nullptr));
  EXPECT_FALSE(settings.keyboardHidesOnMoveChoice);
  // Full screen counts as chosen even for a value of the wrong kind.
  row("fullScreen").set(settings, Json("x"));
  EXPECT_TRUE(settings.fullScreenChosen);
  // A typing option goes through its setter; the keymap row, applied last, wins.
  Settings other;
  // Flips the option away from its present value, so the final comparison holds only if the keymap
  // row really carries the change across.
  other.setSpaceClears(!settings.spaceClears());
  const Json keymap = row("keymap").get(other);
  // Writes back the value `settings` already has. This runs the row's setter without bringing the
  // two objects into agreement by itself.
  row("spaceClears").set(settings, Json(settings.spaceClears()));
  for (const auto& r : sync::syncedSettings()) {
    if (r.name == "keymap") r.set(settings, keymap);
  }
  EXPECT_EQ(settings.spaceClears(), other.spaceClears());
}
