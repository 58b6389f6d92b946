/*
 * Shows the range picker and its companion dialog for typed dates, and hands the chosen range to a
 * waiting coroutine. Clicks on days, arrows and the Start/End switch change state_ from an idle
 * callback, after which rebuild() replaces the whole body with widgets made from that state. The
 * typed route runs over the open picker and ends by storing typed_ and sending typedResponse.
 * pickDateRange() ties this together: it runs the dialog and turns its response into a range
 * through answer().
 */
#include "sources/dates/range_picker.hpp"

#include <gtkmm/grid.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>
#include <pangomm/layout.h>

#include <cmath>

#include "kit/run_dialog.hpp"
#include "l10n/l10n.hpp"
#include "shell/dates.hpp"
#include "sources/dates/typed_dates.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

constexpr double kPi = 3.14159265358979323846;

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& c, double alpha = 1) {
  cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), c.get_alpha() * alpha);
}

Gtk::Label* textLabel(const std::string& text, double px, Pango::Weight weight) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  // The dialog's text colour, light or dark.
  label->get_style_context()->add_class("quillet-dialog-body");
  Pango::AttrList attributes;
  // Pango counts PANGO_SCALE units to the pixel, so 16 px becomes 16 * 1024 = 16384. An absolute
  // size does not grow with the font resolution, as one in points would.
  auto size =
      Pango::Attribute::create_attr_size_absolute(static_cast<int>(std::lround(px * PANGO_SCALE)));
  attributes.insert(size);
  auto bold = Pango::Attribute::create_attr_weight(weight);
  attributes.insert(bold);
  label->set_attributes(attributes);
  return label;
}

// How a day looks in the grid.
enum class DayLook { outside, open, lastBound, between, chosen };

// One day of a month grid: a circle for the chosen ends, a band for the days between, a
// ring for the last open day, the number in the matching colour.
class DayCell : public Gtk::Button {
 public:
  DayCell(CalendarDay day, DayLook look, bool bandLeft, bool bandRight)
      : day_(day), look_(look), bandLeft_(bandLeft), bandRight_(bandRight) {
    set_name("range-day-" + main::isoDate(day));
    set_size_request(40, 40);
    set_relief(Gtk::RELIEF_NONE);
    set_focus_on_click(false);
    set_sensitive(look != DayLook::outside);
    set_tooltip_text(main::longDate(day));
  }
  DayLook look() const { return look_; }

 protected:
  // Replaces the button's own drawing, as the base on_draw is not called; that is why the focus
  // ring is drawn here too. The order matters: the band lies under the circle, and the number goes
  // on top.
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ThemeColors& theme = themeColors();
    const double w = get_allocated_width(), h = get_allocated_height();
    // In a 40 by 40 cell r is 18. The 2 px left over hold the focus ring, whose 2 px stroke at r +
    // 1 covers 18 to 20, just up to the edge.
    const double r = std::min(w, h) / 2 - 2;
    const double cx = w / 2, cy = h / 2;
    // The band runs under the days between the ends and half into the ends themselves.
    if (look_ == DayLook::between || bandLeft_ || bandRight_) {
      setSource(cr, theme.primaryContainer, 0.7);
      // In a cell 40 wide, the start of a range has its band from 20 to 40, the end from 0 to 20,
      // and a day between from 0 to 40, so neighbouring cells join into one strip.
      const double x0 = (look_ == DayLook::between || bandLeft_) ? 0 : cx;
      const double x1 = (look_ == DayLook::between || bandRight_) ? w : cx;
      cr->rectangle(x0, cy - r, x1 - x0, 2 * r);
      cr->fill();
    }
    if (look_ == DayLook::chosen) {
      setSource(cr, theme.primary);
      cr->arc(cx, cy, r, 0, 2 * kPi);
      cr->fill();
    } else if (look_ == DayLook::lastBound) {
      setSource(cr, theme.primary);
      cr->set_line_width(1);
      // Half a pixel in, so that the outer edge of the 1 px line falls on r, like the filled
      // circle.
      cr->arc(cx, cy, r - 0.5, 0, 2 * kPi);
      cr->stroke();
    }
    if (has_visible_focus()) {
      setSource(cr, theme.primary, 0.5);
      cr->set_line_width(2);
      cr->arc(cx, cy, r + 1, 0, 2 * kPi);
      cr->stroke();
    }
    auto layout = create_pango_layout(std::to_string(unsigned(day_.day())));
    Pango::FontDescription font = get_pango_context()->get_font_description();
    font.set_weight(look_ == DayLook::chosen ? static_cast<Pango::Weight>(800)
                                             : static_cast<Pango::Weight>(500));
    layout->set_font_description(font);
    int tw = 0, th = 0;
    layout->get_pixel_size(tw, th);
    if (look_ == DayLook::chosen) {
      setSource(cr, theme.onPrimary);
    } else if (look_ == DayLook::outside) {
      setSource(cr, theme.outline, 0.5);
    } else {
      setSource(cr, theme.ink);
    }
    cr->move_to(cx - tw / 2.0, cy - th / 2.0);
    layout->show_in_cairo_context(cr);
    return true;
  }

 private:
  CalendarDay day_;
  DayLook look_;
  bool bandLeft_, bandRight_;
};

