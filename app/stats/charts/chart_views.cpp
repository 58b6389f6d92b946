/*
 * Puts the chart painters on screen as GTK widgets. The chart widgets keep the numbers they were
 * built with and make a fresh painter for each draw, so the colours come from the theme in force
 * at that moment and a theme change needs no more than a queued redraw. The heat map also keeps
 * how many weeks fit its width: its size handler updates that count, and both the painter and the
 * spoken label read it.
 */
#include "stats/charts/chart_views.hpp"

#include <atkmm/object.h>
#include <gtkmm/stylecontext.h>

#include "game/solver/time_format.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

Gtk::Label* legendText(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_xalign(0);
  label->get_style_context()->add_class("quillet-stats-legend");
  return label;
}

// Keeps a drawing area's own pixels in step with the theme.
void repaintOnTheme(Gtk::Widget& widget) {
  // The lambda holds a bare reference, so the slot is tied to the widget and dropped when the
  // widget is destroyed. Without that, the next theme change would call into a dead widget.
  signal_theme_changed().connect(sigc::track_obj([&widget] { widget.queue_draw(); }, widget));
}

}  // namespace

Argb chartTileColor() {
  return (themeColors().dark ? Palette::dark() : Palette::light()).tint;
}

Argb chartPrimaryColor() {
  return toArgb(themeColors().primary);
}

ChartSwatch::ChartSwatch(ChartPaint paint, int size, double radius)
    : paint_(paint), radius_(radius) {
  set_size_request(size, size);
  // The alignments keep the swatch at its requested size. If a box stretched it to the height of
  // the text beside it, the drawing, which fills the whole allocation, would no longer be square.
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
}

bool ChartSwatch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  cairo_t* c = cr->cobj();
  roundedRect(c, 0, 0, get_allocated_width(), get_allocated_height(), radius_);
  paint_.use(c);
  cairo_fill(c);
  return true;
}

WrapBox* statsWrapRow(int spacing) {
  return Gtk::make_managed<WrapBox>(spacing, spacing);
}

void addToStatsWrap(WrapBox& row, Gtk::Widget& child) {
  row.append(child);
}

Gtk::Widget* chartLegend(const std::vector<std::pair<ChartPaint, std::string>>& entries) {
  auto* flow = statsWrapRow(4);
  flow->setSpacing(16);
  for (const auto& [paint, text] : entries) {
    auto* entry = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    entry->pack_start(*Gtk::make_managed<ChartSwatch>(paint), false, false);
    entry->pack_start(*legendText(text), false, false);
    addToStatsWrap(*flow, *entry);
  }
  return flow;
}

Heatmap::Heatmap(const std::map<Day, std::int64_t>& dayCounts, Day today)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), dayCounts_(dayCounts), today_(today) {
  // Four weeks are the fewest that weeksFor gives, so the drawing can shrink to 4 × 17 − 3 = 65
  // pixels wide and still hold its columns.
  area_.set_size_request(static_cast<int>(heat::widthFor(4)), static_cast<int>(heat::height));
  area_.set_hexpand(true);
  area_.set_name("stats-heatmap-drawing");
  area_.signal_size_allocate().connect(
      [this](Gtk::Allocation& allocation) { fit(allocation.get_width()); });
  area_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    painter().paint(cr->cobj());
    return true;
  });
  repaintOnTheme(area_);
  pack_start(area_, false, false);
  // Width 0 yields the minimum of four weeks, so the accessible name is set before the first size
  // allocation.
  fit(0);

  const AppLocalizations& m = L10n::current();
  auto* key = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  key->set_halign(Gtk::ALIGN_START);
  auto* less = legendText(m.statsLess());
  less->set_margin_end(2);
  key->pack_start(*less, false, false);
  // The four levels are the values heat::level can return, from no solves to three or more.
  for (int level = 0; level <= 3; ++level) {
    key->pack_start(*Gtk::make_managed<ChartSwatch>(heat::shade(level, chartTileColor())), false,
                    false);
  }
  auto* more = legendText(m.statsMore());
  more->set_margin_start(2);
  key->pack_start(*more, false, false);
  pack_start(*key, false, false);
}

