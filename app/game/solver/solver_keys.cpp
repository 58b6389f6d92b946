// The solving screen's keys: chords the keymap binds run their action, a letter or digit
// that nothing binds is typed, and a modifier pressed and released alone acts like any
// other key. Also the small dialogs some actions open.

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <unicode/uchar.h>

#include "game/keys/key_event.hpp"
#include "game/keys/key_hints.hpp"
#include "game/keys/shortcuts_dialog.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/full_screen_io.hpp"

namespace quillet {

namespace {

// One letter or one digit of any script.
bool letterKey(std::string_view character) {
  if (character.empty()) return false;
  auto cps = text::codePoints(character);
  if (cps.size() != 1) return false;
  auto c = static_cast<UChar32>(cps[0]);
  int8_t t = u_charType(c);
  return u_isalpha(c) || t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// A typing key from a hardware keyboard: a visible character, or an arrow, Backspace,
// Delete, Tab, Enter or Space.
bool typingKey(const KeyPress& p) {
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
  if (key == keys::shift) return p.shift;
  if (key == keys::control) return p.ctrl;
  if (key == keys::alt) return p.alt;
  if (key == keys::meta) return p.meta;
  return false;
}

// Letters, digits and combining marks, upper-cased, at most ten characters.
std::string rebusText(std::string_view typed) {
  std::u32string kept;
  for (char32_t c : text::codePoints(typed)) {
    auto u = static_cast<UChar32>(c);
    int8_t t = u_charType(u);
    bool mark = t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK;
    bool number = t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
    if ((u_isalpha(u) || number || mark) && kept.size() < 10) kept.push_back(c);
  }
  return text::toUpper(text::toUtf8(kept));
}

}  // namespace

bool SolverPage::_onKey(const HardwareKeyboard::KeyEvent& event) {
  using Phase = HardwareKeyboard::Phase;
  if (closed_ || !get_mapped()) return false;
  // Another page, a dialog or a menu above the screen gets its keys untouched. An open
  // menu holds the window's grab while the window still sees the keys first.
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* self = GTK_WIDGET(gobj());
  const bool menuAbove = grab && grab != self && !gtk_widget_is_ancestor(grab, self);
  auto* navigator = Navigator::of(*this);
  auto route = navigator ? navigator->routeOf(*this) : nullptr;
  if (menuAbove || (navigator && (!route || !route->isCurrent()))) {
    _loneModifier.reset();
    return false;
  }
  KeyPress press = keyPressOf(event);
  LogicalKey key = normalizeKey(press.key);
  const Keymap& keymap = settings_->keymap;

  if (keys::isModifier(key)) {
    if (event.phase == Phase::down) {
      _loneModifier = key;
      return false;
    }
    if (event.phase == Phase::up && _loneModifier == key) {
      _loneModifier.reset();
      auto action = keymap.match(KeyChord{key});
      if (action && *action != KeyAction::pencilHold) return _run(*action);
    }
    return false;
  }
  if (event.phase == Phase::up) return false;

  _loneModifier.reset();
  // Hardware typing puts the on-screen keyboard away.
  if (event.phase == Phase::down && typingKey(press)) {
    _lastHardKey = clock_();
    if (!_keyboardDismissed && settings_->onScreenKeyboardChoice.value_or(false)) {
      _keyboardDismissed = true;
      _relayout();
    }
  }
  _closeCard();

  KeyChord chord = chordOf(press);
  if (auto action = keymap.match(chord)) {
    if (*action != KeyAction::rebusAppend) _appendNext = false;
    if (event.phase == Phase::down || keyActionInfo(*action).repeats) return _run(*action);
    return true;
  }
  if (!press.ctrl && !press.alt && !press.meta && letterKey(press.character)) {
    auto holdKey = keymap.pencilHoldKey();
    std::optional<bool> unsure;
    if (holdKey && held(press, *holdKey)) unsure = true;
    bool append = _appendNext ||
                  (keymap.behavior.rebusLetterModifier && press.shift && holdKey != keys::shift);
    game_->type(press.character, append, unsure);
    return true;
  }
  return false;
}

bool SolverPage::_run(KeyAction action) {
  using A = KeyAction;
  Game& g = *game_;
  switch (action) {
    case A::moveLeft:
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
      _moveAs(ClueMove::next, [&g] { g.nextWord(); });
      break;
    case A::cluePrev:
      _moveAs(ClueMove::previous, [&g] { g.nextWord(true); });
      break;
    case A::clueNextSameDir:
      _moveAs(ClueMove::next, [&g] { g.nextWordSameDirection(); });
      break;
    case A::cluePrevSameDir:
      _moveAs(ClueMove::previous, [&g] { g.nextWordSameDirection(true); });
      break;
    case A::gotoClue:
      _gotoClue();
      break;
    case A::randomClue:
      _randomClue();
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
    case A::clearGrid:
      _clearGrid();
      break;
    case A::undo:
      g.undo();
      break;
    case A::redo:
      g.redo();
      break;
    case A::rebusBegin:
    case A::rebusToggle:
      _rebus();
      break;
    case A::rebusCommit:
    case A::rebusCancel:
    case A::pencilHold:
      return false;
    case A::rebusAppend:
      _appendNext = true;
      break;
    case A::pencilToggle:
      if (settings_->keymap.behavior.pencilMode == PencilMode::hold) return false;
      g.togglePencilMode();
      break;
    case A::pencilWord:
      g.toggleUnsureWord();
      break;
    case A::pencilSquare:
      g.toggleUnsure(g.cursor());
      break;
    case A::checkSquare:
      _assistAction(AssistAction::checkSquare);
      break;
    case A::checkWord:
      _assistAction(AssistAction::checkWord);
      break;
    case A::checkPuzzle:
      _assistAction(AssistAction::checkPuzzle);
      break;
    case A::revealSquare:
      _assistAction(AssistAction::revealSquare);
      break;
    case A::revealWord:
      _assistAction(AssistAction::revealWord);
      break;
    case A::revealPuzzle:
      _assistAction(AssistAction::revealPuzzle);
      break;
    case A::revealErrors:
      _assistAction(AssistAction::revealErrors);
      break;
    case A::autocheck:
      _toggleAutocheck();
      break;
    case A::zoomIn:
      gridView_->zoom(1.35);
      break;
    case A::zoomOut:
      gridView_->zoom(1 / 1.35);
      break;
    case A::zoomReset:
      gridView_->fit();
      break;
    case A::toggleClues:
      _toggleClueList();
      break;
    case A::toggleTimer:
      settings_->showTimer = !settings_->showTimer;
      _relayout();
      try {
        settings_->save();
      } catch (const std::exception& e) {
        _toast(e.what());
      }
      break;
    case A::fullScreen:
      settings_->chooseFullScreen(!settings_->fullScreen);
      try {
        settings_->save();
      } catch (const std::exception& e) {
        _toast(e.what());
      }
      setFullScreen(settings_->fullScreen);
      break;
    case A::showHelp:
      _showShortcuts();
      break;
  }
  return true;
}

void SolverPage::_rebus() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  const auto& m = L10n::current();
  auto owned = std::make_unique<KitDialog>(
      *window, KitDialog::Options{std::string(icons::textFields), m.solverRebusTitle(), 460});
  KitDialog* dialog = owned.get();
  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_name("rebus-field");
  field->set_placeholder_text(m.solverRebusHint());
  field->set_input_hints(Gtk::INPUT_HINT_UPPERCASE_CHARS);
  field->set_size_request(460, -1);
  field->set_text(game_->fill()[static_cast<std::size_t>(game_->cursor())]);
  // Only letters, digits and marks go in, in capitals, at most ten.
  field->signal_changed().connect([field] {
    std::string typed = field->get_text();
    std::string kept = rebusText(typed);
    if (kept != typed) {
      field->set_text(kept);
      field->set_position(-1);
    }
  });
  struct Outcome {
    std::optional<std::string> text;
    std::optional<KeyAction> then;
  };
  auto outcome = std::make_shared<Outcome>();
  auto* keys = Gtk::make_managed<RebusKeys>(
      settings_->keymap,
      [dialog, field, outcome](std::optional<KeyAction> then) {
        outcome->text = field->get_text();
        outcome->then = then;
        dialog->response(Gtk::RESPONSE_OK);
      },
      [dialog] { dialog->response(Gtk::RESPONSE_CANCEL); }, *field);
  field->signal_activate().connect([dialog, field, outcome] {
    outcome->text = field->get_text();
    dialog->response(Gtk::RESPONSE_OK);
  });
  dialog->content().pack_start(*keys, false, false);
  dialog->addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  // Enter's own response leaves the dialog open; Enter answers OK with the text.
  constexpr int enterResponse = 1;
  auto& enter = dialog->addAction(m.solverRebusEnter(), enterResponse, true);
  enter.signal_clicked().connect([dialog, field, outcome] {
    outcome->text = field->get_text();
    dialog->response(Gtk::RESPONSE_OK);
  });
  keys->show_all();
  auto alive = lifetime_.token();
  auto accept = [](int response) { return response != enterResponse; };
  detach(runDialog(std::move(owned), accept), [this, alive, outcome](int response) {
    if (!alive) return;
    if (response == Gtk::RESPONSE_OK && outcome->text && !outcome->text->empty()) {
      game_->type(*outcome->text);
    }
    if (response == Gtk::RESPONSE_OK && outcome->then) _run(*outcome->then);
    _refocus();
  });
  field->grab_focus();
}

void SolverPage::_toggleAutocheck() {
  const auto& m = L10n::current();
  if (_isClient()) {
    _toast(key_notices::autocheckHostSets());
    return;
  }
  if (_noAssists) {
    _toast(m.puzzleInfoNoAssists());
    return;
  }
  if (!settings_->assistsEnabled) {
    _toast(key_notices::autocheckNeedsAssists(),
           ToastAction{m.commonSettings(), [this] { _showSettings(SettingsGroup::assist); }});
    return;
  }
  auto& checking = settings_->assistRules.checking;
  checking = checking == CheckMode::grid ? CheckMode::off : CheckMode::grid;
  try {
    settings_->save();
  } catch (const std::exception& e) {
    _toast(e.what());
  }
  _applyPrefs();
  _toast(checking == CheckMode::grid ? key_notices::autocheckOn() : key_notices::autocheckOff());
}

void SolverPage::_clearGrid() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  ConfirmDialog::ask(*window,
                     {std::string(icons::backspace), key_notices::clearGridTitle(),
                      _session ? key_notices::clearGridBodyShared() : key_notices::clearGridBody(),
                      key_notices::clearGridConfirm(), std::nullopt},
                     [this, alive](bool yes) {
                       if (!alive) return;
                       if (yes) game_->clearGrid();
                       _refocus();
                     });
}

void SolverPage::_randomClue() {
  if (!game_->randomClue()) _toast(L10n::current().solverEveryClueFilled());
  _refocus();
}

void SolverPage::_gotoClue() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  auto found = std::make_shared<const Word*>(nullptr);
  askClueNumber(
      *window,
      [this, alive, found](std::string_view typed, std::string_view across, std::string_view down) {
        if (!alive) return false;
        *found = game_->clueNumbered(typed, across, down);
        return *found != nullptr;
      },
      [this, alive, found](bool ok) {
        if (!alive) return;
        if (ok && *found) game_->selectWord(*found);
        _refocus();
      });
}

}  // namespace quillet
