#include "game/keys/key_event.hpp"

#include <gdk/gdkkeysyms.h>

#include <iterator>

namespace quillet {

namespace {

// Keys that type nothing, by their GDK key value.
struct Named {
  guint keyval;
  LogicalKey key;
};

constexpr LogicalKey kAltGraph = 0x100000103;
constexpr LogicalKey kNumpad0 = 0x200000230;
// Key values this table does not know keep an id of their own in this range.
constexpr LogicalKey kGtkPlane = 0x1700000000;

constexpr Named kNamed[] = {
    {GDK_KEY_BackSpace, keys::backspace},
    {GDK_KEY_Tab, keys::tab},
    {GDK_KEY_ISO_Left_Tab, keys::tab},  // Shift+Tab
    {GDK_KEY_KP_Tab, keys::tab},
    {GDK_KEY_Return, keys::enter},
    {GDK_KEY_ISO_Enter, keys::enter},
    {GDK_KEY_Escape, keys::escape},
    {GDK_KEY_Delete, keys::del},
    {GDK_KEY_Left, keys::left},
    {GDK_KEY_Right, keys::right},
    {GDK_KEY_Up, keys::up},
    {GDK_KEY_Down, keys::down},
    {GDK_KEY_Home, 0x100000306},
    {GDK_KEY_End, 0x100000305},
    {GDK_KEY_Page_Up, 0x100000308},
    {GDK_KEY_Page_Down, 0x100000307},
    {GDK_KEY_Insert, 0x100000407},
    {GDK_KEY_Caps_Lock, 0x100000104},
    {GDK_KEY_Num_Lock, 0x10000010a},
    {GDK_KEY_Scroll_Lock, 0x10000010c},
    {GDK_KEY_Clear, 0x100000401},
    {GDK_KEY_Menu, 0x100000505},
    {GDK_KEY_Pause, 0x100000509},
    {GDK_KEY_Print, 0x100000608},
    {GDK_KEY_Shift_L, keys::shiftLeft},
    {GDK_KEY_Shift_R, keys::shiftRight},
    {GDK_KEY_Control_L, keys::controlLeft},
    {GDK_KEY_Control_R, keys::controlRight},
    {GDK_KEY_Alt_L, keys::altLeft},
    {GDK_KEY_Alt_R, keys::altRight},
    {GDK_KEY_Meta_L, keys::metaLeft},
    {GDK_KEY_Meta_R, keys::metaRight},
    {GDK_KEY_Super_L, keys::metaLeft},  // the Super (Windows) key is the Meta key
    {GDK_KEY_Super_R, keys::metaRight},
    {GDK_KEY_ISO_Level3_Shift, kAltGraph},
    // The keypad: with Num Lock off its keys move like their twins of the main block.
    {GDK_KEY_KP_Enter, keys::numpadEnter},
    {GDK_KEY_KP_Decimal, keys::numpadDecimal},
    {GDK_KEY_KP_Separator, 0x20000022c},
    {GDK_KEY_KP_Add, 0x20000022b},
    {GDK_KEY_KP_Subtract, 0x20000022d},
    {GDK_KEY_KP_Multiply, 0x20000022a},
    {GDK_KEY_KP_Divide, 0x20000022f},
    {GDK_KEY_KP_Equal, 0x20000023d},
    {GDK_KEY_KP_Space, keys::space},
    {GDK_KEY_KP_Left, keys::left},
    {GDK_KEY_KP_Right, keys::right},
    {GDK_KEY_KP_Up, keys::up},
    {GDK_KEY_KP_Down, keys::down},
    {GDK_KEY_KP_Home, 0x100000306},
    {GDK_KEY_KP_End, 0x100000305},
    {GDK_KEY_KP_Page_Up, 0x100000308},
    {GDK_KEY_KP_Page_Down, 0x100000307},
    {GDK_KEY_KP_Insert, 0x100000407},
    {GDK_KEY_KP_Delete, keys::del},
};

bool isKeypad(guint keyval) {
  return keyval >= GDK_KEY_KP_Space && keyval <= GDK_KEY_KP_9;
}

// The key value of the same key without Shift (and Caps Lock) in the same group, for
// keys whose shifted level types another character ("?" is Shift+Slash on US keyboards).
guint unshifted(guint keyval, guint16 keycode, guint8 group, GdkModifierType state) {
  if (!(state & GDK_SHIFT_MASK) || isKeypad(keyval) || gdk_keyval_to_unicode(keyval) == 0) {
    return keyval;
  }
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return keyval;
  guint base = 0;
  auto rest = static_cast<GdkModifierType>(state & ~(GDK_SHIFT_MASK | GDK_LOCK_MASK));
  if (!gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(display), keycode, rest,
                                           group, &base, nullptr, nullptr, nullptr)) {
    return keyval;
  }
  // A key code that does not type a character unshifted is not the key that typed this.
  return gdk_keyval_to_unicode(base) != 0 ? base : keyval;
}

}  // namespace

LogicalKey logicalKeyOf(guint keyval) {
  for (const auto& n : kNamed) {
    if (n.keyval == keyval) return n.key;
  }
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return kNumpad0 + (keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return keys::f1 + (keyval - GDK_KEY_F1);
  if (gunichar c = gdk_keyval_to_unicode(keyval); c >= 0x20 && c != 0x7f) {
    return g_unichar_tolower(c);
  }
  return kGtkPlane + keyval;
}

KeyPress keyPressOf(guint keyval, guint16 keycode, guint8 group, GdkModifierType state) {
  KeyPress p;
  p.key = logicalKeyOf(unshifted(keyval, keycode, group, state));
  if (gunichar c = gdk_keyval_to_unicode(keyval); c >= 0x20 && c != 0x7f) {
    char buf[8];
    p.character.assign(buf, static_cast<std::size_t>(g_unichar_to_utf8(c, buf)));
  }
  p.ctrl = state & GDK_CONTROL_MASK;
  p.shift = state & GDK_SHIFT_MASK;
  p.alt = state & GDK_MOD1_MASK;
  // Super sits on Mod4; a Meta that X puts on Mod1 beside Alt is Alt.
  p.meta = (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) ||
           ((state & GDK_META_MASK) && !(state & GDK_MOD1_MASK));
  return p;
}

KeyPress keyPressOf(const HardwareKeyboard::KeyEvent& event) {
  KeyPress p = keyPressOf(event.keyval, event.keycode, event.group,
                          static_cast<GdkModifierType>(event.state));
  using Phase = HardwareKeyboard::Phase;
  p.phase = event.phase == Phase::down     ? KeyPhase::down
            : event.phase == Phase::repeat ? KeyPhase::repeat
                                           : KeyPhase::up;
  return p;
}

}  // namespace quillet
