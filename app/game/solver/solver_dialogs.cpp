// The dialogs the solving screen opens from its header, its keys and its menus, and what
// it applies of the changes made in them.

#include <gtkmm/box.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <exception>

#include "game/dialogs/own_grid_dialog.hpp"
#include "game/dialogs/puzzle_info.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/dialogs/settings_pages.hpp"
#include "game/keys/shortcuts_dialog.hpp"
#include "game/model/game.hpp"
#include "game/model/own_grid.hpp"
#include "game/solver/play_help.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "import/save_bytes_io.hpp"
#include "import/save_copy.hpp"
#include "kit/run_dialog.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/party/host_party.hpp"
#include "pdf_import/flow/pdf_import_flow.hpp"
#include "pdf_import/puz/puz_answers.hpp"
#include "pdf_import/screens/pdf_confirm_page.hpp"
#include "puzzle/puzzle_language.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"

namespace quillet {

// The help dialog stays open after this returns, so its callbacks hold the raw page pointer beside
// a lifetime token and test the token before they touch the page. A page that is in no window
// opens nothing.
void SolverPage::_showHelp() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  showPlayHelp(
      *window, _compact(), settings_->howToPlayInTopBar,
      [this, alive](bool on) {
        if (!alive) return;
        // The header reads this setting only while it is being built, so a relayout must follow
        // the change. The new value is in force before the save: a failed save shows its message
        // but takes nothing back.
        settings_->howToPlayInTopBar = on;
        _relayout();
        try {
          settings_->save();
        } catch (const std::exception& e) {
          _toast(e.what());
        }
      },
      [this, alive] {
        if (alive) _showShortcuts();
      },
      settings_->onScreenKeyboard(),
      [this, alive] {
        if (alive) _refocus();
      });
}

void SolverPage::_showShortcuts() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  showShortcuts(
      *window, settings_->keymap,
      [this, alive] {
        if (alive) _openKeyboardPage();
      },
      [this, alive] {
        if (alive) _refocus();
      });
}

// Does nothing once the screen is gone. Otherwise it starts the dialog and returns at once; a
// detached task waits for the end and gives the focus back.
void SolverPage::_showSettings(std::optional<SettingsGroup> group) {
  if (!shown()) return;
  auto alive = lifetime_.token();
  // Every saved change reaches the Game and the layout at once, while the dialog is open.
  auto changed = [this, alive] {
    if (!alive) return;
    _applyPrefs();
    gridView_->configure(*game_, gridInputs());
    _relayout();
    // A host's party hears of its assists and its player at once.
    if (HostSession* host = _hostSession()) {
      host->setAssists(_ownAssists(), settings_->assistRules);
      host->renameSelf(settings_->playerName, static_cast<int>(settings_->playerColor));
    }
  };
  // Worked out once, as the dialog opens: the assists must be on and the rules in force must
  // protect correct letters. A change made while the dialog is open doesn't alter it.
  const bool hostProtects = _assistsOn() && _rules().protectCorrect;
  // The lambda captures nothing on purpose: its closure is gone at the end of this statement,
  // while the coroutine runs on. What it needs after the wait comes in as parameters, which live
  // in the coroutine's own frame.
  [](SolverPage* self, Lifetime::Token alive, Task<void> dialog) -> Task<void> {
    co_await std::move(dialog);
    if (alive) self->_refocus();
  }(this, lifetime_.token(),
    showSolverSettings(*this, settings_, !_isClient(), std::move(changed), group, hostProtects,
                       _isClient() ? _session : nullptr))
                                                                        .detach();
}

