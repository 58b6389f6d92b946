#pragma once

// The stats page's charts as widgets: each a thin drawing area over its painter, sized as
// the page lays it out, and the legends and swatches that explain them.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kit/wrap_box.hpp"
#include "stats/charts/chart_painters.hpp"

namespace quillet {

// The palette's tile colour (the soft surface) and the theme's colours the charts use.
Argb chartTileColor();
Argb chartPrimaryColor();

// A 12 × 12 square of a colour with slightly rounded corners.
class ChartSwatch : public Gtk::DrawingArea {
 public:
  ChartSwatch(ChartPaint paint, int size = 12, double radius = 3);
  const ChartPaint& paint() const { return paint_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  ChartPaint paint_;
  double radius_;
};

// A row of the page's own that puts its children on more lines when they do not fit, each
// at its natural width, `spacing` apart both ways.
WrapBox* statsWrapRow(int spacing);
void addToStatsWrap(WrapBox& row, Gtk::Widget& child);

// A wrapping row of legend entries: a swatch followed by its text (12.5, muted).
Gtk::Widget* chartLegend(const std::vector<std::pair<ChartPaint, std::string>>& entries);

// The calendar of solving days over the width it is given, with its "Less … More" key.
class Heatmap : public Gtk::Box {
 public:
  Heatmap(const std::map<Day, std::int64_t>& dayCounts, Day today);
  int weeks() const { return weeks_; }
  // The painter for the current width.
  HeatPainter painter() const;
  // What assistive technology reads for the drawing.
  std::string spokenLabel() const;
  Gtk::DrawingArea& drawing() { return area_; }

 private:
  void fit(int width);

  std::map<Day, std::int64_t> dayCounts_;
  Day today_;
  int weeks_ = 4;
  Gtk::DrawingArea area_;
};

// A bar `height` high on its track (see BarsPainter).
class BarView : public Gtk::DrawingArea {
 public:
  BarView(double value, std::optional<double> second, int height);
  double value() const { return value_; }
  std::optional<double> second() const { return second_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double value_;
  std::optional<double> second_;
};

// The recent solving times: the fastest time beside the upper guide line, the slowest
// beside the lower one, and the line chart taking the rest of a row 140 high.
class TrendView : public Gtk::Box {
 public:
  explicit TrendView(std::vector<std::int64_t> seconds);
  const Gtk::Label& topLabel() const { return *top_; }
  const Gtk::Label& bottomLabel() const { return *bottom_; }
  Gtk::DrawingArea& chart() { return chart_; }
  TrendPainter painter() const;

 private:
  std::vector<std::int64_t> seconds_;
  Gtk::Label* top_;
  Gtk::Label* bottom_;
  Gtk::DrawingArea chart_;
};

// The bar of clean solves against solves with help, 18 high.
class CleanBar : public Gtk::DrawingArea {
 public:
  CleanBar(std::int64_t clean, std::int64_t helped);
  CleanBarPainter painter() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::int64_t clean_;
  std::int64_t helped_;
};

}  // namespace quillet
