#include "stats/page/stats_cards.hpp"

#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "game/solver/time_format.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "stats/charts/chart_views.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/summary/stats_summary.hpp"

namespace quillet {

namespace {

Gtk::Label* text(const std::string& value, const char* styleClass = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>(value);
  label->set_xalign(0);
  if (styleClass) label->get_style_context()->add_class(styleClass);
  return label;
}

// A row: a bold name at the start and a figure at the end.
Gtk::Box* figureRow(Gtk::Label& name, Gtk::Label& figure) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  name.get_style_context()->add_class("quillet-stats-bold");
  name.set_line_wrap(true);
  name.set_max_width_chars(1);
  name.set_hexpand(true);
  figure.set_xalign(1);
  figure.set_valign(Gtk::ALIGN_START);
  row->pack_start(name, true, true);
  row->pack_end(figure, false, false);
  return row;
}

Gtk::Label* bestAverage(const TimeStat& times) {
  auto* label =
      text(L10n::current().statsBestAverage(formatTime(times.best), formatTime(times.average)),
           "quillet-stats-legend");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_RIGHT);
  return label;
}

Gtk::Box* column(int spacing) {
  return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
}

Gtk::Widget* heatmapCard(const StatsCardsInput& in) {
  auto* map = Gtk::make_managed<Heatmap>(in.summary.dayCounts, in.today);
  return statsCard(L10n::current().statsHeatmap(), *map, "stats-heatmap");
}

Gtk::Widget* weekdayCard(const StatsCardsInput& in) {
  const AppLocalizations& m = L10n::current();
  std::int64_t max = 1;
  for (const auto& [weekday, times] : in.summary.weekdayTimes) max = std::max(max, times.average);
  auto* body = column(12);
  const Argb primary = chartPrimaryColor();
  body->pack_start(
      *chartLegend({{{primary, 1}, m.statsBest()}, {{primary, 0.35}, m.statsAverage()}}), false,
      false);
  for (int weekday = 1; weekday <= 7; ++weekday) {
    const auto found = std::find_if(in.summary.weekdayTimes.begin(), in.summary.weekdayTimes.end(),
                                    [weekday](const auto& e) { return e.first == weekday; });
    if (found == in.summary.weekdayTimes.end()) continue;
    const TimeStat& times = found->second;
    auto* entry = column(6);
    entry->set_name("stats-weekday-row-" + std::to_string(weekday));
    entry->pack_start(*figureRow(*text(stats_page::weekdayName(weekday)), *bestAverage(times)),
                      false, false);
    entry->pack_start(*Gtk::make_managed<BarView>(double(times.best) / double(max),
                                                  double(times.average) / double(max), 14),
                      false, false);
    body->pack_start(*entry, false, false);
  }
  return statsCard(m.statsWeekdayTimes(), *body, "stats-weekday");
}

Gtk::Widget* trendCard(const StatsCardsInput& in) {
  const AppLocalizations& m = L10n::current();
  std::vector<std::int64_t> values;
  values.reserve(in.summary.trend.size());
  for (const auto& [at, seconds] : in.summary.trend) values.push_back(seconds);
  auto* body = column(10);
  auto* caption = text(m.statsTrendLine(static_cast<int>(values.size())));
  caption->set_line_wrap(true);
  caption->set_max_width_chars(1);
  TextStyles::caption(*caption);
  body->pack_start(*caption, false, false);
  body->pack_start(*Gtk::make_managed<TrendView>(std::move(values)), false, false);
  return statsCard(m.statsFamilyTimes(), *body, "stats-trend");
}

Gtk::Widget* cleanCard(const StatsCardsInput& in) {
  const AppLocalizations& m = L10n::current();
  auto* body = column(10);
  body->pack_start(*Gtk::make_managed<CleanBar>(in.summary.clean, in.summary.helped), false, false);
  const auto [clean, helped] = stats_page::cleanPercents(in.summary.clean, in.summary.helped);
  auto* legend = chartLegend(
      {{{chartPrimaryColor(), 1}, m.statsCleanShare(stats_page::percentText(clean))},
       {{chart_colors::amber, 1}, m.statsHelpedShare(stats_page::percentText(helped))}});
  legend->set_name("stats-clean-legend");
  body->pack_start(*legend, false, false);
  auto* note = text(m.statsCleanNote());
  note->set_line_wrap(true);
  note->set_max_width_chars(1);
  TextStyles::caption(*note);
  body->pack_start(*note, false, false);
  return statsCard(m.statsFamilyClean(), *body, "stats-clean");
}

