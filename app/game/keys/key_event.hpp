#pragma once

// GTK key events as logical keys and key chords: the keyboard layer under the keymap.

#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <string>

#include "game/keys/keymap.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

// A key event in logical terms: the key (as the unshifted key of the layout, left and
// right modifiers and keypad keys still apart), the text it typed, and the modifiers
// held. Super counts as Meta.
struct KeyPress {
  LogicalKey key = 0;
  std::string character;
  bool ctrl = false, alt = false, shift = false, meta = false;
};

// The logical key of a GDK key value (printable keys by their lower-case character).
LogicalKey logicalKeyOf(guint keyval);
// The key event of a GDK key value, key code, group and modifier state.
KeyPress keyPressOf(guint keyval, guint16 keycode, guint8 group, GdkModifierType state);
KeyPress keyPressOf(const HardwareKeyboard::KeyEvent& event);
inline KeyChord chordOf(const KeyPress& p) {
  return KeyChord::fromEvent(p.key, p.character, p.ctrl, p.alt, p.shift, p.meta);
}

// Turns a window's key events into keymap actions, as the solver screen runs them: a
// chord that the keymap matches runs its action on its first press, and again on each
// auto-repeat only when the action repeats; a modifier pressed and released on its own
// runs its action on release (pencilHold excepted, which acts while held).
class KeymapInput {
 public:
  struct Handlers {
    std::function<const Keymap&()> keymap;
    // Runs an action; returns whether it did anything.
    std::function<bool(KeyAction, const KeyChord&)> run;
    // Every chord of a first press or repeat, matched or not, with whether it repeats.
    std::function<void(const KeyChord&, bool repeat)> seen;
  };
  KeymapInput(Gtk::Window& window, Handlers handlers);
  ~KeymapInput();
  KeymapInput(const KeymapInput&) = delete;
  KeymapInput& operator=(const KeymapInput&) = delete;

  // Whether the key that holds pencil mode is down now.
  bool pencilHeld() const { return pencilHeld_; }

 private:
  bool onKey(const HardwareKeyboard::KeyEvent& event);

  Handlers handlers_;
  WindowKeyHandler keys_;
  std::optional<LogicalKey> lastDown_;
  bool pencilHeld_ = false;
};

}  // namespace quillet
