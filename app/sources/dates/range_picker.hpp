#pragma once

// The one dialog for choosing a span of days between two bounds. Wide windows show two
// months side by side and take a first and a last tap; narrow ones show one month and a
// Start/End switch. "Type dates" offers fields for dates typed in the locale's short form.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>

#include <optional>
#include <string>

#include "kit/ui_kit.hpp"
#include "platform/async.hpp"
#include "sources/dates/range_picker_state.hpp"

namespace quillet {

class RangePickerDialog : public KitDialog {
 public:
  RangePickerDialog(Gtk::Window& parent, CalendarDay first, CalendarDay last,
                    std::optional<DateRange> initial, std::string title);

  // The answer once closed: the range for Show or typed dates, none otherwise.
  std::optional<DateRange> answer(int response) const;

  bool wide() const { return wide_; }
  const RangePickerState& state() const { return state_; }
  // The text-entry dialog while it is open (tests).
  Gtk::Dialog* typing() const { return typing_; }

  // The typed range closed the picker; the "Type dates" button's own response, which
  // never closes it.
  static constexpr int typedResponse = 3;
  static constexpr int typeResponse = 4;

 private:
  void rebuild();
  Gtk::Widget* monthGrid(std::chrono::year_month month, bool prev, bool next);
  Gtk::Widget* toggle();
  void type();

  RangePickerState state_;
  std::string title_;
  bool wide_;
  Gtk::Box* body_ = nullptr;
  Gtk::Button* show_ = nullptr;
  std::optional<DateRange> typed_;
  Gtk::Dialog* typing_ = nullptr;
  Lifetime lifetime_;
};

// Fields for a typed range: "From" and "To" in the locale's short date form, checked
// against the bounds; Show is refused, with the reason under the fields, until they hold
// a usable range.
class TypedRangeDialog : public KitDialog {
 public:
  TypedRangeDialog(Gtk::Window& parent, CalendarDay first, CalendarDay last,
                   std::optional<DateRange> initial, const std::string& help);
  // Reads the fields; shows why when they cannot be used.
  std::optional<DateRange> read();
  Gtk::Entry& from() { return *from_; }
  Gtk::Entry& to() { return *to_; }
  const Gtk::Label& problem() const { return *problem_; }

 private:
  CalendarDay first_, last_;
  Gtk::Entry* from_;
  Gtk::Entry* to_;
  Gtk::Label* problem_;
};

namespace range_picker {

// Shows the picker over the window of `context` and gives the chosen range, or none when
// it is cancelled or dismissed (or `context` has no window).
Task<std::optional<DateRange>> pickDateRange(Watched<Gtk::Widget> context, CalendarDay first,
                                             std::optional<DateRange> initial, CalendarDay last,
                                             std::string title);

// The date in the locale's "MMMd" form.
std::string _monthDay(CalendarDay day);
// The seven narrow weekday names, Monday first.
std::array<std::string, 7> _weekdays();

}  // namespace range_picker
}  // namespace quillet
