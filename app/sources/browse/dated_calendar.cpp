/*
 * Shows one month of a dated feed as a grid of day buttons and starts a day's fetch when an open
 * cell is clicked. The constructor and the month arrows make the whole column through build(),
 * which records the shown cells in cells_. Later changes in fetches or saved links go through
 * rebuild() to update(), which replaces only the cells whose look differs. refresh() fills
 * inLibrary_ from the saved links, and the cells' looks and the month's count are read from it.
 * Both coroutines take a token of lifetime_ before they suspend, as the calendar may be gone when
 * they resume.
 */
#include "sources/browse/dated_calendar.hpp"

#include <gdkmm/general.h>
#include <glibmm/main.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

#include "about/shell_pages.hpp"
#include "kit/ui_kit.hpp"
#include "kit/wrap_box.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "shell/dates.hpp"
#include "sources/browse/browse_parts.hpp"
#include "sources/browse/dated_days.hpp"
#include "sources/browse/feed_fetches.hpp"
#include "sources/engine/fetcher.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

using namespace std::chrono;

namespace {

constexpr int kMaxWidth = 520;
constexpr double kPi = 3.14159265358979323846;

// The widest case is tested first: 400 gives 16, 399 gives 8 and 359 gives 4. At 320 on offer, 4 a
// side leaves 312, about 44 for each of the seven columns.
int sidePadding(int width) {
  if (width >= 400) return 16;
  if (width >= 360) return 8;
  return 4;
}

// `alpha` scales the colour's own alpha rather than replacing it, so a half-transparent theme
// colour drawn at 0.6 ends at 0.3.
void setSource(const Cairo::RefPtr<Cairo::Context>& cr, const Gdk::RGBA& c, double alpha = 1) {
  cr->set_source_rgba(c.get_red(), c.get_green(), c.get_blue(), c.get_alpha() * alpha);
}

void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h,
                 double r) {
  // A radius over half the shorter side would make the corner arcs overlap. The arcs run clockwise
  // from the top right, and cairo joins them with the straight edges.
  r = std::min({r, w / 2, h / 2});
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -kPi / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, kPi / 2);
  cr->arc(x + r, y + h - r, r, kPi / 2, kPi);
  cr->arc(x + r, y + r, r, kPi, 3 * kPi / 2);
  cr->close_path();
}

Gdk::RGBA libraryColor() {
  return rgba(themeColors().dark ? Palette::dark().success : Palette::light().success);
}

// One day of the month grid: a square cell, filled when the day's puzzle is in the library,
// outlined when it can be fetched, faint otherwise; a spinner while it is fetched.
class DayCell : public Gtk::Button {
 public:
  // The name has no zero padding: 5 March 2024 is "day-2024-3-5". A busy cell is marked only by
  // its spinner child, which on_draw() looks for.
  DayCell(Day day, dated_calendar::DayLook look, bool today, bool busy)
      : day_(day), look_(look), today_(today) {
    set_name("day-" + std::to_string(int(day.year())) + "-" +
             std::to_string(unsigned(day.month())) + "-" + std::to_string(unsigned(day.day())));
    get_style_context()->add_class("quillet-calendar-day");
    set_relief(Gtk::RELIEF_NONE);
    set_focus_on_click(false);
    set_hexpand(true);
    set_sensitive(look != dated_calendar::DayLook::closed);
    if (busy) {
      auto* spinner = Gtk::make_managed<Spinner>(18);
      spinner->set_halign(Gtk::ALIGN_CENTER);
      spinner->set_valign(Gtk::ALIGN_CENTER);
      add(*spinner);
    }
  }
  Day day() const { return day_; }
  dated_calendar::DayLook look() const { return look_; }
  bool today() const { return today_; }

