/*
 * Builds the chart cards of the stats page and the grid that holds them. statsCardKeys picks keys
 * from the settings and the summary, and statsCards runs the maker paired with each key. A maker
 * builds the widgets and leaves an update closure that writes figures into them; a maker with rows
 * fixes their number then, and its closure returns false once an input needs another number. The
 * closures keep plain pointers to the card's widgets, so they may run only while the card lives.
 * StatsCardArea places the finished cards and moves them between one and two columns as its width
 * changes.
 */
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
  // Without a limit the natural width of a wrapping label follows its whole text. One character
  // keeps that request small, and the expand flag below then gives the name whatever width the
  // figure leaves.
  name.set_max_width_chars(1);
  name.set_hexpand(true);
  figure.set_xalign(1);
  figure.set_valign(Gtk::ALIGN_START);
  row->pack_start(name, true, true);
  row->pack_end(figure, false, false);
  return row;
}

void setChangedName(Gtk::Widget& widget, const std::string& name) {
  // In GTK 3 a widget's name is also its CSS id, so it is set only when it differs and an update
  // that changes nothing leaves the styling alone.
  if (widget.get_name() != name) widget.set_name(name);
}

std::string bestAverageText(const TimeStat& times) {
  return L10n::current().statsBestAverage(formatTime(times.best), formatTime(times.average));
}

Gtk::Label* bestAverage() {
  auto* label = text("", "quillet-stats-legend");
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_RIGHT);
  return label;
}

Gtk::Box* column(int spacing) {
  return Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, spacing);
}

// Each card is built with its rows and without its figures, which its update then fills
// in: the same code shows the figures of the first build and of every later one.

Gtk::Widget* heatmapCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  auto* map = Gtk::make_managed<Heatmap>(in.summary.dayCounts, in.today);
  // Captures the chart alone: StatsCardsInput holds references, so the closure reads the input of
  // each call and keeps nothing of the one the card was built with. There are no rows to match,
  // hence the plain true.
  update = [map](const StatsCardsInput& in) {
    map->setDays(in.summary.dayCounts, in.today);
    return true;
  };
  return statsCard(L10n::current().statsHeatmap(), *map, "stats-heatmap");
}

// A row of a bar card: a name and a figure over a bar, added to `body`; the name's
// label for the caller to shape.
struct BarRow {
  Gtk::Box* entry;
  Gtk::Label* name;
  Gtk::Label* figure;
  BarView* bar;
};

BarRow barRow(Gtk::Box& body, Gtk::Label* figure, std::optional<double> second, int height) {
  // The name and the bar start without figures. The weekday card passes 0 as `second` and later
  // sets both values; the feed card passes none and sets only the first.
  BarRow row{column(6), text(""), figure, Gtk::make_managed<BarView>(0, second, height)};
  row.entry->pack_start(*figureRow(*row.name, *row.figure), false, false);
  row.entry->pack_start(*row.bar, false, false);
  body.pack_start(*row.entry, false, false);
  return row;
}

// The weekdays that have times, Monday first.
std::vector<int> timedWeekdays(const StatsSummary& summary) {
  std::vector<int> weekdays;
  for (const auto& [weekday, times] : summary.weekdayTimes) {
    if (weekday >= 1 && weekday <= 7) weekdays.push_back(weekday);
  }
  std::sort(weekdays.begin(), weekdays.end());
  // unique drops only equal neighbours, so the sort has to come first: 7, 1, 1 becomes 1, 1, 7 and
  // then 1, 7.
  weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
  return weekdays;
}

