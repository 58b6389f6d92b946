/*
 * Exercises a keymap through its whole life: reading it from JSON, matching chords to actions,
 * editing its bindings and writing it back. A keymap starts from a preset, and its stored form
 * names that preset and adds the chord lists and options that differ from it. Matching takes a
 * chord plus a flag for rebus entry, so one chord can serve two actions in different places.
 * Binding moves a chord away from an action that used it in the same place, so several tests check
 * the action that lost a key as well as the one that gained it.
 */
#include "game/keys/keymap.hpp"

#include <gtest/gtest.h>

#include "l10n/l10n.hpp"
#include "platform/json.hpp"

using namespace quillet;

namespace {

// The parse result is dereferenced without a check, so an id passed here must be one that parse
// accepts.
KeyChord chord(const char* id) {
  return *KeyChord::parse(id);
}

TEST(Keymap, ReadingStoredForms) {
  // A stored null, an array, an object without members and an unknown preset name each read as the
  // default keymap. The stored text is streamed so that a failure shows which form caused it.
  for (const char* stored : {"null", "[1]", "{}", R"({"preset":"dvorak"})"}) {
    EXPECT_EQ(Keymap::fromJson(Json::parse(stored)), Keymap()) << stored;
  }
  EXPECT_EQ(Keymap::fromJson(Json::parse(R"({"preset":"puzzmo"})")), Keymap(KeyPreset::puzzmo));

  // Several damaged entries sit in one document to show that they are judged one by one: a bad
  // entry falls back by itself and leaves its neighbours as stored.
  Keymap km = Keymap::fromJson(Json::parse(R"({"keys":{
      "move.left":["A","B","C","D","E","F","G","H","I","J"],
      "moveRight":["A"],
      "move.up":[1,"bad","Ctrl+U","U"],
      "move.down":[],
      "edit.undo":"Ctrl+Z"},
    "options":{"nav.word_end":"wrap","edit.lock_checked":"true","nav.perpendicular_arrow":"turn_then_move"}})"));
  // Ten chords are stored and eight are kept, the same limit that bind holds to.
  EXPECT_EQ(km.keysFor(KeyAction::moveLeft).size(), 8u);
  // The name "moveRight" is not the dotted id that the other entries use, so its list is ignored
  // and the preset's Right stays.
  EXPECT_EQ(km.keysFor(KeyAction::moveRight), std::vector<KeyChord>{chord("Right")});
  // Inside a list, the number and the text that is no chord are dropped, and the two good chords
  // keep their stored order.
  EXPECT_EQ(km.keysFor(KeyAction::moveUp), (std::vector<KeyChord>{chord("Ctrl+U"), chord("U")}));
  // An empty list is a valid choice meaning no keys. It does not bring the preset's keys back, as
  // a wrong type does for undo below.
  EXPECT_TRUE(km.keysFor(KeyAction::moveDown).empty());
  EXPECT_EQ(km.keysFor(KeyAction::undo), (std::vector<KeyChord>{chord("Ctrl+Z"), chord("Meta+Z")}));
  EXPECT_EQ(km.behavior.wordEnd, WordEnd::wrap);
  // The text "true" is not a JSON boolean, so it does not switch the option on.
  EXPECT_FALSE(km.behavior.lockChecked);
  EXPECT_EQ(km.behavior.perpendicularArrow, PerpendicularArrow::turnOnly);
}