// Gathers the options first, giving each action a callback only where this screen may use it, then
// shows the dialog from a detached task that tidies up when it closes.
void SolverPage::_showInfo() {
  if (!shown()) return;
  PuzzleInfoOptions options;
  options.dateLabel = dateLabel_;
  options.showHintCount = settings_->showHintCount;
  options.noAssists = _noAssists;
  // A guest gets no language callback.
  if (!_isClient()) {
    options.onLanguage = [this, alive = lifetime_.token()](const std::string& code) {
      if (alive) _setLanguage(code);
    };
  }
  if (_canAddAnswers()) {
    options.onAddAnswers = [this, alive = lifetime_.token()] {
      if (alive) _addAnswers();
    };
  }
  if (_canSaveCopy()) {
    options.onSaveCopy = [this, alive = lifetime_.token()](Gtk::Widget& from) {
      if (!alive) return;
      std::optional<std::string> language;
      // A puzzle for which no language was ever chosen has no entry here, and the copy is then
      // saved with none given.
      if (auto it = settings_->puzzleLanguages.find(game_->puz().key());
          it != settings_->puzzleLanguages.end()) {
        language = it->second;
      }
      saveCopy(from, entry_, language).detach();
    };
  }
  // The own-grid buttons close the info dialog that holds them before they act.
  OwnGridActions actions = _ownGrid->actions(
      [this, alive = lifetime_.token()](const std::string& text) {
        if (alive) _toast(text);
      },
      _session != nullptr);
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  if (Gtk::Widget* section = ownGridInfoSection(*holder, actions)) {
    holder->pack_start(*section, false, false);
    options.ownGridSection = holder;
  } else {
    // No container has taken the box, so nothing else would free it.
    delete holder;
  }
  options.filePath = entry_.puzPath;
  if (const std::string* page = SourcesState::live()->pages.find(game_->puz().key())) {
    options.pageUrl = *page;
  }
  // The count is never below one: no session, or one whose player list is still empty, gives 1,
  // and a list of three gives 3.
  options.players =
      _session && !_session->players().empty() ? static_cast<int>(_session->players().size()) : 1;
  // The party's TVs show the puzzle info while the dialog is open.
  std::shared_ptr<HostSession> host = std::dynamic_pointer_cast<HostSession>(_session);
  if (host) host->showInfoOnTv(true);
  [](SolverPage* self, Lifetime::Token alive, std::shared_ptr<Game> game, PuzzleInfoOptions options,
     std::shared_ptr<HostSession> host) -> Task<void> {
    Task<void> dialog = showPuzzleInfo(*self, std::move(game), std::move(options));
    co_await std::move(dialog);
    if (!alive) co_return;
    // The session may have been replaced while the dialog was open. Only the host that was told to
    // show the info, and is still the page's session, is told to stop.
    if (host && self->_session == host) host->showInfoOnTv(false);
    self->_refocus();
  }(this, lifetime_.token(), game_, std::move(options), std::move(host))
                                               .detach();
}

// Runs the intro to its end and then gives the focus back. Meanwhile introWindow_ points to its
// window, and it is cleared as soon as the wait is over.
Task<void> SolverPage::_intro() {
  auto alive = lifetime_.token();
  // The intro may outlive the screen; the Game it restarts stays until it is done.
  std::shared_ptr<Game> game = game_;
  std::string failure;
  // With a relayout pending the built width is about to be out of date, so -1 stands for no width.
  // A page built at 800 with nothing pending records 800.
  introOverWidth_ = relayoutPending() ? -1 : builtWidth_;
  try {
    // The call already runs the intro up to its first wait; awaiting the task only further down
    // leaves room to find the window in between.
    Task<void> intro = runPuzzleIntro(*this, dateLabel_, std::nullopt, game, settings_, _session);
    // The intro's window is on screen now, over this screen's window: it goes with the
    // screen.
    introWindow_ = nullptr;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    // The intro hands back no window, so it is found among the toplevels by its name, by being
    // transient for this screen's window and by being visible.
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (window && w->get_name() == "puzzle-intro-route" && w->get_transient_for() == window &&
          w->get_visible()) {
        introWindow_ = w;
      }
    }
    co_await std::move(intro);
  } catch (const std::exception& e) {
    // Only kept here: it is shown after the lifetime check, as the page may have gone during the
    // wait.
    failure = e.what();
  }
  if (!alive) co_return;
  introWindow_ = nullptr;
  if (!failure.empty()) {
    std::fprintf(stderr, "The puzzle intro: %s\n", failure.c_str());
    _toast(failure);
  }
  _refocus();
}

// A code that is no valid choice changes nothing. A failed save is reported, but the language
// still applies to the open game.
void SolverPage::_setLanguage(const std::string& code) {
  if (!puzzle_language::isPuzzleLanguageChoice(code)) return;
  settings_->puzzleLanguages[game_->puz().key()] = code;
  try {
    settings_->save();
  } catch (const std::exception& e) {
    _toast(e.what());
  }
  // "unknown" is stored as a choice, yet the game and the party get no language for it; any other
  // accepted code reaches them as it is.
  const std::optional<std::string> lang =
      code == "unknown" ? std::nullopt : std::optional<std::string>(code);
  game_->setLanguage(lang);
  _relayout();
  if (auto* host = dynamic_cast<HostParty*>(_session.get())) host->setPuzzleLanguage(lang);
}

bool SolverPage::_canSaveCopy() const {
  return canSaveCopy(entry_);
}

// Needs a puzzle marked as unchecked and no session at all, so neither a host nor a guest can add
// answers.
bool SolverPage::_canAddAnswers() const {
  return game_->puz().extras().unchecked && _session == nullptr;
}

void SolverPage::_addAnswers() {
  _addAnswersRun().detach();
}

