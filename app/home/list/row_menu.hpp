#pragma once

// The context menu of a library row: opened by a secondary click or a long press at
// the pointer, with the actions of `rowMenuItems`. A chosen item runs the state's
// operation for the entry; a dismissed menu does nothing.

#include <gtkmm/menu.h>

#include <memory>
#include <vector>

#include "home/list/list_context.hpp"
#include "home/list/row_menu_items.hpp"

namespace quillet::home_list {

class RowMenu {
 public:
  explicit RowMenu(ListContext& context) : context_(context) {}
  ~RowMenu();
  RowMenu(const RowMenu&) = delete;
  RowMenu& operator=(const RowMenu&) = delete;

  // Shows the menu for `entry` at (x, y) of `row`, for the input event `trigger` (the
  // press it answers; none while GTK handles an event, which then counts).
  void open(Gtk::Widget& row, const Entry& entry, double x, double y,
            const GdkEvent* trigger = nullptr);
  // The menu while it is shown, else none.
  Gtk::Menu* shown() const;
  // The actions of the menu as last opened, in order.
  const std::vector<RowAction>& actions() const { return actions_; }
  // Runs an action for an entry as its item would.
  void run(RowAction action, const Entry& entry, Gtk::Widget& from);

 private:
  ListContext& context_;
  std::unique_ptr<Gtk::Menu> menu_;
  std::vector<RowAction> actions_;
};

}  // namespace quillet::home_list