TEST(Keymap, StoresOnlyWhatDiffersFromThePreset) {
  Keymap km(KeyPreset::acrossLite);
  // Both members are written even when they are empty, so the stored shape stays the same for an
  // unchanged preset.
  EXPECT_EQ(km.toJson(), Json::parse(R"({"preset":"acrosslite","keys":{},"options":{}})"));
  EXPECT_FALSE(km.isCustom());
  km.bind(KeyAction::redo, chord("Ctrl+Y"));
  km.behavior.pencilMode = PencilMode::hold;
  EXPECT_EQ(
      km.toJson(),
      Json::parse(
          R"({"preset":"acrosslite","keys":{"edit.redo":["Ctrl+Y"]},"options":{"pencil.mode":"hold"}})"));
  EXPECT_TRUE(km.isCustom());
  EXPECT_EQ(Keymap::fromJson(km.toJson()), km);

  // The list is reversed in place, without bind, turning Tab, Enter into Enter, Tab. Order alone
  // does not make a keymap custom.
  Keymap reordered;
  std::reverse(reordered.keys[static_cast<std::size_t>(KeyAction::clueNext)].begin(),
               reordered.keys[static_cast<std::size_t>(KeyAction::clueNext)].end());
  EXPECT_FALSE(reordered.isCustom());
  // Choosing a preset drops the earlier Ctrl+Y binding and the pencil option along with the old
  // preset.
  km.choose(KeyPreset::nyt);
  EXPECT_FALSE(km.isCustom());
}

TEST(Keymap, MatchingAndEditing) {
  Keymap km;
  EXPECT_EQ(km.match(chord("Enter")), KeyAction::clueNext);
  EXPECT_EQ(km.match(chord("Enter"), true), KeyAction::rebusCommit);
  EXPECT_EQ(km.match(chord("Escape")), KeyAction::rebusBegin);
  EXPECT_EQ(km.match(chord("Escape"), true), KeyAction::rebusCancel);
  EXPECT_EQ(km.match(chord("Shift+Backspace")), KeyAction::eraseBack);
  EXPECT_EQ(km.match(chord("Shift+Tab")), KeyAction::cluePrev);

  // Space was the sole chord of dirToggle, so moving it leaves that action with an empty list.
  km.bind(KeyAction::eraseAdvance, chord("Space"));
  EXPECT_TRUE(km.keysFor(KeyAction::dirToggle).empty());
  // Escape serves rebusCancel during rebus entry and rebusBegin in the grid. Giving it to
  // rebusCommit takes it from the first and leaves the second alone, because the places differ.
  km.bind(KeyAction::rebusCommit, chord("Escape"));
  EXPECT_TRUE(km.keysFor(KeyAction::rebusCancel).empty());
  EXPECT_EQ(km.match(chord("Escape")), KeyAction::rebusBegin);
  km.setPlainKey(keys::space, std::nullopt);
  EXPECT_FALSE(km.plainKey(keys::space).has_value());

  EXPECT_FALSE(Keymap().pencilHoldKey().has_value());
  EXPECT_EQ(Keymap(KeyPreset::puzzmo).pencilHoldKey(), keys::shift);
  EXPECT_EQ(Keymap(KeyPreset::nyt).match(chord("Alt")), KeyAction::pencilToggle);
}

