#pragma once

// The calendar view of a dated feed on the browse page: one month at a time, the days in
// the library filled, the days that can be fetched outlined; tapping such a day fetches its
// puzzle. A sentence above the grid names the weekdays the feed publishes on.

#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "platform/async.hpp"
#include "sources/add/add_puzzles_hooks.hpp"

namespace quillet {

namespace browse_parts {
class CappedColumn;
}

class DatedCalendar : public Gtk::ScrolledWindow {
 public:
  explicit DatedCalendar(BrowseRequest request);
  ~DatedCalendar() override;

  // Tests.
  std::chrono::year_month month() const { return month_; }
  std::size_t builds() const { return builds_; }
  std::size_t cellsMade() const { return cellsMade_; }
  bool refreshed() const { return refreshed_; }

 private:
  // A shown day's cell, where it sits and what it shows.
  struct ShownCell {
    Day day;
    Gtk::Widget* cell = nullptr;
    int column = 0, row = 0;
    std::string look;
  };

  Task<void> refresh();
  void update();
  Gtk::Widget* dayCell(Day day);
  std::string cellLook(Day day) const;
  std::string countText() const;
  Task<void> get(Day day);
  void rebuild();
  void build();
  void shift(int delta);
  Gtk::Widget* header();
  Gtk::Widget* grid();
  Gtk::Widget* legend();
  bool inLibrary(Day day) const;
  void fetchesChanged();

  BrowseRequest request_;
  Day today_;
  std::chrono::year_month month_;
  std::chrono::year_month firstMonth_;
  std::set<std::string> inLibrary_;
  std::size_t builds_ = 0;
  std::size_t cellsMade_ = 0;
  // The widgets of the last build that a change of state updates in place.
  Gtk::Label* count_ = nullptr;
  Gtk::Grid* grid_ = nullptr;
  std::map<std::string, ShownCell> cells_;  // by ISO date
  std::size_t running_ = 0;
  bool refreshed_ = false;

  browse_parts::CappedColumn* column_ = nullptr;
  sigc::connection fetches_;
  sigc::connection pending_;
  Lifetime lifetime_;
};

namespace dated_calendar {
// The seven abbreviated weekday names of the current locale, Monday first.
std::array<std::string, 7> weekdays();
// The day in the current locale's long date form without the weekday ("yMMMMd").
std::string longDay(Day day);
}  // namespace dated_calendar

}  // namespace quillet
