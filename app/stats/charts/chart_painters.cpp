/*
 * Paints the statistics charts with cairo: a heat grid of days, a bar with an optional second
 * value, a trend line and a bar split into two shares. Each painter holds its inputs, works out
 * its geometry while painting and restores the cairo state afterwards. ChartPaint sets the colour,
 * and roundedRect supplies the path for cells, bars and the clip. The shouldRepaint methods
 * compare a painter's inputs with those of an earlier one.
 */
#include "stats/charts/chart_painters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

// Cairo wants channels from 0 to 1, hence the division. Transparency comes from `opacity` alone;
// an alpha inside `color` is not read.
void ChartPaint::use(cairo_t* cr) const {
  cairo_set_source_rgba(cr, color::red(color) / 255.0, color::green(color) / 255.0,
                        color::blue(color) / 255.0, opacity);
}

void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // Limits the radius to half the shorter side and keeps it from going below 0. A bar 6 wide and
  // 12 high with radius 6 is drawn with 3.
  const double r = std::max(0.0, std::min(radius, std::min(width, height) / 2));
  constexpr double quarter = std::numbers::pi / 2;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - r, y + r, r, -quarter, 0);
  cairo_arc(cr, x + width - r, y + height - r, r, 0, quarter);
  cairo_arc(cr, x + r, y + height - r, r, quarter, 2 * quarter);
  cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
  cairo_close_path(cr);
}

namespace heat {

int weeksFor(double width) {
  // The last column needs no gap after it, so one gap is added to the width before dividing. The
  // clamp gives at least 4 weeks, even where they do not fit.
  const double weeks = std::floor((std::max(0.0, width) + gap) / pitch);
  return static_cast<int>(std::clamp(weeks, 4.0, 26.0));
}

Day startOf(Day today, int weeks) {
  // The current week is the last column, so the start lies weeks - 1 weeks before it: 4 weeks give
  // 7 - 28 = -21 days.
  return streaks::addDays(streaks::weekStart(today), 7 - 7L * weeks);
}

int level(std::int64_t solves) {
  return static_cast<int>(std::clamp<std::int64_t>(solves, 0, 3));
}

ChartPaint shade(int level, Argb tile) {
  switch (level) {
    case 0:
      return {tile, 1};
    case 1:
      return {chart_colors::amber, 0.55};
    case 2:
      return {chart_colors::orange, 0.7};
    default:
      return {chart_colors::orange, 1};
  }
}

int solvedDays(const std::map<Day, std::int64_t>& dayCounts, Day start) {
  int days = 0;
  // Starts at the first entry on or after `start`. Entries with a count of 0 do not add a day.
  for (auto it = dayCounts.lower_bound(start); it != dayCounts.end(); ++it) {
    if (it->second > 0) ++days;
  }
  return days;
}

}  // namespace heat

// Keeps the map's address, so the map must outlive the painter. start_ is worked out from the
// clamped weeks_, which must therefore be declared before it.
HeatPainter::HeatPainter(const std::map<Day, std::int64_t>& dayCounts, Day today, int weeks,
                         Argb tile)
    : dayCounts_(&dayCounts),
      today_(today),
      weeks_(std::clamp(weeks, 4, 26)),
      start_(heat::startOf(today, weeks_)),
      tile_(tile) {}

std::vector<HeatPainter::Cell> HeatPainter::cells() const {
  std::vector<Cell> out;
  out.reserve(static_cast<std::size_t>(weeks_) * 7);
  // One lookup walks the map alongside the days, which only go forward.
  auto next = dayCounts_->lower_bound(start_);
  for (int column = 0; column < weeks_; ++column) {
    for (int row = 0; row < 7; ++row) {
      const Day day = streaks::addDays(start_, 7L * column + row);
      // Days run forward, so the first one after today ends the grid and leaves the last column
      // short. With 4 weeks and today the third day of its week there are 24 cells.
      if (day > today_) return out;
      while (next != dayCounts_->end() && next->first < day) ++next;
      const std::int64_t solves =
          next != dayCounts_->end() && next->first == day ? next->second : 0;
      out.push_back(Cell{column, row, day, heat::level(solves)});
    }
  }
  return out;
}

