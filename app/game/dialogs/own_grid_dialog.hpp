#pragma once

// The screens of the own-grid keeper: the choice offered when a party is over, and the
// puzzle info section about a kept grid.

#include <gtkmm/dialog.h>
#include <gtkmm/radiobutton.h>

#include <optional>

#include "game/model/own_grid.hpp"
#include "platform/async.hpp"

namespace quillet {

// "Which grid do you want?": keep the party's grid, go back to my own, or combine them.
class OwnGridChoiceDialog : public Gtk::Dialog {
 public:
  // `more`: how many more squares the party's grid has filled than the kept one.
  OwnGridChoiceDialog(Gtk::Window& parent, int more);
  OwnGridChoice selected() const { return selected_; }
  void select(OwnGridChoice choice);

  // Shows the dialog over `parent`; the choice on Continue, nothing when it is closed
  // any other way (or when `parent` has gone).
  static Task<std::optional<OwnGridChoice>> ask(Watched<Gtk::Window> parent, int more);

 private:
  OwnGridChoice selected_ = OwnGridChoice::keepParty;
  Gtk::RadioButton* radios_[3] = {};
};

// The puzzle info section for `actions`, or nothing when neither is offered. A button
// first closes the route that holds `context`, then runs its action.
Gtk::Widget* ownGridInfoSection(Gtk::Widget& context, const OwnGridActions& actions);

}  // namespace quillet
