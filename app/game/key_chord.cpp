/*
 * Turns key chords into text and back. Both directions search the same table of key names, so a
 * name that can be written can also be read. KeyChord::id puts the held modifiers before the key;
 * parse splits at the plus signs, takes the last piece as the key and the others as modifiers. A
 * key without a name travels as its hexadecimal id.
 */
#include "game/key_chord.hpp"

#include "platform/text.hpp"

#include <array>
#include <charconv>
#include <vector>

namespace quillet {

namespace {

struct KeyName {
  LogicalKey key;
  std::string name;
};

// The table is built on the first call and never changed, so the views that nameOf returns into
// its strings stay valid.
const std::vector<KeyName>& keyNames() {
  static const std::vector<KeyName> table = [] {
    std::vector<KeyName> t;
    // The id is the lower-case code but the name is the capital: 0x61 is "A".
    for (char c = 'a'; c <= 'z'; ++c)
      t.push_back({static_cast<LogicalKey>(c), std::string(1, static_cast<char>(c - 'a' + 'A'))});
    for (char c = '0'; c <= '9'; ++c) t.push_back({static_cast<LogicalKey>(c), std::string(1, c)});
    // F1 becomes 0x100000801 and F12 0x10000080c.
    for (int i = 1; i <= 12; ++i)
      t.push_back({0x100000800ull + static_cast<LogicalKey>(i), "F" + std::to_string(i)});
    // No name may contain a plus sign, because parse splits there.
    const std::pair<const char*, LogicalKey> named[] = {
        {"Left", 0x100000302},
        {"Right", 0x100000303},
        {"Up", 0x100000304},
        {"Down", 0x100000301},
        {"Home", 0x100000306},
        {"End", 0x100000305},
        {"PageUp", 0x100000308},
        {"PageDown", 0x100000307},
        {"Tab", 0x100000009},
        {"Enter", 0x10000000d},
        {"Space", 0x20},
        {"Backspace", 0x100000008},
        {"Delete", 0x10000007f},
        {"Insert", 0x100000407},
        {"Escape", 0x10000001b},
        {"CapsLock", 0x100000104},
        {"Period", 0x2e},
        {"Comma", 0x2c},
        {"Slash", 0x2f},
        {"Backslash", 0x5c},
        {"BracketLeft", 0x5b},
        {"BracketRight", 0x5d},
        {"Backquote", 0x60},
        {"Minus", 0x2d},
        {"Equal", 0x3d},
        {"Semicolon", 0x3b},
        {"Quote", 0x22},
        {"NumpadAdd", 0x20000022b},
        {"NumpadSubtract", 0x20000022d},
        {"Shift", keys::shift},
        {"Ctrl", keys::control},
        {"Alt", keys::alt},
        {"Meta", keys::meta},
    };
    for (const auto& [name, key] : named) t.push_back({key, name});
    return t;
  }();
  return table;
}

}  // namespace

std::optional<std::string_view> keys::nameOf(LogicalKey key) {
  for (const auto& row : keyNames()) {
    if (row.key == key) return row.name;
  }
  return std::nullopt;
}

std::optional<LogicalKey> keys::named(std::string_view name) {
  for (const auto& row : keyNames()) {
    if (row.name == name) return row.key;
  }
  return std::nullopt;
}

// The fixed order of modifiers gives equal chords equal text, so ids can be compared as strings.
std::string KeyChord::id() const {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (meta) out += "Meta+";
  if (auto name = keys::nameOf(key)) {
    out += *name;
  } else {
    // A 64-bit id has at most 16 hexadecimal digits, so the buffer suffices. std::to_chars writes
    // no terminator, hence the append up to res.ptr.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, key, 16);
    out += "key:";
    out.append(buf, res.ptr);
  }
  return out;
}

std::optional<KeyChord> KeyChord::parse(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parse(std::string_view(value.get_ref<const std::string&>()));
}

std::optional<KeyChord> KeyChord::parse(std::string_view text) {
  std::size_t len = text::utf16Length(text);
  // The longest text that id writes just fits: all four modifiers take 20 characters, "key:" 4 and
  // the digits 16.
  if (len < 1 || len > 40) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // "Ctrl+Shift+A" gives three pieces. A plus sign at either end or two in a row give an empty
  // piece, which is neither a key nor a modifier and fails below.
  for (;;) {
    std::size_t plus = text.find('+', start);
    if (plus == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  KeyChord chord;
  std::string_view last = pieces.back();
  if (auto key = keys::named(last)) {
    chord.key = *key;
  } else if (last.starts_with("key:") && last.size() > 4) {
    std::string_view digits = last.substr(4);
    LogicalKey id = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
    // std::from_chars stops at the first character that is no digit, so the end is checked as
    // well: "key:1g" is refused, as is a number over 64 bits.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
    // The id may belong to a named key: "key:61" gives the same chord as "A" and is written back
    // as "A".
    chord.key = id;
  } else {
    return std::nullopt;
  }
  // Modifiers may come in any order and may repeat; "Shift+Ctrl+A" is written back as
  // "Ctrl+Shift+A". Adding 1 to i leaves out the last piece, the key.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    std::string_view m = pieces[i];
    if (m == "Ctrl") {
      chord.ctrl = true;
    } else if (m == "Alt") {
      chord.alt = true;
    } else if (m == "Shift") {
      chord.shift = true;
    } else if (m == "Meta") {
      chord.meta = true;
    } else {
      return std::nullopt;
    }
  }
  return chord;
}

bool KeyChord::bareModifier() const {
  bool modifierKey =
      key == keys::shift || key == keys::control || key == keys::alt || key == keys::meta;
  // A set flag rules it out, even the key's own: Shift with `shift` true is not bare.
  return modifierKey && !ctrl && !alt && !shift && !meta;
}

}  // namespace quillet