// The clock is floored to days without a time zone, so this is the current day in UTC. It serves
// as the sample date in the message for an unreadable date.
CalendarDay today() {
  return CalendarDay(floor<days>(system_clock::now()));
}

}  // namespace

namespace range_picker {

std::string _monthDay(CalendarDay day) {
  return main::skeletonDate(day, "MMMd");
}

std::array<std::string, 7> _weekdays() {
  std::array<std::string, 7> out;
  // 1 January 2024 was a Monday.
  for (unsigned i = 0; i < 7; ++i) {
    out[i] = main::skeletonDate(year(2024) / January / day(1 + i), "EEEEE");
  }
  return out;
}

}  // namespace range_picker

// The parent's width picks the layout once, at construction: 768 or more gives two months, less
// gives one. Resizing the parent later does not change an open picker. The base reads title before
// it is moved into title_, which is kept for the typed dialog.
RangePickerDialog::RangePickerDialog(Gtk::Window& parent, CalendarDay first, CalendarDay last,
                                     std::optional<DateRange> initial, std::string title)
    : KitDialog(parent, {"date_range", title, parent.get_allocated_width() >= 768 ? 640 : 480}),
      state_(first, last, initial),
      title_(std::move(title)),
      wide_(parent.get_allocated_width() >= 768) {
  set_name("range-picker");
  const AppLocalizations& m = L10n::current();
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  content().pack_start(*body_, false, false);
  auto& typeButton = addAction(m.rangePickerTypeDates(), typeResponse, false);
  typeButton.set_name("range-type");
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  show_ = &addAction(m.rangePickerShow(), Gtk::RESPONSE_OK, true);
  show_->set_name("range-show");
  // "Type dates" opens the fields and leaves this dialog open; it closes only with the
  // typed range (see type()).
  typeButton.signal_clicked().connect([this] { type(); });
  // Comes last because rebuild() fills body_ and uses show_, which are null until set above.
  rebuild();
}

// Cancelling or closing the window gives no range. type() fills typed_ before it sends
// typedResponse, so the value is there when that case is reached.
std::optional<DateRange> RangePickerDialog::answer(int response) const {
  if (response == Gtk::RESPONSE_OK) return state_.result();
  if (response == typedResponse) return typed_;
  return std::nullopt;
}

void RangePickerDialog::rebuild() {
  const AppLocalizations& m = L10n::current();
  // With a last bound in June and a range starting in June, the two grids would show June and
  // July; this moves the view back to May and June if the first bound allows it.
  if (wide_) state_.fitWide();
  dropChildren(*body_);

  std::string summary;
  const auto& start = state_.start();
  const auto& end = state_.end();
  if (!start) {
    summary = m.rangePickerTapFirst();
  } else if (!end || *end == *start) {
    summary = wide_ ? m.rangePickerTapLast(main::shortDate(*start)) : main::shortDate(*start);
  } else {
    summary = m.datedListRange(main::shortDate(*start), main::shortDate(*end));
  }
  auto* line = Gtk::make_managed<Gtk::Label>(summary);
  line->set_name("range-summary");
  line->set_line_wrap(true);
  line->set_xalign(0);
  line->get_style_context()->add_class("quillet-dialog-body");
  body_->pack_start(*line, false, false);

  if (wide_) {
    auto* months = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    months->set_homogeneous(true);
    months->pack_start(*monthGrid(state_.month(), true, false), true, true);
    months->pack_start(*monthGrid(state_.month() + std::chrono::months(1), false, true), true,
                       true);
    body_->pack_start(*months, false, false);
  } else {
    body_->pack_start(*toggle(), false, false);
    body_->pack_start(*monthGrid(state_.month(), true, true), false, false);
  }
  body_->show_all();
  // A start is enough, because result() turns a start without an end into a range of one day.
  show_->set_sensitive(state_.start().has_value());
}

