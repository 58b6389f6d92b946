/*
 * Converts key presses and stored ids to KeyChord values and back, and gives keys and chords their
 * texts for the user. One table of key names serves both directions: id() finds a name by key,
 * parse() a key by name, and keyLabel() takes its label from the same rows. fromEvent() folds key
 * variants together through normalizeKey(), so that a chord from a press can equal one parsed from
 * an id. Labels and reasons read the current messages at each call, while ids do not depend on the
 * language.
 */
#include "game/keys/key_chord.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <vector>

#include "l10n/l10n.hpp"
#include "platform/json.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {

using Messages = AppLocalizations;

// One row of the key-name table: the name never changes with the language, the label
// is read from the current messages each time (or is the same in every language).
struct KeyName {
  LogicalKey key;
  // Written into chord ids and looked up by parse(), so ids stored under a name stop parsing once
  // it changes. It must not contain "+", where parse() splits, and must be unique, since a search
  // stops at the first match.
  std::string name;
  std::function<std::string(const Messages&)> label;
};

std::function<std::string(const Messages&)> fixed(std::string text) {
  return [text = std::move(text)](const Messages&) { return text; };
}

// Built once, on the first call, and not changed afterwards; the pointers from rowOf() and the
// views from nameOf() point into it and rely on that.
const std::vector<KeyName>& keyNames() {
  static const std::vector<KeyName> table = [] {
    std::vector<KeyName> t;
    // The key is the lower-case code, the name and label the capital: 0x61 becomes "A".
    for (char c = 'a'; c <= 'z'; ++c) {
      std::string upper(1, static_cast<char>(c - 'a' + 'A'));
      t.push_back({static_cast<LogicalKey>(c), upper, fixed(upper)});
    }
    for (char c = '0'; c <= '9'; ++c) {
      t.push_back({static_cast<LogicalKey>(c), std::string(1, c), fixed(std::string(1, c))});
    }
    // The ids of F1 to F12 are consecutive: i = 4 gives keys::f1 + 3 = 0x100000804, which is
    // keys::f4.
    for (int i = 1; i <= 12; ++i) {
      std::string name = "F" + std::to_string(i);
      t.push_back({keys::f1 + static_cast<LogicalKey>(i - 1), name, fixed(name)});
    }
    using M = Messages;
    // Calls the getter when a label is asked for, not while the table is built, so a change of
    // language shows without a rebuild.
    auto message = [](std::string (M::*getter)() const) {
      return [getter](const M& m) { return (m.*getter)(); };
    };
    // A key without a row can still be stored, but its id then holds its number in place of a
    // name.
    const std::vector<KeyName> named{
        {keys::left, "Left", message(&M::keyNameLeft)},
        {keys::right, "Right", message(&M::keyNameRight)},
        {keys::up, "Up", message(&M::keyNameUp)},
        {keys::down, "Down", message(&M::keyNameDown)},
        {0x100000306, "Home", message(&M::keyNameHome)},
        {0x100000305, "End", message(&M::keyNameEnd)},
        {0x100000308, "PageUp", message(&M::keyNamePageUp)},
        {0x100000307, "PageDown", message(&M::keyNamePageDown)},
        {keys::tab, "Tab", message(&M::keyNameTab)},
        {keys::enter, "Enter", message(&M::keyNameEnter)},
        {keys::space, "Space", message(&M::keyNameSpace)},
        {keys::backspace, "Backspace", message(&M::keyNameBackspace)},
        {keys::del, "Delete", message(&M::keyNameDelete)},
        {0x100000407, "Insert", message(&M::keyNameInsert)},
        {keys::escape, "Escape", message(&M::keyNameEscape)},
        {0x100000104, "CapsLock", message(&M::keyNameCapsLock)},
        {keys::period, "Period", fixed(".")},
        {0x2c, "Comma", fixed(",")},
        {keys::slash, "Slash", fixed("/")},
        {0x5c, "Backslash", fixed("\\")},
        {0x5b, "BracketLeft", fixed("[")},
        {0x5d, "BracketRight", fixed("]")},
        {0x60, "Backquote", fixed("`")},
        {0x2d, "Minus", fixed("-")},
        {0x3d, "Equal", fixed("=")},
        {0x3b, "Semicolon", fixed(";")},
        // The apostrophe key and the quotation mark each under their own code.
        {0x27, "Quote", fixed("'")},
        {0x22, "DoubleQuote", fixed("\"")},
        {0x20000022b, "NumpadAdd", message(&M::keyNameNumpadAdd)},
        {0x20000022d, "NumpadSubtract", message(&M::keyNameNumpadSubtract)},
        {keys::shift, "Shift", message(&M::keyNameShift)},
        {keys::control, "Ctrl", message(&M::keyNameCtrl)},
        {keys::alt, "Alt", message(&M::keyNameAlt)},
        {keys::meta, "Meta", message(&M::keyNameMeta)},
    };
    t.insert(t.end(), named.begin(), named.end());
    return t;
  }();
  return table;
}

