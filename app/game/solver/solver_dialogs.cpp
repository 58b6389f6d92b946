// The dialogs the solving screen opens from its header, its keys and its menus, and what
// it applies of the changes made in them.

#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <cstdio>
#include <exception>

#include "cast/caster/caster.hpp"
#include "cast/dialog/cast_dialog.hpp"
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
#include "puzzle/puzzle_language.hpp"
#include "settings/settings.hpp"

namespace quillet {

namespace {

// Shows the cast dialog and gives the focus back to the screen once it has closed.
Task<void> runCastDialog(Gtk::Window& window, CastDialog::Inputs inputs,
                         std::function<void()> closed) {
  Task<void> shown = CastDialog::run(window, std::move(inputs));
  co_await shown;
  closed();
}

}  // namespace

std::shared_ptr<TvPartyHost> SolverPage::_tvHost() const {
  if (_isClient()) return nullptr;
  return std::dynamic_pointer_cast<TvPartyHost>(_session);
}

void SolverPage::_showCast() {
  if (!shown()) return;
  std::shared_ptr<TvPartyHost> host = _tvHost();
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!host || !window) return;
  CastDialog::Inputs in = castInputsThrough(host, *settings_, false);
  auto alive = lifetime_.token();
  auto save = [this, alive] {
    if (!alive) return;
    try {
      settings_->save();
    } catch (const std::exception& e) {
      _toast(e.what());
    }
  };
  in.onView = [this, alive, save](const std::string& view) {
    if (!alive) return;
    settings_->castView = view;
    settings_->castViewChosen = true;
    save();
  };
  in.onAnswers = [this, alive, save](bool on) {
    if (!alive) return;
    settings_->tvAnswers = on;
    save();
  };
  runCastDialog(*window, std::move(in), [this, alive] {
    if (alive) _refocus();
  }).detach();
}

void SolverPage::_casterChanged() {
  if (shown() && header_) header_->castChanged();
}

void SolverPage::_showHelp() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = lifetime_.token();
  showPlayHelp(
      *window, _compact(), settings_->howToPlayInTopBar,
      [this, alive](bool on) {
        if (!alive) return;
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

void SolverPage::_showSettings(std::optional<SettingsGroup> group) {
  if (!shown()) return;
  auto alive = lifetime_.token();
  // Every saved change reaches the Game and the layout at once, while the dialog is open.
  auto changed = [this, alive] {
    if (!alive) return;
    _applyPrefs();
    gridView_->configure(*game_, gridInputs());
    _relayout();
  };
  const bool hostProtects = _assistsOn() && _rules().protectCorrect;
  [](SolverPage* self, Lifetime::Token alive, Task<void> dialog) -> Task<void> {
    co_await std::move(dialog);
    if (alive) self->_refocus();
  }(this, lifetime_.token(),
    showSolverSettings(*this, settings_, !_isClient(), std::move(changed), group, hostProtects))
                                                                        .detach();
}

void SolverPage::_showInfo() {
  if (!shown()) return;
  PuzzleInfoOptions options;
  options.dateLabel = dateLabel_;
  options.showHintCount = settings_->showHintCount;
  options.noAssists = _noAssists;
  if (!_isClient()) {
    options.onLanguage = [this, alive = lifetime_.token()](const std::string& code) {
      if (alive) _setLanguage(code);
    };
  }
  if (_canSaveCopy()) {
    options.onSaveCopy = [this, alive = lifetime_.token()](Gtk::Widget& from) {
      if (!alive) return;
      std::optional<std::string> language;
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
    delete holder;
  }
  options.filePath = entry_.puzPath;
  options.players =
      _session && !_session->players().empty() ? static_cast<int>(_session->players().size()) : 1;
  [](SolverPage* self, Lifetime::Token alive, std::shared_ptr<Game> game,
     PuzzleInfoOptions options) -> Task<void> {
    Task<void> dialog = showPuzzleInfo(*self, std::move(game), std::move(options));
    co_await std::move(dialog);
    if (alive) self->_refocus();
  }(this, lifetime_.token(), game_, std::move(options))
                                       .detach();
}

Task<void> SolverPage::_intro() {
  auto alive = lifetime_.token();
  // The intro may outlive the screen; the Game it restarts stays until it is done.
  std::shared_ptr<Game> game = game_;
  std::string failure;
  introOverWidth_ = relayoutPending() ? -1 : builtWidth_;
  try {
    Task<void> intro = runPuzzleIntro(*this, dateLabel_, std::nullopt, game, settings_);
    // The intro's window is on screen now, over this screen's window: it goes with the
    // screen.
    introWindow_ = nullptr;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (window && w->get_name() == "puzzle-intro-route" && w->get_transient_for() == window &&
          w->get_visible()) {
        introWindow_ = w;
      }
    }
    co_await std::move(intro);
  } catch (const std::exception& e) {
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

void SolverPage::_setLanguage(const std::string& code) {
  if (!puzzle_language::isPuzzleLanguageChoice(code)) return;
  settings_->puzzleLanguages[game_->puz().key()] = code;
  try {
    settings_->save();
  } catch (const std::exception& e) {
    _toast(e.what());
  }
  game_->setLanguage(code == "unknown" ? std::nullopt : std::optional<std::string>(code));
  _relayout();
}

bool SolverPage::_canSaveCopy() const {
  return canSaveCopy(entry_);
}

// Adding answers reads the answers PDF, and this build has no PDF reader: the action is
// not offered.
bool SolverPage::_canAddAnswers() const {
  return false;
}
void SolverPage::_addAnswers() {}

}  // namespace quillet
