// The solving screen's keys: each key event goes to the key dispatcher, and the screen
// carries out its answer (a Game operation or a screen command). Also the small dialogs
// some actions open.

#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "game/keys/key_event.hpp"
#include "game/keys/key_hints.hpp"
#include "game/keys/shortcuts_dialog.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/host/host_session.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/full_screen_io.hpp"

namespace quillet {

namespace {

// The move of the clue bar's text that a clue step makes.
std::optional<ClueMove> clueStepOf(const GameOp& op) {
  // Any other kind of operation gives no step, so the caller applies it without _moveAs.
  const auto* action = std::get_if<KeyAction>(&op);
  if (!action) return std::nullopt;
  switch (*action) {
    case KeyAction::clueNext:
    case KeyAction::clueNextSameDir:
      return ClueMove::next;
    case KeyAction::cluePrev:
    case KeyAction::cluePrevSameDir:
      return ClueMove::previous;
    default:
      return std::nullopt;
  }
}

}  // namespace

// The result says whether the key was taken. A closed or unmapped page answers false before it
// touches the dispatcher; otherwise the answer's own taken flag comes back through carryOut.
bool SolverPage::_onKey(const HardwareKeyboard::KeyEvent& event) {
  if (closed_ || !get_mapped()) return false;
  // Another page, a dialog or a menu above the screen gets its keys untouched. An open
  // menu holds the window's grab while the window still sees the keys first.
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* self = GTK_WIDGET(gobj());
  // A grab held by the page or by a widget inside it does not count as a menu above; with no grab
  // at all, this is false too.
  const bool menuAbove = grab && grab != self && !gtk_widget_is_ancestor(grab, self);
  auto* navigator = Navigator::of(*this);
  auto route = navigator ? navigator->routeOf(*this) : nullptr;
  // Without a navigator the page counts as being in front. With one, a page that has no route is
  // treated like a covered page.
  if (menuAbove || (navigator && (!route || !route->isCurrent()))) {
    keyDispatch_.interrupt();
    return false;
  }
  const KeyAnswer answer = keyDispatch_.key(keyPressOf(event), settings_->keymap);
  // Hardware typing puts the on-screen keyboard away.
  if (answer.typing) {
    // _gridTouched compares this time with the clock, so a touch soon after typing does not bring
    // the on-screen keyboard back. It is noted even when that keyboard is off or already away.
    _lastHardKey = clock_();
    // The flag makes the layout be rebuilt at the first typed key and not again at each later one.
    // A keyboard choice not yet made counts as off.
    if (!_keyboardDismissed && settings_->onScreenKeyboardChoice.value_or(false)) {
      _keyboardDismissed = true;
      _relayout();
    }
  }
  if (answer.closesCard) _closeCard();
  return carryOut(answer);
}

// Carries out the game part first and the screen part second; an answer may hold either, both or
// neither. _rebus also comes through here, so an action started from its box behaves like a key
// press.
bool SolverPage::carryOut(const KeyAnswer& answer) {
  if (answer.game) {
    const GameOp& op = *answer.game;
    if (auto step = clueStepOf(op)) {
      // The step is handed over as a function, so _moveAs knows the direction before the game
      // changes. The function borrows op by reference, so it must run before carryOut returns.
      _moveAs(*step, [&] { apply(op, *game_); });
    } else {
      apply(op, *game_);
    }
  }
  if (answer.screen) runCommand(*answer.screen);
  return answer.taken;
}

void SolverPage::runCommand(ScreenCommand command) {
  using C = ScreenCommand;
  switch (command) {
    case C::rebus:
      _rebus();
      break;
    case C::gotoClue:
      _gotoClue();
      break;
    case C::randomClue:
      _randomClue();
      break;
    case C::clearGrid:
      _clearGrid();
      break;
    case C::checkSquare:
      _assistAction(AssistAction::checkSquare);
      break;
    case C::checkWord:
      _assistAction(AssistAction::checkWord);
      break;
    case C::checkPuzzle:
      _assistAction(AssistAction::checkPuzzle);
      break;
    case C::revealSquare:
      _assistAction(AssistAction::revealSquare);
      break;
    case C::revealWord:
      _assistAction(AssistAction::revealWord);
      break;
    case C::revealPuzzle:
      _assistAction(AssistAction::revealPuzzle);
      break;
    case C::revealErrors:
      _assistAction(AssistAction::revealErrors);
      break;
    case C::autocheck:
      _toggleAutocheck();
      break;
    case C::zoomIn:
      gridView_->zoom(1.35);
      break;
    case C::zoomOut:
      // The reciprocal of the zoom-in factor: 1.35 times 1 / 1.35 is 1, so one step out undoes one
      // step in.
      gridView_->zoom(1 / 1.35);
      break;
    case C::zoomReset:
      gridView_->fit();
      break;
    case C::toggleClues:
      _toggleClueList();
      break;
    case C::toggleTimer:
      // The setting changes in memory and the layout is asked for before saving, so a failed save
      // shows a message but the timer still switches for now.
      settings_->showTimer = !settings_->showTimer;
      _relayout();
      try {
        settings_->save();
      } catch (const std::exception& e) {
        _toast(e.what());
      }
      break;
    case C::fullScreen:
      settings_->chooseFullScreen(!settings_->fullScreen);
      try {
        settings_->save();
      } catch (const std::exception& e) {
        _toast(e.what());
      }
      setFullScreen(settings_->fullScreen);
      break;
    case C::showHelp:
      _showShortcuts();
      break;
  }
}

// Asks for the text of the cursor's square in a dialog. The handlers put the answer in a shared
// Outcome and then send a response; the game changes after that, in the callback at the end.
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
  // As wide as the dialog's body lets it be; its text in the clue bar's size.
  field->set_size_request(std::min(460, dialog->contentWidth()), -1);
  field->get_style_context()->add_class("solver-rebus-field");
  // Set before the change handler is connected, so the square's present text is not filtered on
  // the way in.
  field->set_text(game_->fill()[static_cast<std::size_t>(game_->cursor())]);
  // Only letters, digits and marks go in, in capitals, at most what a square holds.
  field->signal_changed().connect([field] {
    std::string typed = field->get_text();
    std::string kept = rebusBoxText(typed);
    // Setting the text fires the same signal again. Writing just when something differs ends that:
    // "ab" becomes "AB", and the second pass finds "AB" unchanged.
    if (kept != typed) {
      field->set_text(kept);
      field->set_position(-1);
    }
  });
  // The text stays unset unless one of the OK paths fills it; then holds an action to run once the
  // text is in the square.
  struct Outcome {
    std::optional<std::string> text;
    std::optional<KeyAction> then;
  };
  // Shared, because the final callback reads it without needing the entry or the dialog to exist
  // still.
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
  // Refuses response 1 and lets the rest through, such as OK (-5) and Cancel (-6). The clicked
  // handler sends the OK that really ends the dialog.
  auto accept = [](int response) { return response != enterResponse; };
  detach(runDialog(std::move(owned), accept), [this, alive, outcome](int response) {
    if (!alive) return;
    // Empty text types nothing, so confirming an empty box does not by itself clear the square.
    if (response == Gtk::RESPONSE_OK && outcome->text && !outcome->text->empty()) {
      game_->type(*outcome->text);
    }
    // Runs after the typing, since the action may move the cursor and the text belongs to the
    // square where the box was opened.
    if (response == Gtk::RESPONSE_OK && outcome->then) {
      carryOut(keyDispatch_.run(*outcome->then, settings_->keymap));
    }
    _refocus();
  });
  field->grab_focus();
}

// The refusals go from what the player cannot change here, a host's rules or a puzzle without
// assists, to the assists setting, whose message offers a way to the settings.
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
  // Any mode other than grid becomes grid, so a different checking mode is replaced and does not
  // return when autocheck is switched off again.
  checking = checking == CheckMode::grid ? CheckMode::off : CheckMode::grid;
  try {
    settings_->save();
  } catch (const std::exception& e) {
    _toast(e.what());
  }
  _applyPrefs();
  // The host session gets the rules after the change, so it is handed the new mode, even if saving
  // failed.
  if (HostSession* host = _hostSession()) host->setAssists(_ownAssists(), settings_->assistRules);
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
                       // The page may have gone while the question was open; the token is tested
                       // before any member is used.
                       if (!alive) return;
                       if (yes) game_->clearGrid();
                       _refocus();
                     });
}

void SolverPage::_randomClue() {
  // A false result means no clue was left to pick, and the player is told so.
  if (!game_->randomClue()) _toast(L10n::current().solverEveryClueFilled());
  _refocus();
}

void SolverPage::_gotoClue() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  // Shared by the two callbacks below: the first stores the word it looked up, the second selects
  // it. Each new lookup overwrites the last, so a failed one leaves null.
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