Gtk::Widget* perFeedCard(const StatsCardsInput& in) {
  const auto top = stats_page::topFeeds(in.summary.feedCounts, 10);
  const double max = double(std::max<std::int64_t>(1, top.front().second));
  auto* body = column(12);
  for (const auto& [feed, count] : top) {
    auto* entry = column(6);
    entry->set_name("stats-feed-row-" + feed);
    auto* name = text(in.nameOf ? in.nameOf(feed) : feed);
    name->set_lines(2);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    auto* figure = text(stats_page::statNumber(count), "quillet-stats-bold");
    entry->pack_start(*figureRow(*name, *figure), false, false);
    entry->pack_start(*Gtk::make_managed<BarView>(double(count) / max, std::nullopt, 10), false,
                      false);
    body->pack_start(*entry, false, false);
  }
  return statsCard(L10n::current().statsPerFeed(), *body, "stats-per-feed");
}

Gtk::Widget* bySizeCard(const StatsCardsInput& in) {
  auto* body = column(10);
  for (const auto& [size, times] : in.summary.sizeTimes) {
    auto* row = figureRow(*text(size), *bestAverage(times));
    row->set_name("stats-size-row-" + size);
    body->pack_start(*row, false, false);
  }
  return statsCard(L10n::current().statsBySize(), *body, "stats-by-size");
}

}  // namespace

Gtk::Box* statsCard(const std::string& title, Gtk::Widget& body, const std::string& key) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->set_name(key);
  card->get_style_context()->add_class("quillet-card");
  auto* inner = column(12);
  for (auto side : {&Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end,
                    &Gtk::Widget::set_margin_top, &Gtk::Widget::set_margin_bottom}) {
    (inner->*side)(18);
  }
  auto* heading = text(title, "quillet-stats-card-title");
  heading->set_line_wrap(true);
  heading->set_max_width_chars(1);
  inner->pack_start(*heading, false, false);
  inner->pack_start(body, false, false);
  card->pack_start(*inner, true, true);
  return card;
}

StatsCardArea::StatsCardArea(const std::vector<Gtk::Widget*>& cards, int columns)
    : cards_(cards), columns_(std::clamp(columns, 1, 2)) {
  set_name("stats-cards");
  set_row_spacing(16);
  set_column_spacing(16);
  set_column_homogeneous(true);
  set_hexpand(true);
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    cards_[i]->set_hexpand(true);
    const int index = static_cast<int>(i);
    attach(*cards_[i], index % columns_, index / columns_);
  }
  signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const int columns = columnsFor(allocation.get_width());
    if (columns == columns_) return;
    // Moving the cards changes the layout, which waits for the allocation to end.
    pending_.disconnect();
    pending_ = Glib::signal_idle().connect(sigc::track_obj(
        [this, columns] {
          place(columns);
          return false;
        },
        *this));
  });
}

void StatsCardArea::place(int columns) {
  columns_ = columns;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const int left = static_cast<int>(i) % columns;
    const int top = static_cast<int>(i) / columns;
    gtk_container_child_set(GTK_CONTAINER(gobj()), cards_[i]->gobj(), "left-attach", left,
                            "top-attach", top, nullptr);
  }
  queue_resize();
}

std::vector<Gtk::Widget*> statsCards(const StatsCardsInput& in) {
  const Settings& s = in.settings;
  const StatsSummary& summary = in.summary;
  std::vector<Gtk::Widget*> cards;
  if (s.statShown("heatmap")) cards.push_back(heatmapCard(in));
  if (s.statShown("times") && s.statShown("weekdayTimes") && !summary.weekdayTimes.empty()) {
    cards.push_back(weekdayCard(in));
  }
  if (s.statShown("times") && s.statShown("trend") && summary.trend.size() >= 2) {
    cards.push_back(trendCard(in));
  }
  if (s.statShown("clean") && summary.clean + summary.helped > 0) cards.push_back(cleanCard(in));
  if (s.statShown("counts") && !in.feedChosen && !summary.feedCounts.empty()) {
    cards.push_back(perFeedCard(in));
  }
  if (s.statShown("times") && !summary.sizeTimes.empty()) cards.push_back(bySizeCard(in));
  return cards;
}

}  // namespace quillet
