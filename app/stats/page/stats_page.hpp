#pragma once

// The stats page: what the solve log says about the user's solving, for all feeds or
// for one chosen in its feed picker. Its headline holds the current and best streak and
// the counts, its cards the charts, and with one feed chosen it carries that feed's
// streak controls. The figures are computed afresh from the solve log whenever it
// changes; when they fit the parts on screen (the same parts, cards and rows) the page
// changes those in place, else it builds its body again.

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/async.hpp"
#include "stats/log/solve.hpp"
#include "stats/page/stats_cards.hpp"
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
  // Computes the figures again and shows them: in place when they fit the parts on the
  // page, else by building it again. What a change of the solve log does, from the loop
  // soon after the change; calling it runs a waiting one at once.
  void update();

  // The settings dialog at its stats group; the page builds again once it has closed.
  Task<void> options();
  // The set-streak dialog for a feed; its answer becomes the feed's hand-set streak.
  Task<void> setStreak(std::string feed, StreakKind kind);

  // What the last build showed (tests and the probe).
  const StatsSummary& summary() const { return summary_; }
  const std::vector<std::string>& feeds() const { return feeds_; }
  // How many times the page has shown new figures, built again or changed in place.
  std::size_t builds() const { return builds_; }
  // The feed picker's menu (tests open it through its button); its entries are made when
  // it first opens.
  Gtk::Menu* feedMenu() const { return feedMenu_.get(); }
  StreakControls* streakControls() const { return controls_; }

  // Called with the chosen feed whenever the picker changes it.
  std::function<void(const std::optional<std::string>&)> onFeedChanged;

  Lifetime::Token token() const { return lifetime_.token(); }

 private:
  // The parts the page is made of for the figures it has computed.
  struct Layout {
    enum class Kind { hidden, empty, figures } kind = Kind::hidden;
    bool picker = false;
    bool streakTiles = false;
    bool countTiles = false;
    bool controls = false;
    std::vector<std::string> cards;
    bool operator==(const Layout&) const = default;
  };

  // Reads the log, the library's arrivals and the feeds into the figures.
  void compute();
  Layout layout() const;
  StatsCardsInput cardsInput() const;
  std::vector<Gtk::Widget*> build();
  Gtk::Widget* picker();
  void fillFeedMenu();
  // Fills the feed menu unless it has its entries already.
  void fillFeedMenuOnce();
  Gtk::Widget* headline();
  Gtk::Widget* message(std::string_view icon, const std::string& title, const std::string& body,
                       bool withOptions, const std::string& key);
  // The chosen feed's preferences and streak, as its controls show them.
  std::pair<StreakPrefs, std::optional<StreamStreak>> controlsFigures() const;
  // The streak controls of the chosen feed for those.
  StreakControls* makeControls(StreakPrefs prefs, std::optional<StreamStreak> streak);
  std::string nameOf(std::string_view id) const;

  std::shared_ptr<Settings> settings_;
  std::optional<std::string> feed_;
  StatsSummary summary_;
  std::vector<std::string> feeds_;
  StatsSummary::ArrivalDays arrivals_;
  Day today_;
  std::size_t builds_ = 0;
  // Set when the figures were computed for the build that follows.
  bool computed_ = false;
  Layout layout_;
  // What changes the parts of the last build in place; false when one cannot.
  std::vector<std::function<bool()>> updates_;
  // The feeds the picker's menu holds entries for.
  std::vector<std::string> menuFeeds_;
  // The preferences and streak the controls show.
  StreakPrefs controlsPrefs_;
  std::optional<StreamStreak> controlsStreak_;
  sigc::connection pendingUpdate_;
  sigc::connection storeChanged_;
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
