#pragma once

// A key together with the modifiers held with it, and its stored text (the chord id).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json.hpp"

namespace quillet {

// A logical key id of the keyboard layer (letters by their lower-case code).
using LogicalKey = std::uint64_t;

namespace keys {
inline constexpr LogicalKey space = 0x20;
inline constexpr LogicalKey shift = 0x2000001f2;
inline constexpr LogicalKey control = 0x2000001f0;
inline constexpr LogicalKey alt = 0x2000001f4;
inline constexpr LogicalKey meta = 0x2000001f6;

// The key's name in chord ids ("A", "F1", "Left", "Space" …), or nothing.
std::optional<std::string_view> nameOf(LogicalKey key);
// The key of a name, or nothing (names are case-sensitive).
std::optional<LogicalKey> named(std::string_view name);
}  // namespace keys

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

  KeyChord withoutShift() const {
    KeyChord c = *this;
    c.shift = false;
    return c;
  }
  // A modifier key pressed on its own.
  bool bareModifier() const;
};

}  // namespace quillet