Gtk::Widget* RangePickerDialog::toggle() {
  const AppLocalizations& m = L10n::current();
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bar->set_name("range-toggle");
  bar->get_style_context()->add_class("linked");
  bar->get_style_context()->add_class("quillet-segments");
  bar->set_homogeneous(true);
  const auto& start = state_.start();
  const auto& end = state_.end();
  const std::string texts[2] = {
      start ? m.rangePickerStartOn(range_picker::_monthDay(*start)) : m.rangePickerStart(),
      end ? m.rangePickerEndOn(range_picker::_monthDay(*end)) : m.rangePickerEnd()};
  for (int i = 0; i < 2; ++i) {
    const bool endSegment = i == 1;
    auto* button = Gtk::make_managed<Gtk::ToggleButton>(texts[i]);
    button->set_name(endSegment ? "range-toggle-end" : "range-toggle-start");
    const bool chosen = state_.pickingEnd() == endSegment;
    button->set_active(chosen);
    // Connected after set_active(), so the initial state does not trigger it. Clicking the chosen
    // segment switches it off; it is set active again, which emits the signal once more, and that
    // pass finds the button active and stops.
    button->signal_toggled().connect([this, button, endSegment, chosen] {
      if (chosen) {
        if (!button->get_active()) button->set_active(true);
        return;
      }
      // Rebuilt after the toggle's own signal has returned.
      Glib::signal_idle().connect_once(sigc::track_obj(
          [this, endSegment] {
            state_.setPickingEnd(endSegment);
            rebuild();
          },
          *this));
    });
    bar->pack_start(*button, true, true);
  }
  return bar;
}

