#pragma once

// GTK key events as logical key events: the keyboard layer under the keymap and the
// key dispatcher.

#include <gdk/gdk.h>

#include "game/keys/key_dispatch.hpp"
#include "shell/hardware_keyboard.hpp"

namespace quillet {

// The logical key of a GDK key value (printable keys by their lower-case character).
LogicalKey logicalKeyOf(guint keyval);
// The key event of a GDK key value, key code, group and modifier state (a first press).
KeyPress keyPressOf(guint keyval, guint16 keycode, guint8 group, GdkModifierType state);
// The key event of a window's key event, with its phase.
KeyPress keyPressOf(const HardwareKeyboard::KeyEvent& event);

}  // namespace quillet
