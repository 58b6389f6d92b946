/*
 * Turns key events into answers that name a Game operation or a screen command, and carries out
 * the Game operations. KeyDispatch::key() handles modifiers first, then asks the keymap for an
 * action, and treats an unbound letter or digit as typing. run() sorts an action into one of the
 * two kinds with screenCommandOf(), and apply() later performs the Game kind. Events must reach
 * one dispatcher in the order they happen, because the lone modifier and the append state carry
 * over from one call to the next.
 */
#include "game/keys/key_dispatch.hpp"

#include <unicode/uchar.h>

#include "game/model/game.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace {

// One letter or one digit of any script.
bool letterKey(std::string_view character) {
  if (character.empty()) return false;
  auto cps = text::codePoints(character);
  // A letter sent as a base and a separate combining mark is two code points and is not accepted
  // here.
  if (cps.size() != 1) return false;
  auto c = static_cast<UChar32>(cps[0]);
  int8_t t = u_charType(c);
  // u_isalpha covers the letter categories only, so the number categories are tested apart; they
  // also admit characters such as "²".
  return u_isalpha(c) || t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// A typing key from a hardware keyboard: a visible character, or an arrow, Backspace,
// Delete, Tab, Enter or Space.
bool typingKey(const KeyPress& p) {
  // Whitespace does not count as visible, so Space, Tab and Enter are recognised by their keys in
  // the list below.
  bool visible = false;
  for (char32_t c : text::codePoints(p.character)) {
    if (!u_isWhitespace(static_cast<UChar32>(c))) visible = true;
  }
  if (visible) return true;
  for (LogicalKey k : {keys::left, keys::right, keys::up, keys::down, keys::backspace, keys::del,
                       keys::tab, keys::enter, keys::space}) {
    if (normalizeKey(p.key) == k) return true;
  }
  return false;
}

// Whether the generic modifier `key` is held in the event.
bool held(const KeyPress& p, LogicalKey key) {
  // Expects a generic modifier; for any other key the answer is false.
  if (key == keys::shift) return p.shift;
  if (key == keys::control) return p.ctrl;
  if (key == keys::alt) return p.alt;
  if (key == keys::meta) return p.meta;
  return false;
}

}  // namespace

std::optional<ScreenCommand> screenCommandOf(KeyAction action) {
  using A = KeyAction;
  using S = ScreenCommand;
  switch (action) {
    case A::gotoClue:
      return S::gotoClue;
    case A::randomClue:
      return S::randomClue;
    case A::clearGrid:
      return S::clearGrid;
    case A::rebusBegin:
    case A::rebusToggle:
      return S::rebus;
    case A::checkSquare:
      return S::checkSquare;
    case A::checkWord:
      return S::checkWord;
    case A::checkPuzzle:
      return S::checkPuzzle;
    case A::revealSquare:
      return S::revealSquare;
    case A::revealWord:
      return S::revealWord;
    case A::revealPuzzle:
      return S::revealPuzzle;
    case A::revealErrors:
      return S::revealErrors;
    case A::autocheck:
      return S::autocheck;
    case A::zoomIn:
      return S::zoomIn;
    case A::zoomOut:
      return S::zoomOut;
    case A::zoomReset:
      return S::zoomReset;
    case A::toggleClues:
      return S::toggleClues;
    case A::toggleTimer:
      return S::toggleTimer;
    case A::fullScreen:
      return S::fullScreen;
    case A::showHelp:
      return S::showHelp;
    // run() takes an empty result to mean a Game action. A new screen action without a case here
    // would be handed to apply(), which ignores what it does not know.
    default:
      return std::nullopt;
  }
}

void apply(const GameOp& op, Game& g) {
  if (const auto* typed = std::get_if<TypedLetters>(&op)) {
    g.type(typed->text, typed->append, typed->unsure);
    return;
  }
  using A = KeyAction;
  // The variant has two alternatives and letters have returned above, so this get cannot throw.
  switch (std::get<KeyAction>(op)) {
    case A::moveLeft:
      // The first argument is the row step, the second the column step; rows grow downwards, so up
      // is (-1, 0).
      g.move(0, -1);
      break;
    case A::moveRight:
      g.move(0, 1);
      break;
    case A::moveUp:
      g.move(-1, 0);
      break;
    case A::moveDown:
      g.move(1, 0);
      break;
    case A::wordLeft:
      g.moveWord(0, -1);
      break;
    case A::wordRight:
      g.moveWord(0, 1);
      break;
    case A::wordUp:
      g.moveWord(-1, 0);
      break;
    case A::wordDown:
      g.moveWord(1, 0);
      break;
    case A::cellPrev:
      g.stepAlong(true);
      break;
    case A::cellNext:
      g.stepAlong();
      break;
    case A::wordStart:
      g.toWordEdge();
      break;
    case A::wordEnd:
      g.toWordEdge(true);
      break;
    case A::gridFirst:
      g.toGridEdge();
      break;
    case A::gridLast:
      g.toGridEdge(true);
      break;
    case A::pageUp:
      g.stepAlong(true, 5);
      break;
    case A::pageDown:
      g.stepAlong(false, 5);
      break;
    case A::emptyNext:
      g.nextEmpty();
      break;
    case A::clueNext:
      g.nextWord();
      break;
    case A::cluePrev:
      g.nextWord(true);
      break;
    case A::clueNextSameDir:
      g.nextWordSameDirection();
      break;
    case A::cluePrevSameDir:
      g.nextWordSameDirection(true);
      break;
    case A::dirToggle:
      g.toggleDirection();
      break;
    case A::dirAcross:
      g.setDirection(true);
      break;
    case A::dirDown:
      g.setDirection(false);
      break;
    case A::eraseBack:
      g.backspace();
      break;
    case A::eraseStay:
      g.clearSquare();
      break;
    case A::eraseAdvance:
      g.eraseAdvance();
      break;
    case A::clearWord:
      g.clearWord();
      break;
    case A::undo:
      g.undo();
      break;
    case A::redo:
      g.redo();
      break;
    case A::pencilToggle:
      g.togglePencilMode();
      break;
    case A::pencilWord:
      g.toggleUnsureWord();
      break;
    case A::pencilSquare:
      g.toggleUnsure(g.cursor());
      break;
    default:
      // Screen commands and the actions that only the dispatcher or the rebus box know
      // never come here.
      break;
  }
}