Gtk::Widget* weekdayCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  const AppLocalizations& m = L10n::current();
  auto* body = column(12);
  const Argb primary = chartPrimaryColor();
  body->pack_start(
      *chartLegend({{{primary, 1}, m.statsBest()}, {{primary, 0.35}, m.statsAverage()}}), false,
      false);
  // The rows stand in weekday order; an update gives each row its weekday again.
  std::vector<BarRow> rows;
  // Only the number of rows matters here, so the loop just counts down; the rows are alike until
  // the update names them.
  for (std::size_t i = timedWeekdays(in.summary).size(); i > 0; --i) {
    rows.push_back(barRow(*body, bestAverage(), 0, 14));
  }
  update = [rows = std::move(rows)](const StatsCardsInput& in) {
    const auto& all = in.summary.weekdayTimes;
    const std::vector<int> weekdays = timedWeekdays(in.summary);
    // Checked before a label is touched: with another number of weekdays the card must be built
    // again.
    if (weekdays.size() != rows.size()) return false;
    // Starting from 1 keeps the divisions below from dividing by zero when the averages are 0. The
    // largest average fills its bar: with averages of 600 and 300 the second row's average reaches
    // 0.5, and a best time of 150 in that row reaches 0.25.
    std::int64_t max = 1;
    for (const auto& [weekday, times] : all) max = std::max(max, times.average);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BarRow& row = rows[i];
      const int weekday = weekdays[i];
      // The search cannot miss, since timedWeekdays took its numbers from this same list. If a
      // weekday occurs twice, its first entry is shown.
      const auto found = std::find_if(all.begin(), all.end(),
                                      [weekday](const auto& e) { return e.first == weekday; });
      const TimeStat& times = found->second;
      setChangedName(*row.entry, "stats-weekday-row-" + std::to_string(weekday));
      setChangedText(*row.name, stats_page::weekdayName(weekday));
      setChangedText(*row.figure, bestAverageText(times));
      row.bar->setValues(double(times.best) / double(max), double(times.average) / double(max));
    }
    return true;
  };
  // Fills in the first figures. The rows were counted from this same input, so the counts agree
  // and the result needs no check.
  update(in);
  return statsCard(m.statsWeekdayTimes(), *body, "stats-weekday");
}

std::vector<std::int64_t> trendSeconds(const StatsSummary& summary) {
  std::vector<std::int64_t> values;
  values.reserve(summary.trend.size());
  // Keeps the summary's order and drops the first half of each pair, which the chart does not
  // take.
  for (const auto& [at, seconds] : summary.trend) values.push_back(seconds);
  return values;
}

Gtk::Widget* trendCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  const AppLocalizations& m = L10n::current();
  auto* body = column(10);
  auto* caption = text("");
  caption->set_line_wrap(true);
  caption->set_max_width_chars(1);
  TextStyles::caption(*caption);
  body->pack_start(*caption, false, false);
  auto* view = Gtk::make_managed<TrendView>(trendSeconds(in.summary));
  body->pack_start(*view, false, false);
  update = [caption, view](const StatsCardsInput& in) {
    std::vector<std::int64_t> values = trendSeconds(in.summary);
    // The count has to be read before the next line moves the values into the chart.
    setChangedText(*caption, L10n::current().statsTrendLine(static_cast<int>(values.size())));
    view->setSeconds(std::move(values));
    return true;
  };
  update(in);
  return statsCard(m.statsFamilyTimes(), *body, "stats-trend");
}

Gtk::Widget* cleanCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  const AppLocalizations& m = L10n::current();
  auto* body = column(10);
  auto* bar = Gtk::make_managed<CleanBar>(in.summary.clean, in.summary.helped);
  body->pack_start(*bar, false, false);
  std::vector<Gtk::Label*> shares;
  // The legend is made with blank texts and hands its labels back through `shares`. The update
  // relies on their order matching the entries: index 0 is the clean share, index 1 the helped
  // one.
  auto* legend =
      chartLegend({{{chartPrimaryColor(), 1}, ""}, {{chart_colors::amber, 1}, ""}}, &shares);
  legend->set_name("stats-clean-legend");
  body->pack_start(*legend, false, false);
  // This text does not depend on the figures, so the update leaves it alone.
  auto* note = text(m.statsCleanNote());
  note->set_line_wrap(true);
  note->set_max_width_chars(1);
  TextStyles::caption(*note);
  body->pack_start(*note, false, false);
  update = [bar, shares = std::move(shares)](const StatsCardsInput& in) {
    const AppLocalizations& m = L10n::current();
    bar->setCounts(in.summary.clean, in.summary.helped);
    const auto [clean, helped] = stats_page::cleanPercents(in.summary.clean, in.summary.helped);
    setChangedText(*shares[0], m.statsCleanShare(stats_page::percentText(clean)));
    setChangedText(*shares[1], m.statsHelpedShare(stats_page::percentText(helped)));
    return true;
  };
  update(in);
  return statsCard(m.statsFamilyClean(), *body, "stats-clean");
}

