#pragma once

// A key together with the modifiers held with it, its stored text (the chord id), the
// names and labels of keys, and the chords that the system or typing already owns.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json_fwd.hpp"

namespace quillet {

// A logical key id of the keyboard layer: printable keys by their character code
// (letters by the lower-case code), other keys by the keyboard layer's published ids.
using LogicalKey = std::uint64_t;

namespace keys {
inline constexpr LogicalKey space = 0x20;
inline constexpr LogicalKey period = 0x2e;
inline constexpr LogicalKey slash = 0x2f;
inline constexpr LogicalKey backspace = 0x100000008;
inline constexpr LogicalKey tab = 0x100000009;
inline constexpr LogicalKey enter = 0x10000000d;
inline constexpr LogicalKey escape = 0x10000001b;
inline constexpr LogicalKey del = 0x10000007f;
inline constexpr LogicalKey down = 0x100000301;
inline constexpr LogicalKey left = 0x100000302;
inline constexpr LogicalKey right = 0x100000303;
inline constexpr LogicalKey up = 0x100000304;
inline constexpr LogicalKey f1 = 0x100000801;
inline constexpr LogicalKey f4 = 0x100000804;

// The generic modifier keys, and their left and right variants.
inline constexpr LogicalKey shift = 0x2000001f2;
inline constexpr LogicalKey control = 0x2000001f0;
inline constexpr LogicalKey alt = 0x2000001f4;
inline constexpr LogicalKey meta = 0x2000001f6;
inline constexpr LogicalKey controlLeft = 0x200000100;
inline constexpr LogicalKey controlRight = 0x200000101;
inline constexpr LogicalKey shiftLeft = 0x200000102;
inline constexpr LogicalKey shiftRight = 0x200000103;
inline constexpr LogicalKey altLeft = 0x200000104;
inline constexpr LogicalKey altRight = 0x200000105;
inline constexpr LogicalKey metaLeft = 0x200000106;
inline constexpr LogicalKey metaRight = 0x200000107;

// Keypad keys that fold into their main-block twins.
inline constexpr LogicalKey numpadEnter = 0x20000020d;
inline constexpr LogicalKey numpadDecimal = 0x20000022e;

// The four generic modifier keys: Shift, Control, Alt and Meta.
inline constexpr std::array<LogicalKey, 4> modifierKeys{shift, control, alt, meta};
bool isModifier(LogicalKey key);

// The key's name in chord ids ("A", "F1", "Left", "Space" …), or nothing.
std::optional<std::string_view> nameOf(LogicalKey key);
// The key of a name, or nothing (names are case-sensitive).
std::optional<LogicalKey> named(std::string_view name);
}  // namespace keys

// Left and right modifiers become the generic Shift, Control, Alt and Meta; the keypad's
// Enter becomes Enter and its decimal key Period. Other keys stay as they are.
LogicalKey normalizeKey(LogicalKey key);
// The letters A to Z and the digits 0 to 9.
bool isTypingKey(LogicalKey key);
// The label of one key in the current language: its name row's label, else the keyboard
// layer's own label of the key, else "?".
std::string keyLabel(LogicalKey key);
// "{key} (tap)" and "{key} (hold)" in the current language.
std::string tappedKeyLabel(std::string_view text);
std::string heldKeyLabel(std::string_view text);

struct KeyChord {
  LogicalKey key = 0;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;

  bool operator==(const KeyChord&) const = default;

  // "Ctrl", "Alt", "Shift", "Meta" (those held, in this order), then the key's name or
  // "key:" and its id in lower-case hexadecimal, joined with "+".
  std::string id() const;
  // A chord from its id; nothing for a value that is not text of 1 to 40 characters
  // or that names no key or an unknown modifier.
  static std::optional<KeyChord> parse(const Json& value);
  static std::optional<KeyChord> parse(std::string_view text);
  static std::optional<KeyChord> parse(const char* text) { return parse(std::string_view(text)); }
  static std::optional<KeyChord> parse(const std::string& text) {
    return parse(std::string_view(text));
  }

  // The chord of a key press: `key` is the logical key pressed, `character` the text it
  // produced (may be empty), the flags the modifiers held. A "?" typed without Control,
  // Alt or Meta is Shift+Slash wherever the layout puts it; a modifier key is a bare
  // modifier whatever else is held.
  static KeyChord fromEvent(LogicalKey key, std::string_view character, bool ctrl, bool alt,
                            bool shift, bool meta);

  KeyChord withoutShift() const {
    KeyChord c = *this;
    c.shift = false;
    return c;
  }
  // A modifier key pressed on its own.
  bool bareModifier() const;
  // The chord as users see it, in the current language ("Ctrl+Shift+Z", "?").
  std::string label() const;
};

// Why the chord cannot be a shortcut, in the current language, or nothing when it can.
std::optional<std::string> reservedReason(const KeyChord& chord);

}  // namespace quillet

template <>
struct std::hash<quillet::KeyChord> {
  std::size_t operator()(const quillet::KeyChord& c) const noexcept {
    return std::hash<std::uint64_t>()(c.key) ^
           (static_cast<std::size_t>(c.ctrl) | static_cast<std::size_t>(c.alt) << 1 |
            static_cast<std::size_t>(c.shift) << 2 | static_cast<std::size_t>(c.meta) << 3)
               << 59;
  }
};