KeyAnswer KeyDispatch::run(KeyAction action, const Keymap& keymap) {
  KeyAnswer answer;
  switch (action) {
    case KeyAction::rebusCommit:
    case KeyAction::rebusCancel:
    case KeyAction::pencilHold:
      // Not taken, so the key goes on to the rest of the window.
      return answer;
    case KeyAction::rebusAppend:
      // Changes only the dispatcher's state: the answer is taken but carries neither a Game
      // operation nor a screen command.
      appendNext_ = true;
      break;
    case KeyAction::pencilToggle:
      // With the pencil only held, its toggle key does nothing here.
      if (keymap.behavior.pencilMode == PencilMode::hold) return answer;
      answer.game = action;
      break;
    default:
      if (auto screen = screenCommandOf(action)) {
        answer.screen = screen;
      } else {
        answer.game = action;
      }
      break;
  }
  answer.taken = true;
  answer.action = action;
  return answer;
}

KeyAnswer KeyDispatch::key(const KeyPress& press, const Keymap& keymap) {
  const LogicalKey key = normalizeKey(press.key);
  if (keys::isModifier(key)) {
    if (press.phase == KeyPhase::down) {
      // A second modifier replaces the first. After Control down, Shift down and Shift up, Shift's
      // action runs, and Control's release then does nothing.
      loneModifier_ = key;
      return {};
    }
    if (press.phase == KeyPhase::up && loneModifier_ == key) {
      loneModifier_.reset();
      // The chord has no flags, as fromEvent() builds it for a modifier key.
      auto action = keymap.match(KeyChord{key});
      if (action && *action != KeyAction::pencilHold) return run(*action, keymap);
    }
    return {};
  }
  // Comes before the reset below, so letting go of an earlier key does not spoil a modifier: with
  // A down, Shift down, A up, Shift up, Shift still counts as pressed alone.
  if (press.phase == KeyPhase::up) return {};

  // The modifier is now part of a combination, so its release must not run its own action.
  loneModifier_.reset();
  KeyAnswer answer;
  answer.typing = press.phase == KeyPhase::down && typingKey(press);
  answer.closesCard = true;

  // Bindings come before typing, so a bound letter runs its action and is not entered.
  if (auto action = keymap.match(chordOf(press))) {
    // The append key is excepted so that its own auto-repeat cannot cancel the state it has just
    // set.
    if (*action != KeyAction::rebusAppend) appendNext_ = false;
    if (press.phase == KeyPhase::down || keyActionInfo(*action).repeats) {
      KeyAnswer ran = run(*action, keymap);
      // run() starts from a fresh answer, so what was found out about the key is copied over.
      ran.typing = answer.typing;
      ran.closesCard = answer.closesCard;
      return ran;
    }
    // The auto-repeat of an action that does not repeat is swallowed; otherwise a held binding
    // could be typed as a letter or reach the window.
    answer.taken = true;
    return answer;
  }
  // Shift is allowed, since it makes capitals. The phase is not tested, so a held letter is typed
  // again on each repeat.
  if (!press.ctrl && !press.alt && !press.meta && letterKey(press.character)) {
    auto holdKey = keymap.pencilHoldKey();
    TypedLetters typed;
    typed.text = press.character;
    if (holdKey && held(press, *holdKey)) typed.unsure = true;
    // Shift cannot mean both pencil and append. If it is the pencil hold key, Shift+A is pencilled
    // and not appended by the modifier option; with no hold key the comparison is true and Shift
    // appends.
    typed.append = appendNext_ ||
                   (keymap.behavior.rebusLetterModifier && press.shift && holdKey != keys::shift);
    answer.game = std::move(typed);
    answer.taken = true;
  }
  return answer;
}

std::string rebusBoxText(std::string_view typed) {
  std::u32string kept;
  for (char32_t c : text::codePoints(typed)) {
    auto u = static_cast<UChar32>(c);
    int8_t t = u_charType(u);
    bool mark = t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
    bool number = t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
    // Marks are kept, unlike in letterKey(), so an accent sent separately stays with its letter,
    // but each counts towards the limit. Once the limit is reached, the rest is dropped.
    if ((u_isalpha(u) || number || mark) && kept.size() < Game::maxSquareLetters) {
      kept.push_back(c);
    }
  }
  return text::toUpper(text::toUtf8(kept));
}

}  // namespace quillet
