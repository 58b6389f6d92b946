/*
 * Describes the options of KeyBehavior in one static table of keys, getters and readers, with the
 * choice ids taken from OptionIds. Storing, loading, copying, hashing and lookup by key all go
 * through that table. An option left out of it would therefore be lost in a copy and ignored by
 * the hash.
 */
#include "game/keys/key_behavior.hpp"

#include <array>

#include "platform/json.hpp"

namespace quillet {

namespace {

// The enum type follows from the member pointer, and with it the id list. The ids must be in
// enumerator order, because a value is used directly as an index.
template <typename E>
BehaviorField choice(std::string_view key, E KeyBehavior::*member) {
  std::vector<std::string_view> ids(std::begin(OptionIds<E>::ids), std::end(OptionIds<E>::ids));
  BehaviorField f{key, ids, nullptr, nullptr};
  f.get = [ids, member](const KeyBehavior& b) {
    return Json(std::string(ids[static_cast<std::size_t>(b.*member)]));
  };
  f.read = [ids, member](KeyBehavior& b, const Json& v) {
    // The type is checked first because the string reference below can only be taken from a
    // string.
    if (!v.is_string()) return;
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == s) {
        b.*member = static_cast<E>(i);
        return;
      }
    }
  };
  return f;
}

BehaviorField onOff(std::string_view key, bool KeyBehavior::*member) {
  BehaviorField f{key, {}, nullptr, nullptr};
  f.get = [member](const KeyBehavior& b) { return Json(b.*member); };
  f.read = [member](KeyBehavior& b, const Json& v) {
    if (v.is_boolean()) b.*member = v.get<bool>();
  };
  return f;
}

}  // namespace

std::span<const BehaviorField> KeyBehavior::fields() {
  // fieldCount has to equal the number of entries: a larger count would leave entries at the end
  // without functions to call.
  static const std::array<BehaviorField, fieldCount> all{
      choice("nav.perpendicular_arrow", &KeyBehavior::perpendicularArrow),
      choice("nav.shift_arrow_mode", &KeyBehavior::shiftArrowMode),
      choice("nav.arrow_into_other_word", &KeyBehavior::arrowIntoOtherWord),
      choice("nav.arrow_blocks", &KeyBehavior::arrowBlocks),
      choice("nav.type_advance", &KeyBehavior::typeAdvance),
      choice("nav.word_end", &KeyBehavior::wordEnd),
      onOff("nav.skip_completed_words", &KeyBehavior::skipCompletedWords),
      choice("nav.clue_target", &KeyBehavior::clueTarget),
      onOff("nav.clue_skip_filled", &KeyBehavior::clueSkipFilled),
      choice("nav.clue_wrap", &KeyBehavior::clueWrap),
      choice("edit.backspace_mode", &KeyBehavior::backspaceMode),
      onOff("edit.backspace_cross_word", &KeyBehavior::backspaceCrossWord),
      onOff("edit.spare_crossing", &KeyBehavior::spareCrossing),
      onOff("edit.lock_checked", &KeyBehavior::lockChecked),
      choice("rebus.exit_on", &KeyBehavior::rebusExitOn),
      onOff("rebus.letter_modifier", &KeyBehavior::rebusLetterModifier),
      choice("pencil.mode", &KeyBehavior::pencilMode),
      choice("pencil.after_complete", &KeyBehavior::pencilAfterComplete),
  };
  return all;
}

// Returns a pointer into the static table, valid until the program ends, or null for an unknown
// key, so callers must test it.
const BehaviorField* KeyBehavior::field(std::string_view key) {
  for (const auto& f : fields()) {
    if (f.key == key) return &f;
  }
  return nullptr;
}

std::size_t KeyBehavior::hash() const {
  // FNV-1a over the stored values in field order.
  std::size_t h = 1469598103934665603ull;
  for (const auto& f : fields()) {
    // The cast keeps a negative char from being sign-extended and flipping the upper bits of the
    // hash.
    for (char c : f.get(*this).dump()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Ends each field with a byte that UTF-8 text never contains, so that moving characters from
    // one value to the next changes the bytes hashed.
    h = (h ^ 0xff) * 1099511628211ull;
  }
  return h;
}

KeyBehavior KeyBehavior::copy() const {
  // The round trip through JSON starts from the defaults and carries over just what the table
  // lists.
  return fromJson(toJson());
}

Json KeyBehavior::toJson() const {
  Json out = Json::object();
  for (const auto& f : fields()) out[std::string(f.key)] = f.get(*this);
  return out;
}

KeyBehavior KeyBehavior::fromJson(const Json& map) {
  KeyBehavior b;
  // A value that is no object yields the plain defaults rather than an error.
  if (!map.is_object()) return b;
  for (const auto& f : fields()) {
    auto it = map.find(std::string(f.key));
    // The reader checks the type itself, so a value of the wrong kind leaves the default in place
    // and the loop goes on.
    if (it != map.end()) f.read(b, *it);
  }
  return b;
}

}  // namespace quillet
