/*
 * Supplies the texts that go with keyboard actions and rules on key presses made while the rebus
 * box is open. Texts are looked up in L10n::current() at call time, so a caller holding an old
 * string must ask again after a language change. The verdict function reads the keymap without
 * changing it and leaves acting on the result to its caller.
 */
#include "game/keys/key_hints.hpp"

#include "l10n/l10n.hpp"

namespace quillet {

// An action may have several chords; the first shown one is named, and an action with none gives
// the bare label without empty brackets.
std::string withKey(std::string_view label, const Keymap& keymap, KeyAction action) {
  auto shown = keymap.shownKeys(action);
  if (shown.empty()) return std::string(label);
  return withKeyLabel(label, chordLabel(action, shown.front()));
}

std::string withKeyLabel(std::string_view label, std::string_view keyText) {
  // The form "{label} ({key})" reads the same as a marker's "{marker} ({initials})".
  return L10n::current().solverMarkerBy(label, keyText);
}

std::string pencilOffTip(const std::optional<std::string>& keyText) {
  const auto& m = L10n::current();
  return keyText ? m.keymapPencilOffTipKey(*keyText) : m.keymapPencilOffTip();
}

std::string pencilOnTip(const std::optional<std::string>& keyText) {
  const auto& m = L10n::current();
  return keyText ? m.keymapPencilOnTipKey(*keyText) : m.keymapPencilOnTip();
}

namespace key_notices {
std::string autocheckOff() {
  return L10n::current().keymapAutocheckOff();
}
std::string autocheckOn() {
  return L10n::current().keymapAutocheckOn();
}
std::string autocheckNeedsAssists() {
  return L10n::current().keymapAutocheckNeedsAssists();
}
std::string autocheckHostSets() {
  return L10n::current().keymapAutocheckHostSets();
}
std::string clearGridTitle() {
  return L10n::current().keymapClearGridTitle();
}
std::string clearGridBody() {
  return L10n::current().keymapClearGridBody();
}
std::string clearGridBodyShared() {
  return L10n::current().keymapClearGridBodyShared();
}
std::string clearGridConfirm() {
  return L10n::current().keymapClearGridConfirm();
}
}  // namespace key_notices

// Checks run from the exit option down to the bindings, so the option wins where both cover a key.
// With RebusExit::either a plain Escape commits even if it is bound to rebusCancel; with
// RebusExit::enter the same Escape reaches the bindings and cancels.
RebusKeyVerdict rebusKeyVerdict(const Keymap& keymap, const KeyChord& chord) {
  using Kind = RebusKeyVerdict::Kind;
  if (chord.bareModifier()) return {};
  RebusExit exit = keymap.behavior.rebusExitOn;
  auto action = keymap.match(chord, true);
  // Shift is left out, so Shift+Tab still counts as plain.
  bool plain = !chord.ctrl && !chord.alt && !chord.meta;
  LogicalKey key = chord.key;
  bool arrow = key == keys::left || key == keys::right || key == keys::up || key == keys::down;

  if (plain && key == keys::enter)
    return {exit == RebusExit::esc ? Kind::swallow : Kind::leave, std::nullopt};
  if (plain && ((arrow && (exit == RebusExit::arrow || exit == RebusExit::anyNav)) ||
                ((key == keys::tab || key == keys::space) && exit == RebusExit::anyNav))) {
    return {Kind::commit, keymap.match(chord)};
  }
  if (plain && key == keys::escape && (exit == RebusExit::esc || exit == RebusExit::either)) {
    return {Kind::commit, std::nullopt};
  }
  if (action == KeyAction::rebusCommit || action == KeyAction::rebusToggle)
    return {Kind::commit, std::nullopt};
  if (action == KeyAction::rebusCancel) return {Kind::cancel, std::nullopt};
  return {};
}

}  // namespace quillet