 protected:
  // Together with get_preferred_height_for_width_vfunc() this makes the cell square: the height
  // asked for is the width given, but at least 32.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = 32;
    natural = 64;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = 32;
    natural = 64;
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    minimum = natural = std::max(32, width);
  }
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const ThemeColors& theme = themeColors();
    const double w = get_allocated_width(), h = get_allocated_height();
    // Leaves 3 pixels free on each side of the square (a 64-pixel cell gives a side of 58), which
    // the focus ring below needs.
    const double side = std::min(w, h) - 6;
    const double x = (w - side) / 2, y = (h - side) / 2;
    using dated_calendar::DayLook;
    if (look_ == DayLook::inLibrary) {
      setSource(cr, libraryColor());
      roundedRect(cr, x, y, side, side, 10);
      cr->fill();
    } else if (look_ == DayLook::open) {
      setSource(cr, theme.surface);
      roundedRect(cr, x, y, side, side, 10);
      cr->fill_preserve();
      if (!today_) {
        setSource(cr, theme.outlineVariant);
        cr->set_line_width(1);
        cr->stroke();
      } else {
        // Today gets the thicker ring below instead of this outline. roundedRect() only adds a
        // sub-path, so the kept path has to be cleared or the ring's stroke would trace it too.
        cr->begin_new_path();
      }
    }
    if (today_) {
      setSource(cr, theme.primary);
      cr->set_line_width(2);
      // Inset by half the line width, so the 2-pixel ring stays within the filled square; the
      // radius shrinks by the same 1 to stay parallel to it.
      roundedRect(cr, x + 1, y + 1, side - 2, side - 2, 9);
      cr->stroke();
    }
    if (has_visible_focus()) {
      setSource(cr, theme.primary, 0.5);
      cr->set_line_width(2);
      // Drawn 1.5 outside the square with a 2-pixel line, it reaches 2.5 pixels out and so fits
      // the 3-pixel margin.
      roundedRect(cr, x - 1.5, y - 1.5, side + 3, side + 3, 11);
      cr->stroke();
    }
    // Only a cell with a child reaches the button's own drawing; the others are painted wholly
    // here, and a busy cell shows the spinner in place of its number.
    if (get_child()) return Gtk::Button::on_draw(cr);  // the spinner
    auto layout = create_pango_layout(std::to_string(unsigned(day_.day())));
    Pango::FontDescription font = get_pango_context()->get_font_description();
    font.set_weight(look_ == DayLook::closed ? Pango::WEIGHT_NORMAL : Pango::WEIGHT_BOLD);
    layout->set_font_description(font);
    int tw = 0, th = 0;
    // Measured after the font is set, since the bold weight changes the size that centres the
    // number.
    layout->get_pixel_size(tw, th);
    double ty = y + (side - th) / 2;
    const Gdk::RGBA libraryInk = rgba(dated_calendar::libraryDayInk(toArgb(libraryColor())));
    if (look_ == DayLook::inLibrary) {
      setSource(cr, libraryInk);
      // Lifts the number by a tenth of the side to make room for the check mark under it.
      ty -= side * 0.1;
    } else if (look_ == DayLook::open) {
      setSource(cr, theme.ink);
    } else {
      setSource(cr, theme.outline, 0.6);
    }
    cr->move_to(x + (side - tw) / 2.0, ty);
    layout->show_in_cairo_context(cr);
    if (look_ == DayLook::inLibrary) {
      // A side of 58 gives a mark of 12 pixels; a side of 26 would give 5 and is held at 10.
      const int mark = std::max(10, static_cast<int>(side * 0.22));
      if (auto check = glyphPixbuf("check", mark, libraryInk)) {
        Gdk::Cairo::set_source_pixbuf(cr, check, x + (side - mark) / 2.0, ty + th);
        cr->paint();
      }
    }
    return true;
  }

 private:
  Day day_;
  dated_calendar::DayLook look_;
  bool today_;
};

}  // namespace

namespace dated_calendar {

std::array<std::string, 7> weekdays() {
  std::array<std::string, 7> out;
  // 1 January 2024 was a Monday. The short names ("Mo", "Tu"), as the day picker has them:
  // the abbreviated ones ("Wed") at twice the text size make seven columns wider than a
  // 400 px window.
  for (unsigned i = 0; i < 7; ++i)
    out[i] = main::skeletonDate(year(2024) / January / day(1 + i), "EEEEEE");
  return out;
}

std::string longDay(Day day) {
  return main::skeletonDate(day, "yMMMMd");
}

}  // namespace dated_calendar

