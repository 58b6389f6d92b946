#pragma once

// The wide layout's list card: a header line with the three-state select-all box and
// the column titles (or, while puzzles are selected, the selection bar), a divider, and
// the list of items under it.

#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <array>

#include "home/list/home_item_list.hpp"
#include "home/list/selection_bar.hpp"

namespace quillet {

class HomePageActions;

class HomeListCard : public Gtk::Box {
 public:
  explicit HomeListCard(HomePageActions& actions);
  void refresh();

  HomeItemList& list() { return list_; }
  SelectionBar& selectionBar() { return bar_; }
  Gtk::CheckButton& selectAll() { return selectAll_; }
  Gtk::Box& columnTitles() { return titles_; }
  Gtk::Label& dateTitle() { return dateTitle_; }
  Gtk::Label& ratingTitle() { return ratingTitle_; }
  Gtk::Label& feedTitle() { return feedTitle_; }
  Gtk::Label& authorTitle() { return authorTitle_; }

  // The select-all box's state for the shown rows: none, all or some of them selected.
  enum class Tick { none, all, some };
  Tick tick() const { return tick_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void toggleAll();

  HomePageActions& actions_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Box checkBox_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::CheckButton selectAll_;
  Gtk::Box titles_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label dateTitle_, titleTitle_, feedTitle_, authorTitle_, ratingTitle_;
  SelectionBar bar_;
  Gtk::Box divider_{Gtk::ORIENTATION_HORIZONTAL, 0};
  HomeItemList list_;
  Tick tick_ = Tick::none;
  bool updating_ = false;
};

}  // namespace quillet
