#pragma once

// The eighteen typing and navigation options of a keymap, with their stored ids.

#include <cstddef>
#include <functional>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "platform/json_fwd.hpp"

namespace quillet {

enum class PerpendicularArrow { turnOnly, turnThenMove, moveAndTurn, moveKeepDirection };
enum class ShiftArrow { wordInDirection, cluePrevNext };
enum class IntoOtherWord { move, stay };
enum class ArrowBlocks { skip, stop };
enum class TypeAdvance { nextCell, nextEmptyInWord };
enum class WordEnd { stay, nextClue, nextEmptyClue, wrap };
enum class ClueTarget { firstCell, firstEmpty };
enum class ClueWrap { wrap, stop };
enum class BackspaceMode { clearAndBack, clearIfFilledElseBack, backOnly };
enum class RebusExit { enter, esc, either, arrow, anyNav };
enum class PencilMode { toggle, hold, both };
enum class PencilAfter { keep, autoInk };

// The stored id of each value of an option enumeration, in declaration order. Every id is
// the value's name in snake case but turnThenMove's.
template <typename E>
struct OptionIds;
// Each table must list exactly one id per value, up to the last one named.
#define QUILLET_OPTION_IDS(E, last, ...)                                               \
  template <>                                                                          \
  struct OptionIds<E> {                                                                \
    static constexpr std::string_view ids[] = {__VA_ARGS__};                           \
    static_assert(std::size(ids) == static_cast<std::size_t>(E::last) + 1, #E " ids"); \
  };
QUILLET_OPTION_IDS(PerpendicularArrow, moveKeepDirection, "turn_only",
                   "turn_then_move_on_second_press", "move_and_turn", "move_keep_direction")
QUILLET_OPTION_IDS(ShiftArrow, cluePrevNext, "word_in_direction", "clue_prev_next")
QUILLET_OPTION_IDS(IntoOtherWord, stay, "move", "stay")
QUILLET_OPTION_IDS(ArrowBlocks, stop, "skip", "stop")
QUILLET_OPTION_IDS(TypeAdvance, nextEmptyInWord, "next_cell", "next_empty_in_word")
QUILLET_OPTION_IDS(WordEnd, wrap, "stay", "next_clue", "next_empty_clue", "wrap")
QUILLET_OPTION_IDS(ClueTarget, firstEmpty, "first_cell", "first_empty")
QUILLET_OPTION_IDS(ClueWrap, stop, "wrap", "stop")
QUILLET_OPTION_IDS(BackspaceMode, backOnly, "clear_and_back", "clear_if_filled_else_back",
                   "back_only")
QUILLET_OPTION_IDS(RebusExit, anyNav, "enter", "esc", "either", "arrow", "any_nav")
QUILLET_OPTION_IDS(PencilMode, both, "toggle", "hold", "both")
QUILLET_OPTION_IDS(PencilAfter, autoInk, "keep", "auto_ink")
#undef QUILLET_OPTION_IDS

// The stored id of an option value ("turn_only" …).
template <typename E>
constexpr std::string_view optionId(E value) {
  return OptionIds<E>::ids[static_cast<std::size_t>(value)];
}

class KeyBehavior;

// One option: its key ("nav.type_advance" …), the ids of its choices in declaration
// order (empty for an on/off option), and how it is read and written in stored form.
struct BehaviorField {
  std::string_view key;
  std::vector<std::string_view> values;
  std::function<Json(const KeyBehavior&)> get;
  // Writes a stored value: a choice only when it is a string equal to one of the ids,
  // an on/off option only when it is a boolean; anything else leaves the option.
  std::function<void(KeyBehavior&, const Json&)> read;
};

class KeyBehavior {
 public:
  PerpendicularArrow perpendicularArrow = PerpendicularArrow::turnOnly;
  ShiftArrow shiftArrowMode = ShiftArrow::wordInDirection;
  IntoOtherWord arrowIntoOtherWord = IntoOtherWord::move;
  ArrowBlocks arrowBlocks = ArrowBlocks::skip;
  TypeAdvance typeAdvance = TypeAdvance::nextEmptyInWord;
  WordEnd wordEnd = WordEnd::stay;
  bool skipCompletedWords = true;
  ClueTarget clueTarget = ClueTarget::firstEmpty;
  bool clueSkipFilled = true;
  ClueWrap clueWrap = ClueWrap::wrap;
  BackspaceMode backspaceMode = BackspaceMode::clearIfFilledElseBack;
  bool backspaceCrossWord = false;
  bool spareCrossing = false;
  bool lockChecked = false;
  RebusExit rebusExitOn = RebusExit::enter;
  bool rebusLetterModifier = false;
  PencilMode pencilMode = PencilMode::toggle;
  PencilAfter pencilAfterComplete = PencilAfter::keep;

  static constexpr std::size_t fieldCount = 18;
  // The eighteen options in stored order.
  static std::span<const BehaviorField> fields();
  // The option of that key, or none.
  static const BehaviorField* field(std::string_view key);

  // Every option by key, choices as their ids, on/off options as booleans.
  Json toJson() const;
  // The defaults, then every field read from `map` (missing keys keep the default).
  static KeyBehavior fromJson(const Json& map);

  // A behaviour equal to this one that shares nothing with it.
  KeyBehavior copy() const;
  // Depends on every option's value and on their order.
  std::size_t hash() const;

  bool operator==(const KeyBehavior&) const = default;
};

}  // namespace quillet