DatedCalendar::DatedCalendar(BrowseRequest request) : request_(std::move(request)) {
  browse_parts::installBrowseStyle();
  set_name("dated-calendar");
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  const StateTime now = fetchNow();
  // Set once from the same moment as the first month: the ring, the month shown first and the
  // limit of the next arrow all go by this date.
  today_ = localDay(now);
  month_ = today_.year() / today_.month();
  const Day first = datedFirstDay(request_.source, now);
  firstMonth_ = first.year() / first.month();
  column_ = Gtk::make_managed<browse_parts::CappedColumn>(kMaxWidth, sidePadding);
  column_->set_margin_top(16);
  column_->set_margin_bottom(24);
  column_->set_valign(Gtk::ALIGN_START);
  add(*column_);
  ++builds_;
  build();
  show_all();
  FeedFetches& fetches = FeedFetches::of(request_.source.id);
  // Counted before the signal is connected, so that the first change is compared with the fetches
  // already running when the calendar opened.
  running_ = fetches.keys().size();
  fetches_ = fetches.signal_changed().connect([this] { fetchesChanged(); });
  // inLibrary_ is still empty here, so the build above shows no day as saved; the marks appear
  // when this read ends.
  refresh().detach();
}

// The connected lambdas capture `this` and sigc does not drop them by itself, so both connections
// are cut here. Ending lifetime_ tells a suspended refresh() or get() not to touch the calendar.
DatedCalendar::~DatedCalendar() {
  fetches_.disconnect();
  pending_.disconnect();
  lifetime_.end();
}

bool DatedCalendar::inLibrary(Day day) const {
  return inLibrary_.contains(datedLink(request_.source, day));
}

// Fewer keys than at the last change means that a fetch ended, so the saved links are read again.
// Going from 1 to 2 only updates the cells, for the new spinner.
void DatedCalendar::fetchesChanged() {
  const std::size_t now = FeedFetches::of(request_.source.id).keys().size();
  const bool ended = now < running_;
  running_ = now;
  rebuild();
  if (ended) refresh().detach();
}

Task<void> DatedCalendar::refresh() {
  auto alive = lifetime_.token();
  const std::string libraryPath = request_.libraryPath;
  std::map<std::string, std::string> links =
      co_await FeedFetches::savedLinks(libraryPath, request_.state->of(request_.source.id));
  if (!alive) co_return;
  // Cleared rather than merged, so a day whose puzzle has left the library loses its mark.
  inLibrary_.clear();
  for (const auto& [link, path] : links) inLibrary_.insert(link);
  refreshed_ = true;
  rebuild();
}

Task<void> DatedCalendar::get(Day day) {
  auto alive = lifetime_.token();
  // The copy lives in the coroutine's frame, so the request can still be used after the wait even
  // if the calendar has been destroyed.
  const BrowseRequest request = request_;
  Task<std::optional<FeedFetches::DayDone>> fetch =
      FeedFetches::of(request.source.id)
          .fetchDay(request.libraryPath, request.source, request.state, day);
  const std::optional<FeedFetches::DayDone> done = co_await fetch;
  if (!done) co_return;  // that day was being fetched already
  // Runs before the `alive` test, through the copied request: the owner of the callback hears of a
  // change even when the calendar has closed. The message below needs the widget and so comes
  // after the test.
  if (done->changed && request.onAdded) request.onAdded();
  if (!alive || done->saved) co_return;
  showMessageBar(*this, L10n::current().datedListNoPuzzleFor(dated_calendar::longDay(day)));
}

// Adding months carries into the year: December 2024 plus 1 is January 2025. The range is not
// checked here; the arrows' sensitivity in header() keeps it. A waiting update is dropped because
// build() reads the current state anyway.
void DatedCalendar::shift(int delta) {
  month_ += std::chrono::months(delta);
  pending_.disconnect();
  ++builds_;
  build();
}

void DatedCalendar::rebuild() {
  // Changes come in bursts (a fetch starts, ends, the marks are read again): one update
  // for a burst, before the next frame. Only the cells whose day changed and the month's
  // count change: the month stays.
  if (pending_.connected()) return;
  // GTK lays out at high idle + 10 and redraws at + 20, and lower numbers run first, so + 5 puts
  // the update ahead of both. Returning false makes it run once and frees pending_ for the next
  // burst.
  pending_ = Glib::signal_idle().connect(
      [this] {
        update();
        return false;
      },
      Glib::PRIORITY_HIGH_IDLE + 5);
}

