/*
 * Builds a fixed header once and refills a grid of day buttons whenever the month shown or the day
 * picked changes. The arrows go through showMonth() and the day buttons through choose(); both
 * update the state, call rebuild() and then emit the change signal, so handlers see the finished
 * calendar. The chosen day and the month shown are separate state: paging leaves the choice alone,
 * while choosing also moves the month.
 */
#include "kit/day_calendar.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>

#include <algorithm>

#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "shell/dates.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using namespace std::chrono;

// Bounds given in reverse collapse to the single day `first`, which also keeps the clamp's range
// valid. The initial day is pulled into the bounds and counts as chosen from the start, without a
// signal.
DayCalendar::DayCalendar(Day first, Day last, Day initial)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), first_(first), last_(std::max(first, last)) {
  set_name("day-calendar");
  get_style_context()->add_class("quillet-day-calendar");
  const AppLocalizations& m = L10n::current();
  const Day start = std::clamp(initial, first_, last_);
  month_ = start.year() / start.month();
  chosen_ = start;

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  const auto arrow = [&](bool forward) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(40, 40);
    button->set_image(*glyph(forward ? "chevron_right" : "chevron_left", 24, themeColors().ink));
    button->set_name(forward ? "day-calendar-next" : "day-calendar-previous");
    button->set_tooltip_text(forward ? m.commonNextMonth() : m.commonPreviousMonth());
    // Adding months carries over the year: December 2024 plus one is January 2025.
    button->signal_clicked().connect(
        [this, forward] { showMonth(month_ + months(forward ? 1 : -1)); });
    return button;
  };
  previous_ = arrow(false);
  next_ = arrow(true);
  title_ = Gtk::make_managed<Gtk::Label>();
  title_->set_name("day-calendar-month");
  // A long month name at enlarged text wraps between the arrows rather than widening the
  // calendar.
  title_->set_line_wrap(true);
  title_->set_max_width_chars(1);
  title_->set_justify(Gtk::JUSTIFY_CENTER);
  title_->get_style_context()->add_class("quillet-day-calendar-month");
  header->pack_start(*previous_, false, false);
  // The title asks for about one character's width, so it is packed to expand and fill the room
  // between the arrows.
  header->pack_start(*title_, true, true);
  header->pack_start(*next_, false, false);
  pack_start(*header, false, false);

  days_ = Gtk::make_managed<Gtk::Grid>();
  days_->set_name("day-calendar-days");
  days_->set_column_homogeneous(true);
  days_->set_row_spacing(2);
  days_->set_column_spacing(2);
  pack_start(*days_, false, false);
  rebuild();
}

std::string DayCalendar::title() const {
  return title_->get_text();
}

std::vector<std::string> DayCalendar::weekdayNames() const {
  std::vector<std::string> names;
  // 1 January 2024 was a Monday.
  for (unsigned i = 0; i < 7; ++i) {
    names.push_back(main::skeletonDate(year(2024) / January / day(1 + i), "EEEEEE"));
  }
  return names;
}

// A month beyond the bounds becomes the nearest allowed one; if that is already shown, nothing is
// rebuilt or emitted.
void DayCalendar::showMonth(year_month month) {
  const year_month lowest = first_.year() / first_.month();
  const year_month highest = last_.year() / last_.month();
  month = std::clamp(month, lowest, highest);
  if (month == month_) return;
  month_ = month;
  rebuild();
  changed_.emit();
}

// Dates that do not exist, such as 30 February, are refused like those out of bounds. Picking the
// chosen day again still emits.
bool DayCalendar::choose(Day day) {
  if (!day.ok() || day < first_ || day > last_) return false;
  chosen_ = day;
  month_ = day.year() / day.month();
  rebuild();
  changed_.emit();
  return true;
}

void DayCalendar::rebuild() {
  title_->set_text(main::skeletonDate(month_ / day(1), "yMMMM"));
  previous_->set_sensitive(month_ > first_.year() / first_.month());
  next_->set_sensitive(month_ < last_.year() / last_.month());
  // Deleting a child also takes it out of the grid; the list walked here is a copy, so it stays
  // valid.
  for (Gtk::Widget* child : days_->get_children()) delete child;

  const std::vector<std::string> names = weekdayNames();
  for (int i = 0; i < 7; ++i) {
    auto* name = Gtk::make_managed<Gtk::Label>(names[static_cast<std::size_t>(i)]);
    name->get_style_context()->add_class("quillet-day-calendar-weekday");
    name->set_margin_top(4);
    name->set_margin_bottom(4);
    days_->attach(*name, i, 0);
  }
  // Monday is column 0.
  const int lead = static_cast<int>((weekday(sys_days(month_ / day(1))).c_encoding() + 6) % 7);
  const unsigned count = unsigned((month_ / last).day());
  for (unsigned d = 1; d <= count; ++d) {
    const Day date = month_ / day(d);
    auto* button = Gtk::make_managed<Gtk::Button>(std::to_string(d));
    button->set_name("day-calendar-" + std::to_string(d));
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_style_context()->add_class("quillet-day-calendar-day");
    if (chosen_ && *chosen_ == date) {
      button->get_style_context()->add_class("quillet-day-calendar-chosen");
    }
    button->set_sensitive(date >= first_ && date <= last_);
    // Picked once the click is over: picking builds the days again, this button too.
    button->signal_clicked().connect([this, date] {
      // The idle call is tied to the calendar's lifetime: if the calendar is destroyed first, the
      // slot is emptied and choose() does not run.
      Glib::signal_idle().connect_once(sigc::track_obj([this, date] { choose(date); }, *this));
    });
    // Row 0 holds the weekday names. In May 2024 the 1st was a Wednesday, so lead is (3 + 6) % 7 =
    // 2: day 1 goes to column 2 of row 1, and day 6 has at = 7, which is column 0 of row 2.
    const int at = lead + static_cast<int>(d) - 1;
    days_->attach(*button, at % 7, 1 + at / 7);
  }
  // New GTK widgets start hidden, so the refilled grid has to be shown each time.
  days_->show_all();
}

}  // namespace quillet
