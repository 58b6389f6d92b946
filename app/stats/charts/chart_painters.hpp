#pragma once

// The stats page's charts as plain painters on any cairo surface: the calendar heat map
// of solving days, the bars of counts and times, the trend line of recent solving times
// and the split bar of clean solves against solves with help.

#include <cairo.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/color_scheme.hpp"
#include "stats/log/solve.hpp"

namespace quillet {

// A colour at an opacity.
struct ChartPaint {
  Argb color = 0xFF000000;
  double opacity = 1;
  void use(cairo_t* cr) const;
  bool operator==(const ChartPaint&) const = default;
};

// The colours that carry meaning on the charts.
namespace chart_colors {
inline constexpr Argb amber = 0xFFFBBF24;   // help, the lowest heat level
inline constexpr Argb orange = 0xFFF97316;  // the higher heat levels
}  // namespace chart_colors

// Adds a rectangle with rounded corners (the radius cut to half the shorter side).
void roundedRect(cairo_t* cr, double x, double y, double width, double height, double radius);

namespace heat {

inline constexpr double cell = 14;
inline constexpr double gap = 3;
inline constexpr double pitch = cell + gap;  // 17
inline constexpr double radius = 3;
inline constexpr double height = 7 * pitch - gap;  // 116

// The weeks that fit a width: ⌊(width + 3) ÷ 17⌋, from 4 to 26.
int weeksFor(double width);
// The drawing's width for a number of weeks.
inline double widthFor(int weeks) {
  return weeks * pitch - gap;
}
// The Monday of the first week shown: today's week's Monday, `weeks` − 1 weeks back.
Day startOf(Day today, int weeks);
// 0 for no solves, 1, 2, and 3 for three solves or more.
int level(std::int64_t solves);
// The colour of a level on a tile colour (level 0).
ChartPaint shade(int level, Argb tile);
// The days from `start` on with at least one solve.
int solvedDays(const std::map<Day, std::int64_t>& dayCounts, Day start);

}  // namespace heat

// The calendar of solving days: one column per week from Monday, one row per weekday;
// days after today are left blank.
class HeatPainter {
 public:
  struct Cell {
    int column = 0;
    int row = 0;
    Day day;
    int level = 0;
    bool operator==(const Cell&) const = default;
  };

  HeatPainter(const std::map<Day, std::int64_t>& dayCounts, Day today, int weeks, Argb tile);

  int weeks() const { return weeks_; }
  Day start() const { return start_; }
  double width() const { return heat::widthFor(weeks_); }
  // The cells drawn, column by column.
  std::vector<Cell> cells() const;
  void paint(cairo_t* cr) const;
  bool shouldRepaint(const HeatPainter& previous) const;

 private:
  const std::map<Day, std::int64_t>* dayCounts_;
  Day today_;
  int weeks_;
  Day start_;
  Argb tile_;
};

// A rounded bar on its track: the main fraction in full colour over an optional second
// one at 35 % opacity. A fraction is held between 2 % and the whole width, so even 0
// shows a stub.
class BarsPainter {
 public:
  BarsPainter(double value, std::optional<double> second, Argb color, Argb track)
      : value_(value), second_(second), color_(color), track_(track) {}

  static constexpr double minimum = 0.02;
  // The width the fraction is drawn at in a box `width` wide.
  static double extent(double fraction, double width);

  void paint(cairo_t* cr, double width, double height) const;
  bool shouldRepaint(const BarsPainter& previous) const;

 private:
  double value_;
  std::optional<double> second_;
  Argb color_;
  Argb track_;
};

// The recent solving times, oldest at the left: two guide lines 4 in from the top and
// the bottom, the fastest time on the upper one and the slowest on the lower one.
class TrendPainter {
 public:
  TrendPainter(std::vector<std::int64_t> values, Argb color, Argb guide);

  static constexpr double inset = 4;
  std::int64_t fastest() const { return min_; }
  std::int64_t slowest() const { return max_; }
  // The point of value i in a box of that size.
  std::pair<double, double> at(std::size_t i, double width, double height) const;
  void paint(cairo_t* cr, double width, double height) const;
  bool shouldRepaint(const TrendPainter& previous) const;

 private:
  std::vector<std::int64_t> values_;
  Argb color_;
  Argb guide_;
  std::int64_t min_ = 0;
  std::int64_t max_ = 0;
};

// The share of clean solves: one rounded bar split from the start into the clean part
// and the part with help, their widths in the ratio of the counts.
class CleanBarPainter {
 public:
  CleanBarPainter(std::int64_t clean, std::int64_t helped, Argb cleanColor)
      : clean_(clean), helped_(helped), cleanColor_(cleanColor) {}

  static constexpr double radius = 8;
  // The width of the clean part in a bar `width` wide.
  double cleanWidth(double width) const;
  void paint(cairo_t* cr, double width, double height) const;

 private:
  std::int64_t clean_;
  std::int64_t helped_;
  Argb cleanColor_;
};

}  // namespace quillet
