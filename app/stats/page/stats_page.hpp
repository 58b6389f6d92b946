#pragma once

// The stats page: what the solve log says about the user's solving, for all feeds or
// for one chosen in its feed picker. Its headline holds the current and best streak and
// the counts, its cards the charts, and with one feed chosen it carries that feed's
// streak controls. Everything is computed afresh from the solve log at every build.

#include <gtkmm/box.h>
#include <gtkmm/menu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async.hpp"
#include "stats/log/solve.hpp"
#include "stats/summary/stats_summary.hpp"

namespace quillet {

class PageBody;

namespace stats_page {
class SourceLookup;
}
class Settings;
class StreakControls;

class StatsPage : public Gtk::Box {
 public:
  StatsPage(std::shared_ptr<Settings> settings, std::optional<std::string> feed);
  ~StatsPage() override;

  // The chosen feed, none for all feeds.
  const std::optional<std::string>& feed() const { return feed_; }
  // What the feed picker does: none (or the empty text) is all feeds. Builds the page.
  void chooseFeed(std::optional<std::string> feed);
  // Computes the figures again and builds the page from them.
  void rebuild();

  // The settings dialog at its stats group; the page builds again once it has closed.
  Task<void> options();
  // The set-streak dialog for a feed; its answer becomes the feed's hand-set streak.
  Task<void> setStreak(std::string feed, StreakKind kind);

  // What the last build showed (tests and the probe).
  const StatsSummary& summary() const { return summary_; }
  const std::vector<std::string>& feeds() const { return feeds_; }
  std::size_t builds() const { return builds_; }
  // The feed picker's menu (tests open it through its button); its entries are made when
  // it first opens.
  Gtk::Menu* feedMenu() const { return feedMenu_.get(); }
  StreakControls* streakControls() const { return controls_; }

  // Called with the chosen feed whenever the picker changes it.
  std::function<void(const std::optional<std::string>&)> onFeedChanged;

  Lifetime::Token token() const { return lifetime_.token(); }

 private:
  std::vector<Gtk::Widget*> build();
  Gtk::Widget* picker();
  void fillFeedMenu();
  // Fills the feed menu unless it has its entries already.
  void fillFeedMenuOnce();
  Gtk::Widget* headline();
  Gtk::Widget* message(std::string_view icon, const std::string& title, const std::string& body,
                       bool withOptions, const std::string& key);
  Gtk::Widget* controlsCard();
  std::string nameOf(std::string_view id) const;

  std::shared_ptr<Settings> settings_;
  std::optional<std::string> feed_;
  StatsSummary summary_;
  std::vector<std::string> feeds_;
  Day today_;
  std::size_t builds_ = 0;
  int columns_ = 1;
  PageBody* body_ = nullptr;
  std::unique_ptr<Gtk::Menu> feedMenu_;
  // The feeds as the last build read them, for their names.
  std::unique_ptr<stats_page::SourceLookup> sources_;
  StreakControls* controls_ = nullptr;
  Lifetime lifetime_;
};

namespace stats_page {

// Pushes the stats page (inside the back keys) on the navigator that holds `context`, or
// the application's; completes when the page has left the navigator. `settings` none:
// the live settings.
Task<void> openStats(Watched<Gtk::Widget> context, std::shared_ptr<Settings> settings,
                     std::optional<std::string> feed = std::nullopt);

// Installs the page's style sheet (once; again after each theme change).
void installStatsStyle();

}  // namespace stats_page

}  // namespace quillet