Gtk::Widget* RangePickerDialog::monthGrid(year_month month, bool prev, bool next) {
  const AppLocalizations& m = L10n::current();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  header->set_size_request(-1, 48);
  // An unwanted arrow leaves an empty box of the same size, which keeps the title centred. A
  // wanted arrow that can go no further stays in place but is insensitive.
  const auto slot = [&](bool wanted, bool forward) -> Gtk::Widget* {
    if (!wanted) {
      auto* empty = Gtk::make_managed<Gtk::Box>();
      empty->set_size_request(48, 48);
      return empty;
    }
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(48, 48);
    button->set_image(*glyph(forward ? "chevron_right" : "chevron_left", 24, themeColors().ink));
    button->set_name(forward ? "range-next" : "range-prev");
    button->set_tooltip_text(forward ? m.commonNextMonth() : m.commonPreviousMonth());
    button->set_sensitive(forward ? state_.canShiftForward(wide_) : state_.canShiftBack());
    button->signal_clicked().connect([this, forward] {
      // Deferred because rebuild() removes this very button while its clicked signal is still
      // being emitted. track_obj drops the callback if the dialog is destroyed before it runs.
      Glib::signal_idle().connect_once(sigc::track_obj(
          [this, forward] {
            state_.shift(forward ? 1 : -1, wide_);
            rebuild();
          },
          *this));
    });
    return button;
  };
  header->pack_start(*slot(prev, false), false, false);
  auto* title = textLabel(main::skeletonDate(month / day(1), "yMMMM"), 16, Pango::WEIGHT_BOLD);
  title->set_name("range-month");
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  header->pack_start(*title, true, true);
  header->pack_start(*slot(next, true), false, false);
  column->pack_start(*header, false, false);

  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  const auto names = range_picker::_weekdays();
  for (int i = 0; i < 7; ++i) {
    auto* name = textLabel(names[static_cast<std::size_t>(i)], 12, Pango::WEIGHT_BOLD);
    name->set_margin_top(4);
    name->set_margin_bottom(4);
    grid->attach(*name, i, 0);
  }
  const auto cells = RangePickerState::monthCells(month);
  const auto& start = state_.start();
  // With just a start chosen, the end falls back to the start: the tests below then see a single
  // day, and span is false.
  const CalendarDay* endDay = state_.end() ? &*state_.end() : (start ? &*start : nullptr);
  const bool span = start && endDay && *endDay != *start;
  for (int i = 0; i < 42; ++i) {
    const auto& cell = cells[static_cast<std::size_t>(i)];
    Gtk::Widget* widget = nullptr;
    if (!cell) {
      widget = Gtk::make_managed<Gtk::Box>();
      // Blank cells keep the height of a day, so the grid takes six full rows in each month and
      // does not change height when the month does.
      widget->set_size_request(-1, 40);
    } else {
      const CalendarDay day = *cell;
      DayLook look = DayLook::open;
      bool bandLeft = false, bandRight = false;
      // The first match wins. An end outside the bounds is therefore drawn dimmed and not as a
      // circle, and the ring on the last bound gives way to a circle or a band.
      if (!state_.isOpen(day)) {
        look = DayLook::outside;
      } else if (start && (day == *start || day == *endDay)) {
        look = DayLook::chosen;
        // For 10 to 14 June, the 10th gets a band to its right and the 14th one to its left; a
        // single chosen day gets neither.
        bandRight = span && day == *start;
        bandLeft = span && day == *endDay;
      } else if (span && sys_days(day) > sys_days(*start) && sys_days(day) < sys_days(*endDay)) {
        look = DayLook::between;
      } else if (day == state_.last()) {
        look = DayLook::lastBound;
      }
      auto* button = Gtk::make_managed<DayCell>(day, look, bandLeft, bandRight);
      button->signal_clicked().connect([this, day] {
        Glib::signal_idle().connect_once(sigc::track_obj(
            [this, day] {
              state_.tap(day, wide_);
              rebuild();
            },
            *this));
      });
      widget = button;
    }
    // Row 0 holds the weekday names, so cell 9 goes to column 2, row 1 + 1 = 2.
    grid->attach(*widget, i % 7, 1 + i / 7);
  }
  column->pack_start(*grid, false, false);
  return column;
}

// Opens the fields and leaves the rest to a detached coroutine. The lambda captures nothing and
// takes what it needs as parameters, because these live in the coroutine's frame while the lambda
// object is gone once type() returns.
void RangePickerDialog::type() {
  auto run = [](Watched<RangePickerDialog> self,
                std::unique_ptr<TypedRangeDialog> dialog) -> Task<void> {
    TypedRangeDialog* fields = dialog.get();
    // The raw pointer stays usable after the move below, which passes on ownership but leaves the
    // object in place. Show is accepted only when read() yields a range; other responses go
    // through unchecked.
    auto accept = [fields](int response) {
      return response != Gtk::RESPONSE_OK || fields->read().has_value();
    };
    auto read = [](TypedRangeDialog& d, int response) -> std::optional<DateRange> {
      if (response != Gtk::RESPONSE_OK) return std::nullopt;
      return d.read();
    };
    Task<std::optional<DateRange>> asked = runDialog(std::move(dialog), read, accept);
    const std::optional<DateRange> range = co_await asked;
    // The picker may have been destroyed during the wait, so it is looked up again and left alone
    // when it is gone.
    RangePickerDialog* picker = self.get();
    if (!picker) co_return;
    picker->typing_ = nullptr;
    // A picker no longer visible gets no late response. typed_ has to be set before response(),
    // because answer() reads it.
    if (range && picker->get_visible()) {
      picker->typed_ = range;
      picker->response(typedResponse);
    }
  };
  auto dialog = std::make_unique<TypedRangeDialog>(*this, state_.first(), state_.last(),
                                                   state_.result(), title_);
  // Taken before the move, after which dialog is empty here; the coroutine resets it once the
  // fields are closed.
  typing_ = dialog.get();
  run(Watched<RangePickerDialog>(this), std::move(dialog)).detach();
}

