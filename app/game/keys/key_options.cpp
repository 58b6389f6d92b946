/*
 * Turns a keymap into rows for a settings page: a label, the values to offer, and a get and set
 * pair working on the live keymap. Rows over behaviour options go through a BehaviorField found by
 * its id, while the Space, Enter and Delete rows rebind the key itself. Values travel as Json in
 * both directions, so what get returns can be compared with a choice's value without knowing the
 * enum behind it.
 */
#include "game/keys/key_options.hpp"

#include <cassert>

#include "l10n/l10n.hpp"

namespace quillet {

namespace {

using M = AppLocalizations;
using Choices = std::vector<std::pair<Json, std::string>>;

// A choice row over one option of the keymap's behaviour.
KeyOption option(Keymap& km, const char* key, std::string label, Choices choices) {
  // The field is looked up once and its pointer kept in both lambdas, so it has to outlive the
  // row, as does km, which they hold by reference.
  const BehaviorField* field = KeyBehavior::field(key);
  // Catches a misspelt id, or a value added to the field without a label here, in builds with
  // asserts on. The number of choices is compared, not their values or order.
  assert(field && field->values.size() == choices.size());
  KeyOption o;
  o.label = std::move(label);
  o.choices = std::move(choices);
  o.get = [&km, field] { return field->get(km.behavior); };
  o.set = [&km, field](const Json& v) { field->read(km.behavior, v); };
  return o;
}

// An on/off row over one option of the keymap's behaviour.
KeyOption onOff(Keymap& km, const char* key, std::string label, std::string line) {
  const BehaviorField* field = KeyBehavior::field(key);
  assert(field && field->values.empty());
  return KeyOption::toggle(
      std::move(label), std::move(line), [&km, field] { return field->get(km.behavior) == true; },
      [&km, field](bool on) { field->read(km.behavior, on); });
}

// A row choosing the action of a key pressed without modifiers.
KeyOption plain(Keymap& km, LogicalKey key, std::string label,
                std::vector<std::pair<std::optional<KeyAction>, std::string>> actions) {
  KeyOption o;
  o.label = std::move(label);
  Choices choices;
  for (auto& [action, text] : actions) {
    // The empty action becomes a Json null, the same form get produces for an unbound key, so the
    // two compare equal.
    choices.emplace_back(action ? Json(std::string(keyActionInfo(*action).id)) : Json(nullptr),
                         std::move(text));
  }
  o.choices = std::move(choices);
  // Reports whatever the key is bound to, even an action the row does not offer; the value then
  // equals none of the choices.
  o.get = [&km, key]() -> Json {
    auto action = km.plainKey(key);
    return action ? Json(std::string(keyActionInfo(*action).id)) : Json(nullptr);
  };
  o.set = [&km, key](const Json& v) {
    // Stays empty for null or another non-string value, and setPlainKey then receives an empty
    // action for a key bound to nothing.
    std::optional<KeyAction> action;
    if (v.is_string()) action = keyActionById(v.get<std::string>());
    km.setPlainKey(key, action);
  };
  return o;
}

// Picks optionId by the enum's type, so a choice carries the option's id and not the enum's
// number, which could shift when a value is inserted.
template <typename E>
Json id(E value) {
  return Json(std::string(optionId(value)));
}

}  // namespace

// Adapts a pair of boolean callbacks to the Json interface of KeyOption. Leaving choices unset is
// what tells an on/off row from a choice row.
KeyOption KeyOption::toggle(std::string label, std::string line, std::function<bool()> get,
                            std::function<void(bool)> set) {
  KeyOption o;
  o.label = std::move(label);
  o.line = std::move(line);
  o.get = [get = std::move(get)] { return Json(get()); };
  // A value of another type counts as off and does not reach get<bool>(), which needs a boolean.
  o.set = [set = std::move(set)](const Json& v) { set(v.is_boolean() ? v.get<bool>() : false); };
  return o;
}

// Rows come out in push order, which is the page order. Labels are stored in the rows as strings,
// so the messages object is not needed afterwards, but a change of language needs a new list.
std::vector<KeyOption> keyOptions(Keymap& km, const AppLocalizations& m) {
  using A = KeyAction;
  std::vector<KeyOption> rows;
  rows.reserve(keyOptionCount);
  rows.push_back(option(
      km, "nav.perpendicular_arrow", m.keymapOptPerpendicular(),
      {{id(PerpendicularArrow::turnOnly), m.keymapOptPerpendicularTurnOnly()},
       {id(PerpendicularArrow::turnThenMove), m.keymapOptPerpendicularTurnThenMove()},
       {id(PerpendicularArrow::moveAndTurn), m.keymapOptPerpendicularMoveAndTurn()},
       {id(PerpendicularArrow::moveKeepDirection), m.keymapOptPerpendicularMoveKeepDirection()}}));
  rows.push_back(option(km, "nav.shift_arrow_mode", m.keymapOptShiftArrow(),
                        {{id(ShiftArrow::wordInDirection), m.keymapOptShiftArrowWordInDirection()},
                         {id(ShiftArrow::cluePrevNext), m.keymapOptShiftArrowCluePrevNext()}}));
  rows.push_back(option(km, "nav.arrow_into_other_word", m.keymapOptWordEdge(),
                        {{id(IntoOtherWord::move), m.keymapOptWordEdgeMove()},
                         {id(IntoOtherWord::stay), m.keymapOptWordEdgeStay()}}));
  rows.push_back(option(km, "nav.arrow_blocks", m.keymapOptBlackSquare(),
                        {{id(ArrowBlocks::skip), m.keymapOptBlackSquareSkip()},
                         {id(ArrowBlocks::stop), m.keymapOptBlackSquareStop()}}));
  rows.push_back(option(km, "nav.type_advance", m.keymapOptTypeAdvance(),
                        {{id(TypeAdvance::nextEmptyInWord), m.keymapOptTypeAdvanceNextEmpty()},
                         {id(TypeAdvance::nextCell), m.keymapOptTypeAdvanceNextCell()}}));
  rows.push_back(option(km, "nav.word_end", m.keymapOptWordEnd(),
                        {{id(WordEnd::stay), m.keymapOptWordEndStay()},
                         {id(WordEnd::nextClue), m.keymapOptWordEndNextClue()},
                         {id(WordEnd::nextEmptyClue), m.keymapOptWordEndNextEmptyClue()},
                         {id(WordEnd::wrap), m.keymapOptWordEndWrap()}}));
  rows.push_back(onOff(km, "nav.skip_completed_words", m.keymapOptSkipCompleted(),
                       m.keymapOptSkipCompletedLine()));
  rows.push_back(option(km, "nav.clue_target", m.keymapOptClueTarget(),
                        {{id(ClueTarget::firstEmpty), m.keymapOptClueTargetFirstEmpty()},
                         {id(ClueTarget::firstCell), m.keymapOptClueTargetFirstCell()}}));
  rows.push_back(onOff(km, "nav.clue_skip_filled", m.solverSettingsSkipFinished(),
                       m.keymapOptClueSkipFilledLine()));
  rows.push_back(option(km, "nav.clue_wrap", m.keymapOptClueWrap(),
                        {{id(ClueWrap::wrap), m.keymapOptClueWrapWrap()},
                         {id(ClueWrap::stop), m.keymapOptClueWrapStop()}}));
  rows.push_back(
      option(km, "edit.backspace_mode", m.keymapActionEraseBack(),
             {{id(BackspaceMode::clearIfFilledElseBack), m.keymapOptBackspaceClearIfFilled()},
              {id(BackspaceMode::clearAndBack), m.keymapOptBackspaceClearAndBack()},
              {id(BackspaceMode::backOnly), m.keymapOptBackspaceBackOnly()}}));
  rows.push_back(onOff(km, "edit.backspace_cross_word", m.keymapOptBackspaceCrossWord(),
                       m.solverSettingsBackspacePreviousSubtitle()));
  rows.push_back(
      onOff(km, "edit.spare_crossing", m.keymapOptSpareCrossing(), m.keymapOptSpareCrossingLine()));
  // This row and the next two have no behaviour field: choosing a value rebinds the plain key.
  // Picking the second choice here sends the id of eraseAdvance to set, which passes that action
  // to setPlainKey.
  rows.push_back(plain(km, keys::space, m.keymapOptSpaceBar(),
                       {{A::dirToggle, m.keymapOptKeySwitchesDirection()},
                        {A::eraseAdvance, m.keymapOptKeyErasesAndMoves()},
                        {A::eraseStay, m.keymapOptKeyErases()}}));
  rows.push_back(plain(km, keys::enter, m.keymapOptEnterKey(),
                       {{A::clueNext, m.keymapOptKeyNextClue()},
                        {A::dirToggle, m.keymapOptKeySwitchesDirection()},
                        {std::nullopt, m.keymapOptKeyOnlyFinishesRebus()}}));
  rows.push_back(plain(
      km, keys::del, m.keymapOptDeleteKey(),
      {{A::eraseStay, m.keymapOptKeyErases()}, {A::eraseAdvance, m.keymapOptKeyErasesAndMoves()}}));
  rows.push_back(
      onOff(km, "edit.lock_checked", m.keymapLockCheckedTitle(), m.keymapOptLockCheckedLine()));
  // rebusKeyVerdict reads this option: under esc a plain Enter is swallowed, under arrow an arrow
  // key commits while Tab is left to the bindings, and under anyNav arrows, Tab and Space commit.
  rows.push_back(option(km, "rebus.exit_on", m.keymapOptRebusExit(),
                        {{id(RebusExit::enter), m.solverRebusEnter()},
                         {id(RebusExit::esc), m.keymapOptRebusExitEsc()},
                         {id(RebusExit::either), m.keymapOptRebusExitEither()},
                         {id(RebusExit::arrow), m.keymapOptRebusExitArrow()},
                         {id(RebusExit::anyNav), m.keymapOptRebusExitAnyNav()}}));
  rows.push_back(
      onOff(km, "rebus.letter_modifier", m.keymapOptShiftLetters(), m.keymapOptShiftLettersLine()));
  rows.push_back(option(km, "pencil.mode", m.keymapOptPencilMode(),
                        {{id(PencilMode::toggle), m.keymapOptPencilModeToggle()},
                         {id(PencilMode::hold), m.keymapOptPencilModeHold()},
                         {id(PencilMode::both), m.keymapOptPencilModeBoth()}}));
  rows.push_back(option(km, "pencil.after_complete", m.keymapOptPencilAfter(),
                        {{id(PencilAfter::keep), m.keymapOptPencilAfterKeep()},
                         {id(PencilAfter::autoInk), m.keymapOptPencilAfterAutoInk()}}));
  // Eighteen behaviour rows and three key rows make 21; adding or dropping a row has to change
  // keyOptionCount too.
  assert(rows.size() == keyOptionCount);
  return rows;
}

}  // namespace quillet