const KeyName* rowOf(LogicalKey key) {
  for (const auto& row : keyNames()) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// The keyboard layer's own labels of the keys it knows that have no name row.
std::optional<std::string> platformLabel(LogicalKey key) {
  struct Known {
    LogicalKey key;
    const char* label;
  };
  // The left and right modifiers are listed here because the name table has only the generic ones.
  static constexpr Known known[] = {
      {0x10000010a, "Num Lock"},
      {0x10000010c, "Scroll Lock"},
      {0x100000401, "Clear"},
      {0x100000505, "Context Menu"},
      {0x100000509, "Pause"},
      {0x100000608, "Print Screen"},
      {0x200000228, "Numpad ("},
      {0x200000229, "Numpad )"},
      {0x20000022a, "Numpad *"},
      {0x20000022c, "Numpad ,"},
      {0x20000022f, "Numpad /"},
      {0x20000023d, "Numpad ="},
      {keys::controlLeft, "Control Left"},
      {keys::controlRight, "Control Right"},
      {keys::shiftLeft, "Shift Left"},
      {keys::shiftRight, "Shift Right"},
      {keys::altLeft, "Alt Left"},
      {keys::altRight, "Alt Right"},
      {keys::metaLeft, "Meta Left"},
      {keys::metaRight, "Meta Right"},
  };
  for (const auto& k : known) {
    if (k.key == key) return k.label;
  }
  // The keypad digits have consecutive ids: 0x200000235 gives "Numpad 5".
  if (key >= 0x200000230 && key <= 0x200000239) {
    return "Numpad " + std::to_string(key - 0x200000230);
  }
  // Continues the function keys after the table's F12: keys::f1 + 12 gives "F13", keys::f1 + 23
  // gives "F24".
  if (key >= keys::f1 + 12 && key <= keys::f1 + 23) return "F" + std::to_string(key - keys::f1 + 1);
  // A printable key is labelled with its character.
  if (key > 0x20 && key < 0x110000 && key != 0x7f && !(key >= 0xd800 && key <= 0xdfff) &&
      !(key >= 0x80 && key < 0xa0)) {
    // The range test has ruled out control codes and surrogates, and values past the last code
    // point, so the narrowing cast loses nothing.
    std::string text;
    text::appendUtf8(text, static_cast<char32_t>(key));
    return text::toUpper(text);
  }
  return std::nullopt;
}

// An exact match of all four flags: one more modifier held makes it false.
bool only(const KeyChord& c, bool ctrl, bool alt, bool shift, bool meta) {
  return c.ctrl == ctrl && c.alt == alt && c.shift == shift && c.meta == meta;
}

}  // namespace

// Knows only the generic keys; a left or right variant must go through normalizeKey() first.
bool keys::isModifier(LogicalKey key) {
  return std::find(modifierKeys.begin(), modifierKeys.end(), key) != modifierKeys.end();
}

std::optional<std::string_view> keys::nameOf(LogicalKey key) {
  if (const auto* row = rowOf(key)) return row->name;
  return std::nullopt;
}

std::optional<LogicalKey> keys::named(std::string_view name) {
  for (const auto& row : keyNames()) {
    if (row.name == name) return row.key;
  }
  return std::nullopt;
}

LogicalKey normalizeKey(LogicalKey key) {
  switch (key) {
    case keys::shiftLeft:
    case keys::shiftRight:
      return keys::shift;
    case keys::controlLeft:
    case keys::controlRight:
      return keys::control;
    case keys::altLeft:
    case keys::altRight:
      return keys::alt;
    case keys::metaLeft:
    case keys::metaRight:
      return keys::meta;
    case keys::numpadEnter:
      return keys::enter;
    case keys::numpadDecimal:
      return keys::period;
    default:
      return key;
  }
}

bool isTypingKey(LogicalKey key) {
  return (key >= 'a' && key <= 'z') || (key >= '0' && key <= '9');
}

std::string keyLabel(LogicalKey key) {
  const Messages& m = L10n::current();
  if (key == keys::meta) return m.keyNameMeta();
  if (const auto* row = rowOf(key)) return row->label(m);
  if (auto label = platformLabel(key); label && !label->empty()) return *label;
  return "?";
}

std::string tappedKeyLabel(std::string_view text) {
  return L10n::current().keymapTappedKey(text);
}