TypedRangeDialog::TypedRangeDialog(Gtk::Window& parent, CalendarDay first, CalendarDay last,
                                   std::optional<DateRange> initial, const std::string& help)
    : KitDialog(parent, {"date_range", help, 400}), first_(first), last_(last) {
  set_name("range-typed");
  const AppLocalizations& m = L10n::current();
  const Locale locale = L10n::currentLocale();
  const std::string pattern = typed_dates::shortPattern(locale);
  const auto field = [&](const std::string& caption, const char* name,
                         std::optional<CalendarDay> value) {
    auto* label = Gtk::make_managed<Gtk::Label>(caption);
    label->set_xalign(0);
    content().pack_start(*label, false, false);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    entry->set_name(name);
    entry->set_placeholder_text(pattern);
    // Enter in a field triggers the default response, which is Show, and so meets the same check
    // as a click on the button.
    entry->set_activates_default(true);
    if (value) entry->set_text(typed_dates::format(*value, locale));
    label->set_mnemonic_widget(*entry);
    content().pack_start(*entry, false, false);
    return entry;
  };
  from_ = field(m.rangePickerFrom(), "range-from",
                initial ? std::optional(initial->start) : std::nullopt);
  to_ = field(m.rangePickerTo(), "range-to", initial ? std::optional(initial->end) : std::nullopt);
  problem_ = Gtk::make_managed<Gtk::Label>();
  problem_->set_name("range-problem");
  problem_->set_xalign(0);
  problem_->set_line_wrap(true);
  TextStyles::error(*problem_);
  content().pack_start(*problem_, false, false);
  content().show_all();
  // Has to follow show_all(), which would otherwise bring the empty message line into view.
  problem_->hide();
  addAction(m.commonCancel(), Gtk::RESPONSE_CANCEL, false);
  addAction(m.rangePickerShow(), Gtk::RESPONSE_OK, true).set_name("range-typed-show");
  set_default_response(Gtk::RESPONSE_OK);
}

// Serves both as the check on Show and as the source of the result, so it may run more than once
// on the same text. Success hides an earlier message. Failure shows the reason and moves the
// focus: to the second field for an unreadable end, to the first for the other problems, an end
// before the start included.
std::optional<DateRange> TypedRangeDialog::read() {
  const AppLocalizations& m = L10n::current();
  const Locale locale = L10n::currentLocale();
  const auto reading =
      typed_dates::readRange(from_->get_text().raw(), to_->get_text().raw(), first_, last_, locale);
  if (reading.range) {
    problem_->hide();
    return reading.range;
  }
  std::string why;
  // Depends on readRange() setting a problem whenever it gives no range.
  switch (*reading.problem) {
    case typed_dates::Problem::badStart:
    case typed_dates::Problem::badEnd:
      why = m.rangePickerBadDate(typed_dates::format(today(), locale));
      break;
    case typed_dates::Problem::outOfRange:
      why = m.rangePickerOutOfRange(typed_dates::format(first_, locale),
                                    typed_dates::format(last_, locale));
      break;
    case typed_dates::Problem::endBeforeStart:
      why = m.rangePickerEndBeforeStart();
      break;
  }
  problem_->set_text(why);
  problem_->show();
  reveal(*problem_);
  (*reading.problem == typed_dates::Problem::badEnd ? to_ : from_)->grab_focus();
  return std::nullopt;
}

namespace range_picker {

Task<std::optional<DateRange>> pickDateRange(Watched<Gtk::Widget> context, CalendarDay first,
                                             std::optional<DateRange> initial, CalendarDay last,
                                             std::string title) {
  // get_toplevel() returns the topmost ancestor even when that is not a window, as for a widget
  // not yet placed in one. The cast then gives null and the caller gets no range.
  Gtk::Widget* widget = context.get();
  auto* window = widget ? dynamic_cast<Gtk::Window*>(widget->get_toplevel()) : nullptr;
  if (!window) co_return std::nullopt;
  auto dialog = std::make_unique<RangePickerDialog>(*window, first, last, initial, title);
  auto read = [](RangePickerDialog& d, int response) { return d.answer(response); };
  // "Type dates" keeps the picker open; it closes with the typed range, if any.
  auto accept = [](int response) { return response != RangePickerDialog::typeResponse; };
  Task<std::optional<DateRange>> asked = runDialog(std::move(dialog), read, accept);
  co_return co_await asked;
}

}  // namespace range_picker
}  // namespace quillet
