#pragma once

// GTK key events as logical key events: the keyboard layer under the keymap and the
// key dispatcher.

#include <gdk/gdk.h>

#include <functional>
#include <optional>

#include "game/keys/key_dispatch.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

// The logical key of a GDK key value (printable keys by their lower-case character).
LogicalKey logicalKeyOf(guint keyval);
// The key event of a GDK key value, key code, group and modifier state (a first press).
KeyPress keyPressOf(guint keyval, guint16 keycode, guint8 group, GdkModifierType state);
// The key event of a window's key event, with its phase.
KeyPress keyPressOf(const HardwareKeyboard::KeyEvent& event);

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