// Picks PDFs, reads them behind a progress dialog and adds the first answers that fit. The page
// can go at each wait, so the token is tested after the waits before any member is used.
Task<void> SolverPage::_addAnswersRun() {
  auto alive = lifetime_.token();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window || !shown()) co_return;
  const AppLocalizations& m = L10n::current();
  auto chooser = std::make_unique<Gtk::FileChooserDialog>(*window, m.solverAddAnswersPdf(),
                                                          Gtk::FILE_CHOOSER_ACTION_OPEN);
  chooser->set_name("solver-answers-chooser");
  chooser->set_modal(true);
  chooser->set_select_multiple(true);
  chooser->add_button(m.commonCancel(), Gtk::RESPONSE_CANCEL);
  chooser->add_button(m.commonOk(), Gtk::RESPONSE_ACCEPT);
  chooser->set_default_response(Gtk::RESPONSE_ACCEPT);
  pdf_confirm_page::addPdfFilter(*chooser);
  // Cancelling gives an empty list, which ends the run below just as picking nothing does.
  auto picked = [](Gtk::FileChooserDialog& d, int response) {
    return response == Gtk::RESPONSE_ACCEPT ? d.get_filenames() : std::vector<std::string>();
  };
  Task<std::vector<std::string>> choosing = runDialog(std::move(chooser), picked);
  const std::vector<std::string> paths = co_await choosing;
  if (!alive) co_return;
  if (paths.empty() || !shown()) {
    _refocus();
    co_return;
  }

  // Looked up again, since the page may have changed or left its window while the chooser was
  // open.
  window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) co_return;
  auto dialog = std::make_unique<ProgressDialog>(*window, m.solverAnswersReading());
  dialog->set_name("solver-answers-reading");
  // Ownership moves into runDialog below; this pointer is what lets the run close the dialog
  // later.
  ProgressDialog* progress = dialog.get();
  // Only this run closes it.
  progress->signal_delete_event().connect([](GdkEventAny*) { return true; }, false);
  auto never = [](int) { return false; };
  // Detached, so that the dialog stays up while the files are read one after another.
  runDialog(std::move(dialog), never).detach();

  // The puzzle as it is now; the screen may go while the files are read.
  const PuzFile puzzle = game_->puz();
  const pdf_import_flow::PdfReader reader =
      answersReader_ ? answersReader_ : pdf_import_flow::safeReader();
  std::optional<std::vector<std::uint8_t>> bytes;
  for (const std::string& path : paths) {
    try {
      Task<PdfRead> reading = pdf_import_flow::readPickedPdf(path, reader);
      const PdfRead read = co_await reading;
      if (auto letters = pdf_puzzle::solutionForPuz(puzzle, read)) {
        bytes = pdf_puzzle::puzWithAnswers(puzzle, *letters);
      }
    } catch (const std::exception& e) {
      // An unreadable, refused or slow file gives no answers; the next one is tried.
      std::fprintf(stderr, "An answers PDF: %s\n", e.what());
    }
    // The first file that fits ends the search: if the first of three fails and the second fits,
    // the third is never opened.
    if (bytes) break;
  }
  // The progress dialog is closed on this path too, without touching the page.
  if (!alive) {
    progress->response(Gtk::RESPONSE_NONE);
    co_return;
  }
  progress->response(Gtk::RESPONSE_NONE);
  // Taken before the answers go in. With 180 white cells, 180 filled counts as full and 179
  // doesn't.
  const bool wasFull = game_->filledCount() == game_->whiteCount();
  // The game is asked only when some file gave answers; its refusal and no fitting file end with
  // the same message.
  if (!bytes || !game_->addAnswers(*bytes)) {
    _toast(m.solverAnswersDontFit());
    _refocus();
    co_return;
  }
  _relayout();
  // A grid that the answers find right has started the solved flow.
  if (game_->solved()) co_return;
  _toast(m.solverAnswersAdded());
  // A full grid that isn't solved now must hold wrong letters, so the player is asked whether to
  // mark them.
  if (wasFull) {
    window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (window) {
      ConfirmDialog::ask(*window,
                         {"checklist", m.solverMarkWrongTitle(), m.solverMarkWrongBody(),
                          m.solverMarkWrongConfirm(), std::nullopt},
                         [this, alive](bool yes) {
                           if (!alive) return;
                           // Checks the whole puzzle only on a yes and while the screen is on
                           // show. Either answer gives the focus back, which is why the run leaves
                           // that to this callback.
                           if (yes && shown()) game_->check(Scope::puzzle);
                           _refocus();
                         });
      co_return;
    }
  }
  _refocus();
}

}  // namespace quillet
