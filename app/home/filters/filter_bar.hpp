#pragma once

// The library's filter bar: the search field, the feed, date, rating and sort chips, the
// hide-done chip, the shuffle button and the count of shown puzzles. Wide, it is a card
// that stands on one line when the search field and every control fit beside each other
// (measured with the chips' own text at the current text scale), else the controls wrap
// under the search field; compact, it is the search field over the wrapped controls, with
// the rating menu's choices as text. The widgets are made once and `refresh` shows the
// state in them: typing in the search field filters the list as the user types, and the
// field keeps its focus and cursor through the rebuilds it causes.
//
// Also here: the view the list shows instead of its rows when no puzzle passes the filters.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>

#include <array>
#include <string>

#include "home/filters/filter_chips.hpp"
#include "home/filters/filter_layout.hpp"
#include "home/model/home_layout.hpp"
#include "platform/async.hpp"

namespace quillet {

class HomePageActions;

class FilterBar : public Gtk::Box {
 public:
  FilterBar(HomePageActions& actions, bool compact);
  ~FilterBar() override;

  // Shows the state and the model of the latest rebuild.
  void refresh();
  // Ctrl+F: the keyboard focus to the search field, its text and cursor as they are.
  void focusSearch();

  // The parts, for the page's keys and for tests.
  Gtk::Entry& search() { return search_; }
  home_filters::HomeChip& feedChip() { return feed_; }
  home_filters::HomeChip& dateChip() { return date_; }
  home_filters::HomeChip& ratingChip() { return rating_; }
  home_filters::HomeChip& sortChip() { return sort_; }
  home_filters::HomeChip& hideDoneChip() { return hideDone_; }
  Gtk::Button& shuffleButton() { return shuffle_; }
  Gtk::Label& countLabel() { return count_; }
  home_filters::ChoiceMenu& feedMenu() { return feedMenu_; }
  home_filters::ChoiceMenu& ratingMenu() { return ratingMenu_; }
  home_filters::ChoiceMenu& sortMenu() { return sortMenu_; }
  // Whether the controls stood beside the search field at the last layout.
  bool oneLine() const { return layout_.oneLine(); }
  // The chip and count texts as the one-line rule measures them, at the text scale.
  home_model::FilterBarText measured() const;

  // The date chip's press: the picker over the library's dated days; nothing without any.
  Task<void> pickRange();

 private:
  void showSearchIcons();
  void openFeedMenu();
  void openRatingMenu();
  void openSortMenu();

  HomePageActions& actions_;
  bool compact_;
  bool syncing_ = false;
  bool byFeed_ = false;
  home_filters::FilterLayout layout_;
  Gtk::Entry search_;
  home_filters::HomeChip feed_;
  home_filters::HomeChip date_;
  home_filters::HomeChip rating_;
  home_filters::HomeChip sort_;
  home_filters::HomeChip hideDone_;
  Gtk::Button shuffle_;
  home_filters::ThemedGlyph shuffleGlyph_;
  Gtk::Label count_;
  home_filters::ChoiceMenu feedMenu_;
  home_filters::ChoiceMenu ratingMenu_;
  home_filters::ChoiceMenu sortMenu_;
  sigc::connection themed_;
  Lifetime life_;
};

// "No puzzles match these filters." and, while a filter is on, "Clear filters".
class NoMatches : public Gtk::Box {
 public:
  explicit NoMatches(HomePageActions& actions);
  void refresh();
  Gtk::Button& clearButton() { return clear_; }

 private:
  HomePageActions& actions_;
  Gtk::Label text_;
  Gtk::Button clear_;
};

// A managed no-matches view, shown as the state is now.
Gtk::Widget* makeNoMatches(HomePageActions& actions);

}  // namespace quillet
