#pragma once

// The eighteen typing and navigation options of a keymap, with their stored ids.

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/json.hpp"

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

  // The eighteen options in stored order.
  static std::span<const BehaviorField> fields();

  // Every option by key, choices as their ids, on/off options as booleans.
  Json toJson() const;
  // The defaults, then every field read from `map` (missing keys keep the default).
  static KeyBehavior fromJson(const Json& map);

  bool operator==(const KeyBehavior&) const = default;
};

}  // namespace quillet
