#pragma once

// The chart cards under the stats page's headline: which of them show, in which order,
// and the area that lays them out in two columns when there is room.

#include <gtkmm/box.h>
#include <gtkmm/grid.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stats/log/solve.hpp"

namespace quillet {

class Settings;
class StatsSummary;

// A card with a title (16, bold) over its body; `key` names it.
Gtk::Box* statsCard(const std::string& title, Gtk::Widget& body, const std::string& key);

// Cards side by side in two equal columns from an available width of 760 on, else one
// under the other; 16 apart both ways.
class StatsCardArea : public Gtk::Grid {
 public:
  // `columns`: the layout to start with (the page's last), until the width is known.
  explicit StatsCardArea(const std::vector<Gtk::Widget*>& cards, int columns = 1);
  static int columnsFor(int width) { return width >= 760 ? 2 : 1; }
  int columns() const { return columns_; }
  const std::vector<Gtk::Widget*>& cards() const { return cards_; }

 private:
  void place(int columns);

  std::vector<Gtk::Widget*> cards_;
  int columns_ = 1;
  sigc::connection pending_;
};

struct StatsCardsInput {
  const StatsSummary& summary;
  const Settings& settings;
  bool feedChosen = false;
  Day today;
  std::function<std::string(std::string_view)> nameOf;  // a feed's display name
};

// Changes a built card in place to show the figures of another input: texts that differ,
// bars and charts painted again. False, with the card possibly half changed, when it
// cannot show them without being built again (its rows are not the same).
using StatsCardUpdate = std::function<bool(const StatsCardsInput&)>;

// The keys of the cards whose conditions hold, in their order: solving days, times by
// weekday, the trend, clean and with help, solves by feed, times by grid size.
std::vector<std::string> statsCardKeys(const StatsCardsInput& input);

// Those cards; with `updates`, each card's update is appended in the same order.
std::vector<Gtk::Widget*> statsCards(const StatsCardsInput& input,
                                     std::vector<StatsCardUpdate>* updates = nullptr);

}  // namespace quillet
