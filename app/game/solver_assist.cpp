// The solving screen's message bar, its check and reveal menus and what happens when the
// grid is full. The menus run the Game's checks and reveals directly under the rules in
// force; the end-of-puzzle flow (finish dialog, rating, confetti) builds on `_solved`.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separatormenuitem.h>

#include "game/game.hpp"
#include "game/own_grid.hpp"
#include "game/solver_page.hpp"
#include "l10n/l10n.hpp"
#include "platform/text.hpp"
#include "ui_kit.hpp"

namespace quillet {

namespace {

// Checks stand before reveals; the single assist menu relies on this to place one separator
// between the two groups.
constexpr AssistAction kMenuOrder[] = {AssistAction::checkSquare, AssistAction::checkWord,
                                       AssistAction::checkPuzzle, AssistAction::revealSquare,
                                       AssistAction::revealWord,  AssistAction::revealErrors,
                                       AssistAction::revealPuzzle};

// Rests on the order of the enum's values: each reveal must be declared from revealSquare on, each
// check before it.
bool isReveal(AssistAction a) {
  return a >= AssistAction::revealSquare;
}

// How long a message bar without an action stays.
constexpr unsigned kToastMs = 4000;

}  // namespace

// Builds the message bar once, closed, at the bottom centre of the overlay. _toast later only
// swaps its text and buttons, so overlay_ must exist before this runs.
void SolverPage::buildToast() {
  toast_ = Gtk::make_managed<Gtk::Revealer>();
  toast_->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_UP);
  toast_->set_halign(Gtk::ALIGN_CENTER);
  toast_->set_valign(Gtk::ALIGN_END);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  bar->get_style_context()->add_class("solver-toast");
  bar->set_name("solver-toast");
  toastLabel_ = Gtk::make_managed<Gtk::Label>();
  toastLabel_->set_line_wrap(true);
  toastLabel_->set_max_width_chars(60);
  toastLabel_->set_xalign(0);
  toastActions_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->pack_start(*toastLabel_, true, true);
  bar->pack_start(*toastActions_, false, false);
  toast_->add(*bar);
  overlay_->add_overlay(*toast_);
  overlay_->set_overlay_pass_through(*toast_, false);
  // show_all makes the contents visible within the revealer; whether the bar is seen then depends
  // on the reveal flag alone.
  toast_->show_all();
  toast_->set_reveal_child(false);
}

// The reveal flag is the target, not the state of the animation, so the text counts as gone as
// soon as the bar starts to slide away.
std::string SolverPage::toastText() const {
  return toast_ && toast_->get_reveal_child() ? std::string(toastLabel_->get_text()) : "";
}

// Shows `text` in place of whatever the bar held; messages are not queued. One with an action
// stays until a button is pressed, one without leaves by itself after kToastMs.
void SolverPage::_toast(const std::string& text, std::optional<ToastAction> action) {
  if (closed_ || !toast_) return;
  // The old message's timer would otherwise close the new one early: with messages at 0 and 3
  // seconds, the second would vanish at 4 seconds instead of 7.
  toastTimer_.disconnect();
  for (auto* child : toastActions_->get_children()) toastActions_->remove(*child);
  toastLabel_->set_text(text);
  auto hide = [this] {
    toastTimer_.disconnect();
    toast_->set_reveal_child(false);
  };
  if (action) {
    auto* b = Gtk::make_managed<Gtk::Button>(action->label);
    b->set_relief(Gtk::RELIEF_NONE);
    b->signal_clicked().connect([hide, run = action->run] {
      // The bar closes before the action runs, so that a message the action itself puts up is not
      // hidden again.
      hide();
      if (run) run();
    });
    toastActions_->pack_start(*b, false, false);
  }
  // Every bar can be dismissed.
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_relief(Gtk::RELIEF_NONE);
  close->set_image(*glyph(icons::close, 18, Gdk::RGBA("#F4EFF4")));
  close->set_tooltip_text(L10n::current().commonClose());
  close->signal_clicked().connect(hide);
  toastActions_->pack_start(*close, false, false);
  toastActions_->show_all();
  toast_->set_reveal_child(true);
  if (!action) {
    toastTimer_ = Glib::signal_timeout().connect(
        [hide] {
          hide();
          return false;
        },
        kToastMs);
  }
}

// The one gate for assists: the screen must have them on and the rules in force must allow this
// one. The menus use it to pick their entries and _assistAction to decide whether to act.
bool SolverPage::_allows(AssistAction action) const {
  return _assistsOn() && _rules().allows(action);
}

void SolverPage::_assistAction(AssistAction action) {
  // Asked again here because an entry may have been put in its menu before the rules changed.
  if (!_allows(action)) return;
  Game& g = *game_;
  switch (action) {
    case AssistAction::checkSquare:
      g.check(Scope::square);
      break;
    case AssistAction::checkWord:
      g.check(Scope::word);
      break;
    case AssistAction::checkPuzzle:
      g.check(Scope::puzzle);
      break;
    case AssistAction::revealSquare:
      g.reveal(Scope::square);
      break;
    case AssistAction::revealWord:
      g.reveal(Scope::word);
      break;
    case AssistAction::revealPuzzle:
      g.reveal(Scope::puzzle);
      break;
    case AssistAction::revealErrors:
      g.revealErrors();
      break;
  }
  _refocus();
}