// Works out the weeks for a new width: 300 pixels give ⌊303 ÷ 17⌋ = 17 weeks, which take 286. The
// name is set on every call because the first one finds weeks_ already at 4. The redraw is queued
// only when the count changes.
void Heatmap::fit(int width) {
  const int weeks = heat::weeksFor(width);
  const bool changed = weeks != weeks_;
  weeks_ = weeks;
  area_.get_accessible()->set_name(spokenLabel());
  if (changed) area_.queue_draw();
}

// The painter points at dayCounts_ instead of owning a copy, so it must not outlive this widget.
HeatPainter Heatmap::painter() const {
  return HeatPainter(dayCounts_, today_, weeks_, chartTileColor());
}

std::string Heatmap::spokenLabel() const {
  // Counting starts at the first Monday shown, so solves older than the visible columns are left
  // out of the spoken number.
  const int days = heat::solvedDays(dayCounts_, heat::startOf(today_, weeks_));
  return L10n::current().statsHeatmapSemantics(days, weeks_);
}

BarView::BarView(double value, std::optional<double> second, int height)
    : value_(value), second_(second) {
  // A width of −1 sets no minimum of its own; the bar takes what the layout gives it and reads
  // that size back when drawing.
  set_size_request(-1, height);
  set_hexpand(true);
  repaintOnTheme(*this);
}

bool BarView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  BarsPainter(value_, second_, chartPrimaryColor(), chartTileColor())
      .paint(cr->cobj(), get_allocated_width(), get_allocated_height());
  return true;
}

TrendView::TrendView(std::vector<std::int64_t> seconds)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10), seconds_(std::move(seconds)) {
  set_size_request(-1, 140);
  // Made here only for its extremes, so that the two labels and the drawn line agree on the
  // fastest and slowest times. It reads seconds_, since the parameter has already been moved from.
  const TrendPainter shape = painter();
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The fastest time sits at the top, beside the upper guide line where the chart puts it;
  // the slowest at the bottom, beside the lower one.
  top_ = Gtk::make_managed<Gtk::Label>(formatTime(shape.fastest()));
  bottom_ = Gtk::make_managed<Gtk::Label>(formatTime(shape.slowest()));
  top_->set_name("stats-trend-fastest");
  bottom_->set_name("stats-trend-slowest");
  for (Gtk::Label* label : {top_, bottom_}) {
    label->set_xalign(1);
    TextStyles::caption(*label);
  }
  top_->set_valign(Gtk::ALIGN_START);
  bottom_->set_valign(Gtk::ALIGN_END);
  // Both labels expand and so share the column's height between them, while their vertical
  // alignments push them to its outer ends.
  column->pack_start(*top_, true, true);
  column->pack_end(*bottom_, true, true);
  pack_start(*column, false, false);
  chart_.set_hexpand(true);
  chart_.set_name("stats-trend-chart");
  chart_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    // The size is that of the chart alone, not of the whole row, which also holds the labels.
    painter().paint(cr->cobj(), chart_.get_allocated_width(), chart_.get_allocated_height());
    return true;
  });
  repaintOnTheme(chart_);
  pack_start(chart_, true, true);
}

TrendPainter TrendView::painter() const {
  return TrendPainter(seconds_, chartPrimaryColor(), toArgb(themeColors().outlineVariant));
}

CleanBar::CleanBar(std::int64_t clean, std::int64_t helped) : clean_(clean), helped_(helped) {
  set_size_request(-1, 18);
  set_hexpand(true);
  set_name("stats-clean-bar");
  repaintOnTheme(*this);
}

CleanBarPainter CleanBar::painter() const {
  return CleanBarPainter(clean_, helped_, chartPrimaryColor());
}

bool CleanBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  painter().paint(cr->cobj(), get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace quillet
