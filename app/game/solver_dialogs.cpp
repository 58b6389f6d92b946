// The dialogs the solving screen opens from its header, its keys and its menus.

#include <gtkmm/window.h>

#include "game/play_help.hpp"
#include "game/shortcuts_dialog.hpp"
#include "game/solver_page.hpp"
#include "settings.hpp"

namespace quillet {

void SolverPage::_showHelp() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = alive_;
  showPlayHelp(
      *window, _compact(), settings_->howToPlayInTopBar,
      [this, alive](bool on) {
        if (!*alive) return;
        settings_->howToPlayInTopBar = on;
        _relayout();
        try {
          settings_->save();
        } catch (const std::exception& e) {
          _toast(e.what());
        }
      },
      [this, alive] {
        if (*alive) _showShortcuts();
      },
      settings_->onScreenKeyboard(),
      [this, alive] {
        if (*alive) _refocus();
      });
}

void SolverPage::_showShortcuts() {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  auto alive = alive_;
  showShortcuts(
      *window, settings_->keymap,
      [this, alive] {
        if (*alive) _openKeyboardPage();
      },
      [this, alive] {
        if (*alive) _refocus();
      });
}

// The puzzle info and the settings dialog open from here once they are part of the
// program; until then their buttons do nothing.
void SolverPage::_showInfo() {}
void SolverPage::_showSettings() {}

// Adding answers reads a PDF, which this build cannot.
bool SolverPage::_canAddAnswers() const {
  return false;
}
void SolverPage::_addAnswers() {}

}  // namespace quillet
