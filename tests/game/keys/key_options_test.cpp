/*
 * Checks the option rows built over a keymap, the tooltip texts that name an action's key, and the
 * verdict on a key pressed while a rebus is being typed. The rows that keyOptions returns read and
 * write the keymap they were given, so each test sets a value through a row and then looks for the
 * effect in that keymap. Rows are addressed by index, which ties these tests to the order of the
 * list.
 */
#include "game/keys/key_options.hpp"

#include <gtest/gtest.h>

#include "game/keys/key_hints.hpp"
#include "l10n/l10n.hpp"

using namespace quillet;

namespace {

// The result of parse is dereferenced unchecked, so pass only ids that parse, such as "Enter" or
// "Ctrl+Left".
KeyChord chord(const char* id) {
  return *KeyChord::parse(id);
}

TEST(KeyOptions, RowsReadAndWriteTheKeymap) {
  Keymap km;
  auto rows = keyOptions(km, L10n::current());
  ASSERT_EQ(rows.size(), keyOptionCount);
  EXPECT_EQ(rows[0].label, "An arrow across your direction");
  EXPECT_EQ(rows[0].get(), "turn_only");
  EXPECT_EQ(rows[8].label, L10n::current().solverSettingsSkipFinished());
  EXPECT_FALSE(rows[8].choices.has_value());
  EXPECT_EQ(rows[10].choices->front().first, "clear_if_filled_else_back");

  // Every choice of every row writes a value that the row then reads back.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (!row.choices) {
      // A row without choices is a switch: its value is compared with true, flipped, and read
      // back.
      bool was = row.get() == true;
      row.set(!was);
      EXPECT_EQ(row.get(), !was) << row.label;
      continue;
    }
    // Choices are set in order, so a row is left on its last one; that is why the keymap counts as
    // custom after the loop.
    for (const auto& [value, label] : *row.choices) {
      row.set(value);
      EXPECT_EQ(row.get(), value) << row.label << " " << label;
    }
  }
  EXPECT_TRUE(km.isCustom());
  EXPECT_EQ(km.behavior.pencilAfterComplete, PencilAfter::autoInk);
}

TEST(KeyOptions, PlainKeyRows) {
  Keymap km;
  auto rows = keyOptions(km, L10n::current());
  const auto& space = rows[13];
  const auto& enter = rows[14];
  EXPECT_EQ(space.get(), "dir.toggle");
  // Space was the only key of dirToggle, so giving it to another action leaves dirToggle with
  // none.
  space.set("edit.erase_advance");
  EXPECT_EQ(km.plainKey(keys::space), KeyAction::eraseAdvance);
  EXPECT_TRUE(km.keysFor(KeyAction::dirToggle).empty());
  // "Only finishes a rebus": plain Enter is bound to nothing, and in the rebus box it
  // is left to the text field, which finishes the rebus.
  enter.set(nullptr);
  EXPECT_TRUE(enter.get().is_null());
  EXPECT_FALSE(km.match(chord("Enter"), true).has_value());
  // Only Enter was taken from clueNext; its other key stays.
  EXPECT_EQ(km.keysFor(KeyAction::clueNext), std::vector<KeyChord>{chord("Tab")});
  EXPECT_EQ(rebusKeyVerdict(km, chord("Enter")).kind, RebusKeyVerdict::Kind::leave);
  enter.set("dir.toggle");
  EXPECT_EQ(km.plainKey(keys::enter), KeyAction::dirToggle);
}

TEST(KeyHints, TooltipsNameTheFirstShownKey) {
  Keymap km;
  // By default clueNext has both Tab and Enter, and only the first is named. An action without a
  // key to show, like gotoClue, keeps its bare label.
  EXPECT_EQ(withKey("Next clue", km, KeyAction::clueNext), "Next clue (Tab)");
  EXPECT_EQ(withKey("Go", km, KeyAction::gotoClue), "Go");
  EXPECT_EQ(pencilOnTip(std::nullopt), "Pencil is on: new letters are marked \"not sure\"");
  EXPECT_EQ(pencilOnTip(std::string(".")), "Pencil is on: new letters are marked \"not sure\" (.)");
  EXPECT_EQ(
      pencilOffTip(std::string("P")),
      "Pencil: type letters as \"not sure\" (P)\nRight-click a square to mark just that letter");
  EXPECT_EQ(key_notices::clearGridConfirm(), "Clear");
}

TEST(RebusKeys, WhatEachKeyDoesByExitOption) {
  using Kind = RebusKeyVerdict::Kind;
  struct Case {
    RebusExit exit;
    const char* chord;
    RebusKeyVerdict verdict;
  };
  // With the arrow option, Left commits and carries moveLeft, to be run after the rebus ends; with
  // the enter option the same key is left to the text field. Space commits under anyNav but not
  // under arrow.
  for (const Case& c : {
           Case{RebusExit::enter, "Enter", {Kind::leave, std::nullopt}},
           Case{RebusExit::enter, "Left", {Kind::leave, std::nullopt}},
           Case{RebusExit::enter, "Escape", {Kind::cancel, std::nullopt}},
           Case{RebusExit::enter, "Backspace", {Kind::leave, std::nullopt}},
           Case{RebusExit::enter, "A", {Kind::leave, std::nullopt}},
           Case{RebusExit::enter, "Shift", {Kind::leave, std::nullopt}},
           Case{RebusExit::esc, "Enter", {Kind::swallow, std::nullopt}},
           Case{RebusExit::esc, "Escape", {Kind::commit, std::nullopt}},
           Case{RebusExit::either, "Escape", {Kind::commit, std::nullopt}},
           Case{RebusExit::arrow, "Left", {Kind::commit, KeyAction::moveLeft}},
           Case{RebusExit::arrow, "Space", {Kind::leave, std::nullopt}},
           Case{RebusExit::anyNav, "Space", {Kind::commit, KeyAction::dirToggle}},
           Case{RebusExit::anyNav, "Tab", {Kind::commit, KeyAction::clueNext}},
           Case{RebusExit::anyNav, "Ctrl+Left", {Kind::leave, std::nullopt}},
           // Ctrl+Enter is not Enter: it goes by the rebus bindings (none here).
           Case{RebusExit::esc, "Ctrl+Enter", {Kind::leave, std::nullopt}},
       }) {
    // A fresh default keymap for each case, so that only the exit option differs.
    Keymap km;
    km.behavior.rebusExitOn = c.exit;
    EXPECT_EQ(rebusKeyVerdict(km, chord(c.chord)), c.verdict) << optionId(c.exit) << " " << c.chord;
  }
  Keymap nyt(KeyPreset::nyt);
  EXPECT_EQ(rebusKeyVerdict(nyt, chord("Escape")).kind, Kind::commit);  // rebusToggle
}

}  // namespace
