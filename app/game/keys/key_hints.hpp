#pragma once

// The small keyboard texts and rules the solver screen uses around the grid: tooltips
// that name the bound key, the notices of the autocheck and clear-grid actions, and
// which keys finish or cancel the rebus box. Texts are those of the current language.

#include <optional>
#include <string>
#include <string_view>

#include "game/keys/keymap.hpp"

namespace quillet {

// "Label (key)" with the first shown chord of the action; the label alone without one.
std::string withKey(std::string_view label, const Keymap& keymap, KeyAction action);
// The label, a space and the key text in round brackets.
std::string withKeyLabel(std::string_view label, std::string_view keyText);
// The pencil button's tooltips, with the toggle key's text when there is one.
std::string pencilOffTip(const std::optional<std::string>& keyText);
std::string pencilOnTip(const std::optional<std::string>& keyText);

namespace key_notices {
std::string autocheckOff();
std::string autocheckOn();
std::string autocheckNeedsAssists();
std::string autocheckHostSets();
std::string clearGridTitle();
std::string clearGridBody();
std::string clearGridBodyShared();
std::string clearGridConfirm();
}  // namespace key_notices

// What the rebus box does with a key press.
struct RebusKeyVerdict {
  enum class Kind {
    leave,    // the box's text field has it (letters, Backspace, a plain Enter that submits)
    swallow,  // nothing happens at all
    commit,   // finish the rebus, then run `then` on the grid when given
    cancel,   // close the box without typing anything
  };
  Kind kind = Kind::leave;
  std::optional<KeyAction> then;
  bool operator==(const RebusKeyVerdict&) const = default;
};
// The verdict on a key-down chord while the rebus box is open, by the keymap's rebus
// bindings and its rebus exit option.
RebusKeyVerdict rebusKeyVerdict(const Keymap& keymap, const KeyChord& chord);

}  // namespace quillet