Gtk::Widget* perFeedCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  auto* body = column(12);
  // The rows stand in the feeds' order, which an update may change: it gives each row its
  // feed again.
  std::vector<BarRow> rows;
  // The limit of 10 must be the same as in the update below; otherwise a long feed list would give
  // differing row counts and each update would ask for a new card.
  for (std::size_t i = stats_page::topFeeds(in.summary.feedCounts, 10).size(); i > 0; --i) {
    BarRow row = barRow(*body, text("", "quillet-stats-bold"), std::nullopt, 10);
    row.name->set_lines(2);
    row.name->set_ellipsize(Pango::ELLIPSIZE_END);
    rows.push_back(row);
  }
  update = [rows = std::move(rows)](const StatsCardsInput& in) {
    const auto top = stats_page::topFeeds(in.summary.feedCounts, 10);
    // The test for an empty list also guards top.front() on the next line.
    if (top.empty() || top.size() != rows.size()) return false;
    // topFeeds puts the largest count first, so the first bar is full; with counts of 40 and 10
    // the second bar stands at 0.25. The floor of 1 avoids a division by zero.
    const double max = double(std::max<std::int64_t>(1, top.front().second));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& [feed, count] = top[i];
      const BarRow& row = rows[i];
      setChangedName(*row.entry, "stats-feed-row-" + feed);
      // An input without a name function shows the feed's id instead.
      setChangedText(*row.name, in.nameOf ? in.nameOf(feed) : feed);
      setChangedText(*row.figure, stats_page::statNumber(count));
      row.bar->setValues(double(count) / max, std::nullopt);
    }
    return true;
  };
  update(in);
  return statsCard(L10n::current().statsPerFeed(), *body, "stats-per-feed");
}

Gtk::Widget* bySizeCard(const StatsCardsInput& in, StatsCardUpdate& update) {
  auto* body = column(10);
  // The rows stand in the sizes' order; an update gives each row its size again.
  struct Row {
    Gtk::Box* row;
    Gtk::Label* size;
    Gtk::Label* figure;
  };
  std::vector<Row> rows;
  for (std::size_t i = in.summary.sizeTimes.size(); i > 0; --i) {
    // The labels must exist before figureRow can join them, so the box pointer starts as null and
    // is set on the next line.
    Row row{nullptr, text(""), bestAverage()};
    row.row = figureRow(*row.size, *row.figure);
    body->pack_start(*row.row, false, false);
    rows.push_back(row);
  }
  update = [rows = std::move(rows)](const StatsCardsInput& in) {
    const auto& sizes = in.summary.sizeTimes;
    // Row i takes entry i in the order the summary gives, so a different length cannot be shown in
    // these rows.
    if (sizes.size() != rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& [size, times] = sizes[i];
      setChangedName(*rows[i].row, "stats-size-row-" + size);
      setChangedText(*rows[i].size, size);
      setChangedText(*rows[i].figure, bestAverageText(times));
    }
    return true;
  };
  update(in);
  return statsCard(L10n::current().statsBySize(), *body, "stats-by-size");
}

}  // namespace

