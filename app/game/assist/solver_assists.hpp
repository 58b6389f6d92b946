#pragma once

// The check and reveal assists of the solver screen: the header's menu buttons (a check
// menu and a reveal menu, or one combined menu under the life ring), the one handler of
// the assist actions, the lifesavers, ask a friend and the key dialog of a scrambled
// puzzle.

#include <gtkmm/menubutton.h>

#include <functional>
#include <string>
#include <vector>

#include "game/assist/assist_menu.hpp"
#include "platform/async.hpp"

namespace Gtk {
class Dialog;
}

namespace quillet {

class SolverContext;

class SolverAssists {
 public:
  explicit SolverAssists(SolverContext& screen) : screen_(screen) {}
  // Closes the dialog of a screen that goes away.
  ~SolverAssists();
  SolverAssists(const SolverAssists&) = delete;
  SolverAssists& operator=(const SolverAssists&) = delete;

  bool allows(AssistAction action) const;
  // Which assist buttons the header shows now.
  assist_menu::Buttons buttons() const;
  // The header's check menu (`reveal` false) or reveal menu; its entries are made
  // each time it opens. Managed.
  Gtk::MenuButton* assistMenu(bool reveal);
  // The header's combined menu, its entries taken now. Managed.
  Gtk::MenuButton* assistOneMenu();
  // One menu entry: a 20 px icon, a 12 px gap and the label. Managed.
  Gtk::Widget* assistItem(AssistAction action);

  // Runs one assist action, as the menus, the overflow menu and the keys do.
  Task<void> assistAction(AssistAction action);

  std::vector<Lifesaver> lifesavers() const;
  Task<void> lifesaver(Lifesaver lifesaver);
  Task<void> askFriend();

  // The key dialog of a scrambled puzzle; returns when it has closed.
  Task<void> enterKey();
  // The dialog the screen shows now (the key dialog or the reveal question), or none.
  Gtk::Dialog* openDialog() const { return dialog_; }

 private:
  Task<bool> confirmRevealPuzzle();
  // Shows what an action or lifesaver came to and gives the focus back.
  void show(const assist_menu::Outcome& outcome);
  Gtk::MenuButton* menuButton(const std::string& tooltip, Gtk::Widget& icon);

  SolverContext& screen_;
  Gtk::Dialog* dialog_ = nullptr;
  Lifetime lifetime_;
};

// The style rules of the assist menus, the message bar and the rating dialog, with font
// sizes passed through `size` (the program's text scaler, as CSS lengths).
std::string solverAssistsCss(const std::function<std::string(double)>& size);

}  // namespace quillet
