/*
 * Ties the stored key of each typing option to a member of KeyBehavior through one static table. A
 * table entry holds two closures, one turning the member into JSON and one setting it from JSON.
 * toJson and fromJson just walk the table, so an option missing from it would be neither stored
 * nor loaded.
 */
#include "game/key_behavior.hpp"

#include <array>

namespace quillet {

namespace {

// The enum type is named by the caller because Member alone doesn't expose it. The ids must stand
// in the order of the enumerators, since the position is the value: "next_empty_clue" is at index
// 2, as is WordEnd::nextEmptyClue.
template <typename E, typename Member>
BehaviorField choice(std::string_view key, std::vector<std::string_view> ids, Member member) {
  BehaviorField f{key, ids, nullptr, nullptr};
  // The closures hold their own copies of the ids, but these are views, so the text behind them
  // must live as long as the table; string literals do.
  f.get = [ids, member](const KeyBehavior& b) {
    return Json(std::string(ids[static_cast<std::size_t>(b.*member)]));
  };
  f.read = [ids, member](KeyBehavior& b, const Json& v) {
    if (!v.is_string()) return;
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] == s) {
        // An id that matches nothing falls out of the loop and leaves the member as it was.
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
    // There is no conversion: a stored 1 or "true" is ignored.
    if (v.is_boolean()) b.*member = v.get<bool>();
  };
  return f;
}

}  // namespace

std::span<const BehaviorField> KeyBehavior::fields() {
  // Built on the first call and kept until the program ends, so the returned span stays valid. The
  // size must match the list: too many entries don't compile, and too few leave entries with empty
  // functions that throw when called.
  static const std::array<BehaviorField, 18> all{
      choice<PerpendicularArrow>(
          "nav.perpendicular_arrow",
          {"turn_only", "turn_then_move_on_second_press", "move_and_turn", "move_keep_direction"},
          &KeyBehavior::perpendicularArrow),
      choice<ShiftArrow>("nav.shift_arrow_mode", {"word_in_direction", "clue_prev_next"},
                         &KeyBehavior::shiftArrowMode),
      choice<IntoOtherWord>("nav.arrow_into_other_word", {"move", "stay"},
                            &KeyBehavior::arrowIntoOtherWord),
      choice<ArrowBlocks>("nav.arrow_blocks", {"skip", "stop"}, &KeyBehavior::arrowBlocks),
      choice<TypeAdvance>("nav.type_advance", {"next_cell", "next_empty_in_word"},
                          &KeyBehavior::typeAdvance),
      choice<WordEnd>("nav.word_end", {"stay", "next_clue", "next_empty_clue", "wrap"},
                      &KeyBehavior::wordEnd),
      onOff("nav.skip_completed_words", &KeyBehavior::skipCompletedWords),
      choice<ClueTarget>("nav.clue_target", {"first_cell", "first_empty"},
                         &KeyBehavior::clueTarget),
      onOff("nav.clue_skip_filled", &KeyBehavior::clueSkipFilled),
      choice<ClueWrap>("nav.clue_wrap", {"wrap", "stop"}, &KeyBehavior::clueWrap),
      choice<BackspaceMode>("edit.backspace_mode",
                            {"clear_and_back", "clear_if_filled_else_back", "back_only"},
                            &KeyBehavior::backspaceMode),
      onOff("edit.backspace_cross_word", &KeyBehavior::backspaceCrossWord),
      onOff("edit.spare_crossing", &KeyBehavior::spareCrossing),
      onOff("edit.lock_checked", &KeyBehavior::lockChecked),
      choice<RebusExit>("rebus.exit_on", {"enter", "esc", "either", "arrow", "any_nav"},
                        &KeyBehavior::rebusExitOn),
      onOff("rebus.letter_modifier", &KeyBehavior::rebusLetterModifier),
      choice<PencilMode>("pencil.mode", {"toggle", "hold", "both"}, &KeyBehavior::pencilMode),
      choice<PencilAfter>("pencil.after_complete", {"keep", "auto_ink"},
                          &KeyBehavior::pencilAfterComplete),
  };
  return all;
}

Json KeyBehavior::toJson() const {
  Json out = Json::object();
  for (const auto& f : fields()) out[std::string(f.key)] = f.get(*this);
  return out;
}

KeyBehavior KeyBehavior::fromJson(const Json& map) {
  // Starting from the defaults means a bad value costs only its own option: {"nav.word_end":
  // "wrap", "edit.lock_checked": 1} sets wordEnd and leaves lockChecked false. Keys that are not
  // in the table are skipped.
  KeyBehavior b;
  if (!map.is_object()) return b;
  for (const auto& f : fields()) {
    auto it = map.find(std::string(f.key));
    if (it != map.end()) f.read(b, *it);
  }
  return b;
}

}  // namespace quillet