Gtk::Box* statsCard(const std::string& title, Gtk::Widget& body, const std::string& key) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  // The chart cards pass the same strings that statsCardKeys returns, so a card's widget name
  // equals its key.
  card->set_name(key);
  card->get_style_context()->add_class("quillet-card");
  auto* inner = column(12);
  // These are pointers to the four margin setters, so one loop gives each side the same 18.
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

// The clamp matters for the arithmetic below: columns_ is a divisor and must not be 0. Cards fill
// the grid row by row: with two columns the card at index 3 lands in column 1 of row 1, both
// counted from 0.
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
    // Without this test each allocation would queue another move, and place asks for a resize,
    // which brings another allocation: the cycle would not end.
    if (columns == columns_) return;
    // Moving the cards changes the layout, which waits for the allocation to end.
    pending_.disconnect();
    // track_obj ties the slot to this grid, so the idle call is dropped if the grid is destroyed
    // first. Returning false makes it run once.
    pending_ = Glib::signal_idle().connect(sigc::track_obj(
        [this, columns] {
          place(columns);
          return false;
        },
        *this));
  });
}

// Only the grid positions change. The cards stay children of the grid throughout, so they keep
// their state and the pointers held by the update closures stay valid.
void StatsCardArea::place(int columns) {
  columns_ = columns;
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    const int left = static_cast<int>(i) % columns;
    const int top = static_cast<int>(i) / columns;
    // The variable argument list of property names and int values has to end with nullptr.
    gtk_container_child_set(GTK_CONTAINER(gobj()), cards_[i]->gobj(), "left-attach", left,
                            "top-attach", top, nullptr);
  }
  queue_resize();
}

// The order of the tests is the order on the page. StatsPage keeps this list in its layout, so a
// card that appears or goes away leads to a full build rather than an update in place.
std::vector<std::string> statsCardKeys(const StatsCardsInput& in) {
  const Settings& s = in.settings;
  const StatsSummary& summary = in.summary;
  std::vector<std::string> keys;
  if (s.statShown("heatmap")) keys.emplace_back("stats-heatmap");
  // This card and the trend need their own switch as well as the one for times; the size card
  // needs only the latter.
  if (s.statShown("times") && s.statShown("weekdayTimes") && !summary.weekdayTimes.empty()) {
    keys.emplace_back("stats-weekday");
  }
  if (s.statShown("times") && s.statShown("trend") && summary.trend.size() >= 2) {
    keys.emplace_back("stats-trend");
  }
  if (s.statShown("clean") && summary.clean + summary.helped > 0) keys.emplace_back("stats-clean");
  if (s.statShown("counts") && !in.feedChosen && !summary.feedCounts.empty()) {
    keys.emplace_back("stats-per-feed");
  }
  if (s.statShown("times") && !summary.sizeTimes.empty()) keys.emplace_back("stats-by-size");
  return keys;
}

std::vector<Gtk::Widget*> statsCards(const StatsCardsInput& in,
                                     std::vector<StatsCardUpdate>* updates) {
  using Make = Gtk::Widget* (*)(const StatsCardsInput&, StatsCardUpdate&);
  // Pairs a key with the function that builds its card. A new card needs an entry here as well as
  // a key in statsCardKeys, because a key without an entry is passed over silently.
  static const std::pair<std::string_view, Make> makers[] = {
      {"stats-heatmap", heatmapCard},  {"stats-weekday", weekdayCard},
      {"stats-trend", trendCard},      {"stats-clean", cleanCard},
      {"stats-per-feed", perFeedCard}, {"stats-by-size", bySizeCard}};
  std::vector<Gtk::Widget*> cards;
  for (const std::string& key : statsCardKeys(in)) {
    for (const auto& [name, make] : makers) {
      if (name != key) continue;
      StatsCardUpdate update;
      cards.push_back(make(in, update));
      // Appended together with the card, so when `updates` starts empty, updates[i] belongs to
      // cards[i].
      if (updates) updates->push_back(std::move(update));
    }
  }
  return cards;
}

}  // namespace quillet
