#pragma once

// A month calendar for picking one day between two bounds, with its month and weekday names
// in the program's language (not the C library's locale): a title with the previous and
// next month buttons, a row of weekday names from Monday, and the month's days; days outside
// the bounds cannot be picked.

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

class DayCalendar : public Gtk::Box {
 public:
  using Day = std::chrono::year_month_day;

  DayCalendar(Day first, Day last, Day initial);

  std::chrono::year_month month() const { return month_; }
  // The day picked, when it lies within the bounds.
  std::optional<Day> chosen() const { return chosen_; }
  // What the title and the weekday row say (tests).
  std::string title() const;
  std::vector<std::string> weekdayNames() const;

  // Shows another month, kept within the bounds' months.
  void showMonth(std::chrono::year_month month);
  // Picks a day (shown with its month); one outside the bounds is refused.
  bool choose(Day day);

  // Emitted when the day picked or the month shown changed.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  void rebuild();

  Day first_, last_;
  std::chrono::year_month month_;
  std::optional<Day> chosen_;
  Gtk::Label* title_ = nullptr;
  Gtk::Grid* days_ = nullptr;
  Gtk::Button* previous_ = nullptr;
  Gtk::Button* next_ = nullptr;
  sigc::signal<void()> changed_;
};

}  // namespace quillet