void HeatPainter::paint(cairo_t* cr) const {
  cairo_save(cr);
  for (const Cell& cell : cells()) {
    roundedRect(cr, heat::pitch * cell.column, heat::pitch * cell.row, heat::cell, heat::cell,
                heat::radius);
    heat::shade(cell.level, tile_).use(cr);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

bool HeatPainter::shouldRepaint(const HeatPainter& previous) const {
  return dayCounts_ != previous.dayCounts_ || weeks_ != previous.weeks_ ||
         today_ != previous.today_ || tile_ != previous.tile_;
}

double BarsPainter::extent(double fraction, double width) {
  // A fraction from a division by zero would pass through the clamp as NaN. The lower limit leaves
  // a stub visible even for 0.
  if (!std::isfinite(fraction)) fraction = 0;
  return width * std::clamp(fraction, minimum, 1.0);
}

void BarsPainter::paint(cairo_t* cr, double width, double height) const {
  cairo_save(cr);
  const double radius = height / 2;
  roundedRect(cr, 0, 0, width, height, radius);
  ChartPaint{track_, 1}.use(cr);
  cairo_fill(cr);
  // The second value is painted first and paler, so the main bar lies over it and only a longer
  // second value shows.
  if (second_) {
    roundedRect(cr, 0, 0, extent(*second_, width), height, radius);
    ChartPaint{color_, 0.35}.use(cr);
    cairo_fill(cr);
  }
  roundedRect(cr, 0, 0, extent(value_, width), height, radius);
  ChartPaint{color_, 1}.use(cr);
  cairo_fill(cr);
  cairo_restore(cr);
}

bool BarsPainter::shouldRepaint(const BarsPainter& previous) const {
  return value_ != previous.value_ || second_ != previous.second_ || color_ != previous.color_ ||
         track_ != previous.track_;
}

TrendPainter::TrendPainter(std::vector<std::int64_t> values, Argb color, Argb guide)
    : values_(std::move(values)), color_(color), guide_(guide) {
  if (!values_.empty()) {
    const auto [low, high] = std::minmax_element(values_.begin(), values_.end());
    min_ = *low;
    max_ = *high;
  }
}

// Spreads the points evenly over the width: of 5 values at width 200 the second lies at x = 50,
// and a single value goes to the middle. The span is at least 1, so a series of equal values does
// not divide by zero.
std::pair<double, double> TrendPainter::at(std::size_t i, double width, double height) const {
  const std::size_t n = values_.size();
  const double x = n > 1 ? width * static_cast<double>(i) / static_cast<double>(n - 1) : width / 2;
  const double span = std::max<double>(1, static_cast<double>(max_ - min_));
  const double value = i < n ? static_cast<double>(values_[i]) : static_cast<double>(min_);
  const double y = inset + (height - 2 * inset) * (value - static_cast<double>(min_)) / span;
  return {x, y};
}

void TrendPainter::paint(cairo_t* cr, double width, double height) const {
  cairo_save(cr);
  ChartPaint{guide_, 1}.use(cr);
  cairo_set_line_width(cr, 1);
  // The guides mark the two heights between which at() places the points.
  for (double y : {inset, height - inset}) {
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, width, y);
  }
  cairo_stroke(cr);
  if (!values_.empty()) {
    ChartPaint{color_, 1}.use(cr);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const auto [x, y] = at(i, width, height);
      if (i == 0) {
        cairo_move_to(cr, x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
    }
    cairo_stroke(cr);
    // The dots need a pass of their own, since the line is one stroked path. The new sub-path
    // keeps neighbouring dots from being joined.
    for (std::size_t i = 0; i < values_.size(); ++i) {
      const auto [x, y] = at(i, width, height);
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, 3, 0, 2 * std::numbers::pi);
    }
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

bool TrendPainter::shouldRepaint(const TrendPainter& previous) const {
  return values_ != previous.values_ || color_ != previous.color_ || guide_ != previous.guide_;
}

double CleanBarPainter::cleanWidth(double width) const {
  const std::int64_t all = clean_ + helped_;
  if (all <= 0 || clean_ <= 0) return 0;
  // With 3 clean, 1 helped and a width of 200 the clean part is 150 wide.
  return width * static_cast<double>(clean_) / static_cast<double>(all);
}

void CleanBarPainter::paint(cairo_t* cr, double width, double height) const {
  if (clean_ + helped_ <= 0) return;
  cairo_save(cr);
  roundedRect(cr, 0, 0, width, height, radius);
  // The clip rounds the bar's outer corners while the two rectangles meet in a straight edge; the
  // restore at the end lifts it.
  cairo_clip(cr);
  const double split = cleanWidth(width);
  if (clean_ > 0) {
    cairo_rectangle(cr, 0, 0, split, height);
    ChartPaint{cleanColor_, 1}.use(cr);
    cairo_fill(cr);
  }
  if (helped_ > 0) {
    cairo_rectangle(cr, split, 0, width - split, height);
    ChartPaint{chart_colors::amber, 1}.use(cr);
    cairo_fill(cr);
  }
  cairo_restore(cr);
}

}  // namespace quillet