std::string DatedCalendar::countText() const {
  int count = 0;
  // `last` gives the month's true length, 29 for February 2024, so no day outside the month is
  // asked for.
  const unsigned length = unsigned((month_ / last).day());
  for (unsigned d = 1; d <= length; ++d) {
    if (inLibrary(month_ / day(d))) ++count;
  }
  return L10n::current().calendarMonthInLibrary(count);
}

// Packs the state that can change a cell into a string to compare: an open day is "1-", and "1b"
// while it is fetched. Whatever else dayCell() comes to draw from changing state must be added
// here, or update() will leave the old cell standing.
std::string DatedCalendar::cellLook(Day day) const {
  const SourceState& record = request_.state->of(request_.source.id);
  const auto look = dated_calendar::dayLook(inLibrary(day),
                                            datedOffers(request_.source, record, day, fetchNow()));
  const bool busy = FeedFetches::of(request_.source.id).busy(FeedFetches::dayKey(day));
  return std::to_string(static_cast<int>(look)) + (busy ? "b" : "-");
}

void DatedCalendar::update() {
  if (!count_ || !grid_) return;
  const std::string count = countText();
  if (count_->get_text() != count) count_->set_text(count);
  for (auto& [iso, shown] : cells_) {
    std::string look = cellLook(shown.day);
    if (look == shown.look) continue;
    // Only this day's cell is made again, in its place.
    dropChild(*grid_, *shown.cell);
    // The old widget is gone by now, so the stored pointer must be replaced along with the look;
    // the stored column and row put the new cell in the same place.
    shown.cell = dayCell(shown.day);
    shown.look = std::move(look);
    ++cellsMade_;
    grid_->attach(*shown.cell, shown.column, shown.row);
    shown.cell->show_all();
  }
}

void DatedCalendar::build() {
  // These point at widgets that dropChildren() removes, so they are cleared first. header() and
  // grid() set them again.
  count_ = nullptr;
  grid_ = nullptr;
  cells_.clear();
  dropChildren(*column_);
  const AppLocalizations& m = L10n::current();
  auto* intro =
      Gtk::make_managed<Gtk::Label>(m.calendarIntro(dated_calendar::publishes(m, request_.source)));
  intro->set_name("calendar-intro");
  intro->set_xalign(0);
  intro->set_line_wrap(true);
  intro->get_style_context()->add_class("quillet-calendar-intro");
  intro->set_margin_bottom(12);
  column_->pack_start(*intro, false, false);
  column_->pack_start(*header(), false, false);
  column_->pack_start(*grid(), false, false);
  column_->pack_start(*legend(), false, false);
  column_->show_all();
}

Gtk::Widget* DatedCalendar::header() {
  const AppLocalizations& m = L10n::current();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_bottom(8);
  const Gdk::RGBA ink = themeColors().ink;
  auto arrow = [&](bool forward) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(48, 48);
    button->set_valign(Gtk::ALIGN_CENTER);
    button->set_image(*glyph(forward ? "chevron_right" : "chevron_left", 24, ink));
    button->set_name(forward ? "calendar-next" : "calendar-prev");
    button->set_tooltip_text(forward ? m.commonNextMonth() : m.commonPreviousMonth());
    const year_month thisMonth = today_.year() / today_.month();
    // Worked out only when the header is made, which is enough because shift() rebuilds it with
    // every change of month. In the feed's first month the back arrow is off.
    button->set_sensitive(forward ? month_ < thisMonth : month_ > firstMonth_);
    button->signal_clicked().connect([this, forward] {
      // shift() destroys the very button whose click is being handled, so it has to wait until the
      // handler has returned.
      browse_parts::afterClick(*this, [this, forward] { shift(forward ? 1 : -1); });
    });
    return button;
  };
  row->pack_start(*arrow(false), false, false);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  middle->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>(main::skeletonDate(month_ / day(1), "yMMMM"));
  name->set_name("calendar-month");
  name->get_style_context()->add_class("quillet-calendar-month");
  // A long month name at large text takes two lines rather than losing its end.
  name->set_line_wrap(true);
  name->set_justify(Gtk::JUSTIFY_CENTER);
  auto* inLibraryCount = Gtk::make_managed<Gtk::Label>(countText());
  count_ = inLibraryCount;
  inLibraryCount->set_name("calendar-count");
  inLibraryCount->get_style_context()->add_class("quillet-calendar-count");
  inLibraryCount->set_line_wrap(true);
  inLibraryCount->set_justify(Gtk::JUSTIFY_CENTER);
  middle->pack_start(*name, false, false);
  middle->pack_start(*inLibraryCount, false, false);
  row->pack_start(*middle, true, true);
  row->pack_start(*arrow(true), false, false);
  return row;
}

