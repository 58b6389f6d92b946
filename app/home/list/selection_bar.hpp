#pragma once

// The bar shown while puzzles are ticked in the list: clear the selection, how many are
// selected, Cancel and Delete (which asks first and deletes them all). Where the count
// and the labelled buttons do not fit side by side (a narrow window, enlarged text), the
// buttons give way to icons: Cancel goes (the close icon does the same) and Delete keeps
// only its glyph, its label becoming its tooltip; the count wraps rather than being cut.

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace quillet {

class HomePageActions;

class SelectionBar : public Gtk::Box {
 public:
  SelectionBar(HomePageActions& actions, bool compact);
  ~SelectionBar() override;
  void refresh();

  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& count() { return count_; }
  Gtk::Button& cancelButton() { return cancel_; }
  Gtk::Button& deleteButton() { return delete_; }
  bool iconOnly() const { return iconOnly_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  // The width the bar needs with its labelled buttons and the count's longest word.
  int labelledWidth();
  void setIconOnly(bool iconOnly);

  HomePageActions& actions_;
  Gtk::Button close_, cancel_, delete_;
  Gtk::Image closeGlyph_;
  Gtk::Label count_;
  Gtk::Label* deleteLabel_ = nullptr;
  Gtk::Box cancelSlot_, labelSlot_;
  bool iconOnly_ = true;
  sigc::connection relayout_;
};

}  // namespace quillet