TEST(Keymap, PresetsMatchTheirKeys) {
  // An empty action means that the preset matches nothing for the chord in that place.
  struct Case {
    KeyPreset preset;
    const char* chord;
    bool rebus;
    std::optional<KeyAction> action;
  };
  using A = KeyAction;
  // The elements spell out Case because a range-for over bare braces would have no type to deduce.
  for (const Case& c : {
           Case{KeyPreset::quillet, "Enter", false, A::clueNext},
           Case{KeyPreset::quillet, "Enter", true, A::rebusCommit},
           Case{KeyPreset::quillet, "Escape", false, A::rebusBegin},
           Case{KeyPreset::quillet, "Escape", true, A::rebusCancel},
           Case{KeyPreset::quillet, "Shift+Slash", false, A::showHelp},
           Case{KeyPreset::quillet, "Ctrl+Shift+R", false, A::randomClue},
           Case{KeyPreset::quillet, "Shift+Backspace", false, A::eraseBack},
           Case{KeyPreset::quillet, "Left", true, std::nullopt},
           Case{KeyPreset::nyt, "Alt", false, A::pencilToggle},
           Case{KeyPreset::nyt, "Escape", true, A::rebusToggle},
           Case{KeyPreset::nyt, "Ctrl+Z", false, std::nullopt},
           Case{KeyPreset::acrossLite, "Ctrl+Left", false, A::dirAcross},
           Case{KeyPreset::acrossLite, "Shift+Enter", false, A::cluePrev},
           Case{KeyPreset::acrossLite, "F2", false, A::rebusBegin},
           Case{KeyPreset::acrossLite, "Ctrl+Y", false, std::nullopt},
           Case{KeyPreset::blackInk, "Alt+Shift+P", false, A::revealPuzzle},
           Case{KeyPreset::blackInk, "Ctrl+Backspace", false, A::clearWord},
           Case{KeyPreset::crosshare, "Backquote", false, A::pencilToggle},
           Case{KeyPreset::downForACross, "BracketLeft", false, A::cellPrev},
           Case{KeyPreset::downForACross, "Slash", false, A::rebusAppend},
           Case{KeyPreset::crosswordNexus, "Insert", true, A::rebusToggle},
           Case{KeyPreset::puzzmo, "Shift", false, A::pencilHold},
           Case{KeyPreset::puzzmo, "Shift+Enter", false, A::pencilWord},
           Case{KeyPreset::puzzmo, "Delete", false, A::eraseBack},
       }) {
    EXPECT_EQ(Keymap(c.preset).match(chord(c.chord), c.rebus), c.action)
        << key_preset::id(c.preset) << " " << c.chord << (c.rebus ? " (rebus)" : "");
  }
  // Every preset binds the arrows and the help key, and stores as its bare id.
  for (KeyPreset p : key_preset::all()) {
    Keymap km(p);
    EXPECT_EQ(km.match(chord("Up")), KeyAction::moveUp);
    EXPECT_EQ(km.keysFor(KeyAction::showHelp), std::vector<KeyChord>{chord("Shift+Slash")});
    EXPECT_EQ(km.toJson(), (Json{{"preset", std::string(key_preset::id(p))},
                                 {"keys", Json::object()},
                                 {"options", Json::object()}}));
    EXPECT_EQ(Keymap::fromJson(km.toJson()), km);
    // An unchanged keymap goes by its preset's title; an edited one gets the "Custom (based on …)"
    // form tested further down.
    EXPECT_EQ(km.styleName(), key_preset::title(p));
  }
  EXPECT_EQ(Keymap(KeyPreset::puzzmo).behavior.pencilMode, PencilMode::both);
  EXPECT_EQ(Keymap(KeyPreset::crosswordNexus).behavior.perpendicularArrow,
            PerpendicularArrow::moveKeepDirection);
}

TEST(Keymap, CustomKeymapsStoreTheirDifferencesAndReadBackEqual) {
  Keymap km(KeyPreset::crosshare);
  km.bind(KeyAction::zoomIn, chord("Ctrl+Equal"));
  km.unbind(KeyAction::clueNext, chord("Enter"));
  km.bind(KeyAction::dirToggle, chord("Enter"));
  km.setPlainKey(keys::space, std::nullopt);
  km.behavior.rebusExitOn = RebusExit::anyNav;
  // A changed action stores its full new list, not the change: clue_next is written as Tab alone
  // once Enter has gone. Clearing Space leaves no entry of its own.
  EXPECT_EQ(km.toJson(), Json::parse(R"({"preset":"crosshare",
      "keys":{"move.clue_next":["Tab"],"dir.toggle":["Enter"],"view.zoom_in":["Ctrl+Equal"]},
      "options":{"rebus.exit_on":"any_nav"}})"));
  Keymap back = Keymap::fromJson(km.toJson());
  EXPECT_EQ(back, km);
  EXPECT_EQ(back.toJson(), km.toJson());
  EXPECT_EQ(back.styleName(), "Custom (based on Crosshare)");
  // The reset goes back to the preset the keymap is based on, here Crosshare, not to the default
  // one.
  back.resetAll();
  EXPECT_EQ(back, Keymap(KeyPreset::crosshare));
}