Gtk::Widget* DatedCalendar::grid() {
  auto* table = Gtk::make_managed<Gtk::Grid>();
  table->set_name("calendar-grid");
  // Equal columns keep the day cells the same width however long the weekday names are.
  table->set_column_homogeneous(true);
  const auto names = dated_calendar::weekdays();
  for (int i = 0; i < 7; ++i) {
    auto* label = Gtk::make_managed<Gtk::Label>(names[static_cast<std::size_t>(i)]);
    label->get_style_context()->add_class("quillet-calendar-weekday");
    label->set_margin_top(4);
    label->set_margin_bottom(4);
    table->attach(*label, i, 0);
  }
  const auto cells = dated_calendar::monthCells(month_);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Row 0 holds the weekday names, so index 10 lands in column 3 of row 2.
    const int column = static_cast<int>(i % 7), row = 1 + static_cast<int>(i / 7);
    if (!cells[i]) {
      auto* empty = Gtk::make_managed<Gtk::Box>();
      empty->set_name("day-empty");
      table->attach(*empty, column, row);
      continue;
    }
    const Day day = *cells[i];
    Gtk::Widget* cell = dayCell(day);
    // Keeps the look the cell was made with, which update() compares with the current one.
    cells_[main::isoDate(day)] = ShownCell{day, cell, column, row, cellLook(day)};
    table->attach(*cell, column, row);
  }
  grid_ = table;
  return table;
}

// Only makes the widget; grid() and update() attach it and record it in cells_.
Gtk::Widget* DatedCalendar::dayCell(Day day) {
  const SourceState& record = request_.state->of(request_.source.id);
  const AppLocalizations& m = L10n::current();
  const auto look = dated_calendar::dayLook(inLibrary(day),
                                            datedOffers(request_.source, record, day, fetchNow()));
  const bool busy = FeedFetches::of(request_.source.id).busy(FeedFetches::dayKey(day));
  auto* cell = Gtk::make_managed<DayCell>(day, look, day == today_, busy);
  if (look == dated_calendar::DayLook::inLibrary) {
    cell->set_tooltip_text(m.calendarDayInLibrary(dated_calendar::longDay(day)));
  } else if (look == dated_calendar::DayLook::open) {
    cell->set_tooltip_text(m.calendarGetDay(dated_calendar::longDay(day)));
    cell->signal_clicked().connect([this, day] {
      // A day being fetched can still look open and keep its handler, so a second click is dropped
      // here.
      if (FeedFetches::of(request_.source.id).busy(FeedFetches::dayKey(day))) return;
      browse_parts::afterClick(*this, [this, day] { get(day).detach(); });
    });
  }
  return cell;
}

Gtk::Widget* DatedCalendar::legend() {
  const AppLocalizations& m = L10n::current();
  // The two keys go onto two lines when one is too narrow for both.
  auto* row = Gtk::make_managed<WrapBox>(16, 8);
  row->set_name("calendar-legend");
  row->set_margin_top(12);
  auto entry = [](Gtk::Widget& mark, const std::string& text) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    mark.set_valign(Gtk::ALIGN_CENTER);
    box->pack_start(mark, false, false);
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->get_style_context()->add_class("quillet-calendar-legend");
    box->pack_start(*label, false, false);
    return box;
  };
  row->append(*entry(*glyph("check_circle-fill", 16, libraryColor()), m.calendarLegendInLibrary()));
  // An empty box: its look comes from the style class alone.
  auto* key = Gtk::make_managed<Gtk::Box>();
  key->get_style_context()->add_class("quillet-calendar-key");
  row->append(*entry(*key, m.calendarLegendTapToAdd()));
  return row;
}

}  // namespace quillet