// Builds the button for either the checks or the reveals. The menu starts empty and is refilled at
// every opening, so it follows the rules without the header being rebuilt.
Gtk::Widget* SolverPage::_assistMenu(bool reveal) {
  const auto& m = L10n::current();
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->get_style_context()->add_class("solver-header-button");
  button->set_relief(Gtk::RELIEF_NONE);
  // The button never takes the keyboard focus, so a click on it does not pull the focus away from
  // where the player is typing.
  button->set_can_focus(false);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_image(
      *glyph(reveal ? "visibility-fill" : "fact_check-fill", 24, Gdk::RGBA("#FFFFFF")));
  button->set_tooltip_text(reveal ? m.solverRevealMenuTooltip() : m.solverCheckMenuTooltip());
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  // The entries are those allowed when the menu opens.
  auto alive = alive_;
  button->signal_toggled().connect([this, alive, button, menu, reveal] {
    // The signal also comes when the menu closes; only the opening refills it. The shared flag is
    // tested first, before any use of the page.
    if (!*alive || !button->get_active()) return;
    for (auto* child : menu->get_children()) menu->remove(*child);
    for (AssistAction a : kMenuOrder) {
      if (isReveal(a) != reveal || !_allows(a)) continue;
      auto* item = Gtk::make_managed<Gtk::MenuItem>(assistActionLabel(a, L10n::current()));
      item->set_size_request(-1, 48);
      item->signal_activate().connect([this, a] { _assistAction(a); });
      menu->append(*item);
    }
    menu->show_all();
  });
  // Comes at every closing of the menu, also when the player leaves it without choosing an entry.
  menu->signal_deactivate().connect([this] { _refocus(); });
  button->set_popup(*menu);
  return button;
}

// Builds checks and reveals into one menu under a heading. Unlike _assistMenu it picks its entries
// here, once, so a change of the rules shows only in a newly built menu; _assistAction still
// refuses what is no longer allowed.
Gtk::Widget* SolverPage::_assistOneMenu() {
  const auto& m = L10n::current();
  auto* button = Gtk::make_managed<Gtk::MenuButton>();
  button->set_name("assist-menu");
  button->get_style_context()->add_class("solver-header-button");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_can_focus(false);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->set_image(*glyph("support", 24, Gdk::RGBA("#FFFFFF"), true));
  button->set_tooltip_text(m.solverAssistMenuTooltip());
  auto* menu = Gtk::make_managed<Gtk::Menu>();
  auto* heading = Gtk::make_managed<Gtk::MenuItem>();
  auto* title = Gtk::make_managed<Gtk::Label>(text::toUpper(m.settingsGroupAssist()));
  SectionHeading::style(*title);
  title->set_xalign(0);
  heading->add(*title);
  // The heading is a menu item only because a menu holds nothing else; insensitive, it cannot be
  // chosen.
  heading->set_sensitive(false);
  menu->append(*heading);
  bool checks = false;
  for (AssistAction a : kMenuOrder) {
    if (!_allows(a)) continue;
    // The separator comes before the first reveal, and only if a check stands above it. With
    // checkWord, revealWord and revealPuzzle allowed, it falls after checkWord, and clearing the
    // flag prevents another before revealPuzzle. With reveals alone there is none.
    if (isReveal(a) && checks) {
      menu->append(*Gtk::make_managed<Gtk::SeparatorMenuItem>());
      checks = false;
    }
    if (!isReveal(a)) checks = true;
    auto* item = Gtk::make_managed<Gtk::MenuItem>(assistActionLabel(a, m));
    item->set_size_request(-1, 48);
    item->signal_activate().connect([this, a] { _assistAction(a); });
    menu->append(*item);
  }
  menu->signal_deactivate().connect([this] { _refocus(); });
  menu->show_all();
  button->set_popup(*menu);
  return button;
}

// Saves at once, then stops the clock. For a client or in a party the player's own grid is told as
// well.
void SolverPage::_solved() {
  _saveNow();
  if (_isClient() || _inParty()) _ownGrid->solved();
  game_->stopTimer();
}

// The own grid is told just as in _solved, but the clock is not stopped here. The offer to add
// answers stays up until it is answered, while the plain message leaves after four seconds; as
// long as _canAddAnswers returns false, the plain one is shown.
void SolverPage::_filledUnchecked() {
  if (_isClient() || _inParty()) _ownGrid->solved();
  const auto& m = L10n::current();
  if (_canAddAnswers()) {
    _toast(m.solverGridFilled(), ToastAction{m.solverAddAnswersPdf(), [this] { _addAnswers(); }});
  } else {
    _toast(m.solverGridFilled());
  }
}

// Only tells the player: nothing is saved or stopped here. A client gets a wording of its own.
void SolverPage::_filledLocked() {
  const auto& m = L10n::current();
  _toast(_isClient() ? m.solverFinishedLockedClient() : m.solverFinishedLocked());
}

}  // namespace quillet
