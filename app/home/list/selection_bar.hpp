#pragma once

// The bar shown while puzzles are ticked in the list: clear the selection, how many are
// selected, Cancel and Delete (which asks first and deletes them all).

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace quillet {

class HomePageActions;

class SelectionBar : public Gtk::Box {
 public:
  SelectionBar(HomePageActions& actions, bool compact);
  void refresh();

  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& count() { return count_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& deleteButton() { return delete_; }

 private:
  HomePageActions& actions_;
  Gtk::Button close_, cancel_, delete_;
  Gtk::Image closeGlyph_;
  Gtk::Label count_;
};

}  // namespace quillet