std::string heldKeyLabel(std::string_view text) {
  return L10n::current().keymapHeldKey(text);
}

// The fixed order of the modifiers gives equal chords equal ids. parse() takes them in any order,
// so "Shift+Ctrl+A" comes back as "Ctrl+Shift+A".
std::string KeyChord::id() const {
  std::string out;
  if (ctrl) out += "Ctrl+";
  if (alt) out += "Alt+";
  if (shift) out += "Shift+";
  if (meta) out += "Meta+";
  if (auto name = keys::nameOf(key)) {
    out += *name;
  } else {
    // A 64-bit id has at most 16 hexadecimal digits, so the buffer always suffices. to_chars
    // writes no terminator, hence the append up to res.ptr.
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
  // The limit counts UTF-16 units, not bytes.
  std::size_t len = text::utf16Length(text);
  if (len < 1 || len > 40) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Yields at least one piece, so back() below is valid. "Ctrl++" splits into "Ctrl" and two empty
  // pieces and is refused, as no key has an empty name.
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
  // The last piece is the key even if it names a modifier: "Ctrl+Shift" is the Shift key with
  // Control held.
  if (auto key = keys::named(last)) {
    chord.key = *key;
  } else if (last.starts_with("key:") && last.size() > 4) {
    // The digits must be used up to the end and fit 64 bits, so "key:0x10" fails at the "x". A
    // number that has a name is accepted too: "key:61" is the same chord as "A".
    std::string_view digits = last.substr(4);
    LogicalKey id = 0;
    auto res = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size()) return std::nullopt;
    chord.key = id;
  } else {
    return std::nullopt;
  }
  // The remaining pieces must all be modifiers; a repeated one changes nothing.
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
      // Refuses the whole id, since dropping the unknown piece would yield a different chord.
      return std::nullopt;
    }
  }
  return chord;
}

KeyChord KeyChord::fromEvent(LogicalKey key, std::string_view character, bool ctrl, bool alt,
                             bool shift, bool meta) {
  // Decided by the typed character before the key is looked at, so the key that produced the "?"
  // is discarded.
  if (character == "?" && !ctrl && !alt && !meta) {
    return KeyChord{.key = keys::slash, .shift = true};
  }
  LogicalKey normal = normalizeKey(key);
  // Drops the flags because an event may report the pressed modifier as held too. Left Shift with
  // its flag set becomes plain Shift, equal to the chord parsed from "Shift".
  if (keys::isModifier(normal)) return KeyChord{.key = normal};
  return KeyChord{.key = normal, .ctrl = ctrl, .alt = alt, .shift = shift, .meta = meta};
}

bool KeyChord::bareModifier() const {
  return keys::isModifier(key) && !ctrl && !alt && !shift && !meta;
}

std::string KeyChord::label() const {
  // The counterpart of the "?" rule in fromEvent(); without it this chord would read as Shift and
  // "/".
  if (key == keys::slash && only(*this, false, false, true, false)) return "?";
  const Messages& m = L10n::current();
  std::string out;
  auto add = [&](const std::string& part) {
    if (!out.empty()) out += '+';
    out += part;
  };
  if (ctrl) add(m.keyNameCtrl());
  if (alt) add(m.keyNameAlt());
  if (shift) add(m.keyNameShift());
  if (meta) add(m.keyNameMeta());
  add(keyLabel(key));
  return out;
}

// The first rule that matches gives the reason. The keys are compared as they are, so the chord
// should hold normalized ones.
std::optional<std::string> reservedReason(const KeyChord& c) {
  const Messages& m = L10n::current();
  // Shift is left out of the test because a shifted letter is still typing: Shift+A is refused,
  // Ctrl+A is not.
  if (isTypingKey(c.key) && !c.ctrl && !c.alt && !c.meta) return m.keymapReasonTypes();
  if (c.key == keys::f4 && only(c, false, true, false, false)) {
    return m.keymapReasonClosesWindow(c.label());
  }
  // Shift may be held as well, but Control lifts the rule: Alt+Shift+Tab is refused, Ctrl+Alt+Tab
  // is not.
  if (c.key == keys::tab && (c.alt || c.meta) && !c.ctrl) {
    return m.keymapReasonSwitchesWindows(c.label());
  }
  if (c.key == keys::del && c.ctrl && c.alt) return m.keymapReasonSystem(c.label());
  if (c.key == keys::space && only(c, false, true, false, false)) {
    return m.keymapReasonWindowMenu(c.label());
  }
  // Only this exact chord is refused; Ctrl+Shift+Q remains available.
  if (c.key == 'q' && only(c, true, false, false, false)) return m.keymapReasonQuits(c.label());
  return std::nullopt;
}

}  // namespace quillet