TEST(Keymap, ConflictsAndResets) {
  Keymap km;
  // Grid and rebus places never conflict; the same place and "both" do.
  EXPECT_EQ(km.conflict(KeyAction::rebusCommit, chord("Escape")), KeyAction::rebusCancel);
  // Enter is clueNext in the grid and rebusCommit in rebus entry. An action that works in both
  // places collides with both, and the grid one is reported.
  EXPECT_EQ(km.conflict(KeyAction::rebusToggle, chord("Enter")), KeyAction::clueNext);
  EXPECT_EQ(km.conflict(KeyAction::dirToggle, chord("Enter")), KeyAction::clueNext);
  // An action does not conflict with itself over a chord it already holds.
  EXPECT_FALSE(km.conflict(KeyAction::clueNext, chord("Enter")).has_value());

  km.bind(KeyAction::dirToggle, chord("Tab"));
  EXPECT_EQ(km.keysFor(KeyAction::clueNext), std::vector<KeyChord>{chord("Enter")});
  EXPECT_TRUE(km.keysDiffer(KeyAction::clueNext));
  // The reset takes Tab back from dirToggle, which keeps just Space, so the chord does not end up
  // with two actions.
  km.resetAction(KeyAction::clueNext);
  EXPECT_EQ(km.keysFor(KeyAction::clueNext), (std::vector<KeyChord>{chord("Tab"), chord("Enter")}));
  EXPECT_EQ(km.keysFor(KeyAction::dirToggle), std::vector<KeyChord>{chord("Space")});
  EXPECT_FALSE(km.keysDiffer(KeyAction::clueNext));
}

TEST(Keymap, AnActionKeepsAtMostEightChords) {
  Keymap km;
  // Seven extra chords and the preset's Left make eight, which is exactly the limit.
  const char* extra[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7"};
  for (const char* id : extra) EXPECT_TRUE(km.bind(KeyAction::moveLeft, chord(id))) << id;
  EXPECT_EQ(km.keysFor(KeyAction::moveLeft).size(), maxKeysPerAction);
  EXPECT_TRUE(km.isFull(KeyAction::moveLeft));
  // The ninth is refused and takes nothing from the action that holds it.
  EXPECT_FALSE(km.bind(KeyAction::moveLeft, chord("Tab")));
  EXPECT_EQ(km.keysFor(KeyAction::clueNext).front(), chord("Tab"));
  // A chord it holds already is still fine.
  EXPECT_TRUE(km.bind(KeyAction::moveLeft, chord("F1")));
  EXPECT_EQ(Keymap::fromJson(km.toJson()), km);
}

TEST(Keymap, LabelsAndShownKeys) {
  const auto& m = L10n::current();
  EXPECT_EQ(labelIn(KeyAction::moveLeft, m), "Move left");
  EXPECT_EQ(labelIn(KeyAction::undo, m), m.homeUndo());
  EXPECT_EQ(labelIn(KeyAction::showHelp, m), "Show shortcuts");
  EXPECT_EQ(labelIn(KeyGroup::pencil, m), m.solverPencil());
  EXPECT_EQ(key_preset::lineIn(KeyPreset::puzzmo, m), "Like Puzzmo's crossword.");

  Keymap km(KeyPreset::puzzmo);
  // A lone modifier can be held or tapped, so its label says which; a chord with a further key
  // needs no such note.
  EXPECT_EQ(chordLabel(KeyAction::pencilHold, chord("Shift")), "Shift (hold)");
  EXPECT_EQ(chordLabel(KeyAction::pencilToggle, chord("Shift")), "Shift (tap)");
  EXPECT_EQ(chordLabel(KeyAction::pencilWord, chord("Shift+Enter")), "Shift+Enter");
  km.bind(KeyAction::checkWord, chord("Alt+F4"));
  km.bind(KeyAction::checkWord, chord("Ctrl+W"));
  EXPECT_EQ(km.keysFor(KeyAction::checkWord).size(), 2u);
  // Alt+F4 stays bound but is left out of the shown keys, so the two lists can differ in length.
  EXPECT_EQ(km.shownKeys(KeyAction::checkWord), std::vector<KeyChord>{chord("Ctrl+W")});
}

}  // namespace
