/*
 * Checks how key chords are read and written as text, and how a keymap layers a user's keys and
 * options over a preset. Reading tolerates bad stored data by keeping the preset's value for that
 * entry, and writing stores only the differences, so the two have to round-trip. The editing test
 * then shows how binding a chord takes it from another action.
 */
#include "game/keymap.hpp"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

// Dereferences without a check, so it is only for ids known to parse.
KeyChord chord(const char* id) {
  return *KeyChord::parse(id);
}

// Modifiers may come in any order and repeat, but id() writes Ctrl before Shift and each once. A
// letter is held as its lower case code, so "A" becomes 0x61.
TEST(KeyChord, IdsReadBack) {
  EXPECT_EQ(chord("Shift+Ctrl+Z").id(), "Ctrl+Shift+Z");
  EXPECT_EQ(chord("Ctrl+Ctrl+A"), (KeyChord{.key = 0x61, .ctrl = true}));
  EXPECT_EQ(chord("key:1234abcd").id(), "key:1234abcd");
  for (const char* bad : {"ctrl+a", "Ctrl+", "+A", "Ctrl++A", "key:zz", "Hyper+A", ""}) {
    EXPECT_FALSE(KeyChord::parse(bad).has_value()) << bad;
  }
  EXPECT_FALSE(KeyChord::parse(Json(5)).has_value());
  EXPECT_FALSE(
      KeyChord::parse("Ctrl+Alt+Shift+Meta+Ctrl+Alt+Shift+Meta+A").has_value());  // 41 characters
  // The 40 character limit applies to the text as given, before repeated modifiers collapse.
  EXPECT_TRUE(
      KeyChord::parse(std::string("Alt+Shift+Meta+Ctrl+Alt+Shift+Meta+Alt+A")).has_value());  // 40
}

TEST(Keymap, ReadingStoredForms) {
  for (const char* stored : {"null", "[1]", "{}", R"({"preset":"dvorak"})"}) {
    EXPECT_EQ(Keymap::fromJson(Json::parse(stored)), Keymap()) << stored;
  }
  EXPECT_EQ(Keymap::fromJson(Json::parse(R"({"preset":"puzzmo"})")), Keymap(KeyPreset::puzzmo));

  Keymap km = Keymap::fromJson(Json::parse(R"({"keys":{
      "move.left":["A","B","C","D","E","F","G","H","I","J"],
      "moveRight":["A"],
      "move.up":[1,"bad","Ctrl+U","U"],
      "move.down":[],
      "edit.undo":"Ctrl+Z"},
    "options":{"nav.word_end":"wrap","edit.lock_checked":"true","nav.perpendicular_arrow":"turn_then_move"}})"));
  // Ten keys are stored and eight are kept.
  EXPECT_EQ(km.keysFor(KeyAction::moveLeft).size(), 8u);
  // "moveRight" is not the action's stored id, so the preset's key stays.
  EXPECT_EQ(km.keysFor(KeyAction::moveRight), std::vector<KeyChord>{chord("Right")});
  // Unreadable entries are skipped one by one and the rest keep their order.
  EXPECT_EQ(km.keysFor(KeyAction::moveUp), (std::vector<KeyChord>{chord("Ctrl+U"), chord("U")}));
  // An empty list is a real choice that leaves the action without keys, unlike a missing one.
  EXPECT_TRUE(km.keysFor(KeyAction::moveDown).empty());
  // A bare string is not a list, so the preset's two keys remain.
  EXPECT_EQ(km.keysFor(KeyAction::undo), (std::vector<KeyChord>{chord("Ctrl+Z"), chord("Meta+Z")}));
  EXPECT_EQ(km.behavior.wordEnd, WordEnd::wrap);
  EXPECT_FALSE(km.behavior.lockChecked);
  EXPECT_EQ(km.behavior.perpendicularArrow, PerpendicularArrow::turnOnly);
}

TEST(Keymap, StoresOnlyWhatDiffersFromThePreset) {
  Keymap km(KeyPreset::acrossLite);
  EXPECT_EQ(km.toJson(), Json::parse(R"({"preset":"acrosslite","keys":{},"options":{}})"));
  EXPECT_FALSE(km.isCustom());
  // Binding replaces the action's whole list, so the stored form below has a single chord.
  km.bind(KeyAction::redo, chord("Ctrl+Y"));
  km.behavior.pencilMode = PencilMode::hold;
  EXPECT_EQ(
      km.toJson(),
      Json::parse(
          R"({"preset":"acrosslite","keys":{"edit.redo":["Ctrl+Y"]},"options":{"pencil.mode":"hold"}})"));
  EXPECT_TRUE(km.isCustom());
  EXPECT_EQ(Keymap::fromJson(km.toJson()), km);

  Keymap reordered;
  std::reverse(reordered.keys[static_cast<std::size_t>(KeyAction::clueNext)].begin(),
               reordered.keys[static_cast<std::size_t>(KeyAction::clueNext)].end());
  // The order of an action's keys does not count as a difference from the preset.
  EXPECT_FALSE(reordered.isCustom());
  km.choose(KeyPreset::nyt);
  EXPECT_FALSE(km.isCustom());
}

TEST(Keymap, MatchingAndEditing) {
  Keymap km;
  EXPECT_EQ(km.match(chord("Enter")), KeyAction::clueNext);
  // The second argument selects the rebus keys, so one chord can serve two actions.
  EXPECT_EQ(km.match(chord("Enter"), true), KeyAction::rebusCommit);
  EXPECT_EQ(km.match(chord("Escape")), KeyAction::rebusBegin);
  EXPECT_EQ(km.match(chord("Escape"), true), KeyAction::rebusCancel);
  EXPECT_EQ(km.match(chord("Shift+Backspace")), KeyAction::eraseBack);
  EXPECT_EQ(km.match(chord("Shift+Tab")), KeyAction::cluePrev);

  km.bind(KeyAction::eraseAdvance, chord("Space"));
  // Space was the only key of dirToggle, and binding it elsewhere takes it away.
  EXPECT_TRUE(km.keysFor(KeyAction::dirToggle).empty());
  km.bind(KeyAction::rebusCommit, chord("Escape"));
  EXPECT_TRUE(km.keysFor(KeyAction::rebusCancel).empty());
  // Escape was taken from rebusCancel only; outside the rebus it keeps its action.
  EXPECT_EQ(km.match(chord("Escape")), KeyAction::rebusBegin);
  km.setPlainKey(keys::space, std::nullopt);
  EXPECT_FALSE(km.plainKey(keys::space).has_value());

  EXPECT_FALSE(Keymap().pencilHoldKey().has_value());
  EXPECT_EQ(Keymap(KeyPreset::puzzmo).pencilHoldKey(), keys::shift);
  // A modifier pressed alone can be a chord too.
  EXPECT_EQ(Keymap(KeyPreset::nyt).match(chord("Alt")), KeyAction::pencilToggle);
}

}  // namespace
