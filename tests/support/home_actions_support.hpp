/*
 * Answers what the library screen's pieces ask, working on a state that the caller owns. Actions
 * that change the settings end in rebuild(), which makes a new model before it calls onRebuild, so
 * pieces redrawn there see the change. The view points to the index and the model is made from the
 * view, so buildModel() makes them in that order.
 */
#pragma once

// A small HomePageActions over a HomePageState for the display tests of the library
// screen's pieces: it builds the list model on every rebuild, does in the settings what
// the page does for taps on favourites, feeds and rows, and records everything else it
// is asked (plays, info dialogs, screens) as text.

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/model/library_model.hpp"
#include "home/page/home_page_actions.hpp"
#include "home/state/home_state.hpp"
#include "settings/settings.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/feed_index.hpp"

namespace quillet::testing_support {

// The state is held by reference and must outlive this object. A rebuild destroys the model, so a
// reference got from model() must be fetched again afterwards.
class FakeHomeActions : public HomePageActions {
 public:
  // Building here lets model() be called at once; this first model has no community stars, as no
  // lookup can be set yet.
  explicit FakeHomeActions(HomePageState& state, bool compact = false)
      : state_(state), compact_(compact) {
    buildModel();
  }

  HomePageState& state() override { return state_; }
  const home_model::LibraryModel& model() override { return *model_; }
  // The model again, then the pieces (`onRebuild`).
  void rebuild() override {
    buildModel();
    // Counted before the hook runs, so onRebuild sees its own rebuild in the number.
    ++rebuilds;
    if (onRebuild) onRebuild();
  }
  bool compact() const override { return compact_; }

  void setSuggestion(const Entry& entry) override {
    state_.settings().suggestion = entry.name;
    // Recorded before the rebuild, so the call is already in the list when onRebuild runs.
    calls.push_back("suggest:" + entry.name);
    rebuild();
  }
  void play(std::optional<Entry> entry) override {
    // Without an entry the text is just "play:".
    calls.push_back("play:" + (entry ? entry->name : std::string()));
  }
  void showInfo(const Entry& entry) override { calls.push_back("info:" + entry.name); }
  void toggleFavorite(const Entry& entry) override {
    // Leaves no text in `calls`; the settings and the rebuild count show that it happened.
    state_.settings().toggleFavoritePuzzle(entry.name);
    rebuild();
  }
  void toggleFeed(const std::string& feedId) override {
    auto& collapsed = state_.settings().collapsedFeeds;
    // erase() returns how many items it removed. Nought means that the feed was open, so it is
    // folded now; otherwise the erase itself has unfolded it.
    if (!collapsed.erase(feedId)) collapsed.insert(feedId);
    calls.push_back("fold:" + feedId);
    rebuild();
  }
  void toggleFavoriteFeed(const std::string& feedId) override {
    state_.settings().toggleFavoriteFeed(feedId);
    calls.push_back("favorite-feed:" + feedId);
    rebuild();
  }
  void randomFromList() override { calls.push_back("random"); }
  void clearFilters() override { calls.push_back("clear-filters"); }
  void showSettings(std::optional<SettingsGroup> group) override {
    calls.push_back(group ? "settings:group" : "settings");
  }
  void changeLibrary() override { calls.push_back("change-library"); }
  bool canAddPuzzles() const override { return addPuzzles; }
  void openAddPuzzles(bool, bool) override { calls.push_back("add-puzzles"); }
  void browseFeed(const PuzzleSource& source) override { calls.push_back("browse:" + source.id); }
  void addOwn() override { calls.push_back("add-own"); }
  void openStats() override { calls.push_back("stats"); }
  void scrollToTop() override { calls.push_back("scroll-top"); }

  // Whether a call was recorded.
  bool called(const std::string& call) const {
    // The whole text has to match: "info" does not find "info:Monday".
    for (const std::string& c : calls) {
      if (c == call) return true;
    }
    return false;
  }

  std::function<void()> onRebuild;
  std::vector<std::string> calls;
  int rebuilds = 0;
  bool addPuzzles = true;

 private:
  // A sys_days value alone means midnight UTC; going through mktime gives the start of the same
  // calendar day in the machine's own time zone.
  static std::chrono::system_clock::time_point localMidnight(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd(day);
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 5 March 2024 is stored as 124, 2 and 5.
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    // A negative value makes mktime work out whether summer time applies on that day.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  }

  void buildModel() {
    // The old model goes first, before the index and the view it was made from are replaced.
    model_.reset();
    // The index is kept from one rebuild to the next as long as it covers the state's entries.
    if (!index_ || !index_->covers(state_.entries)) {
      index_ = std::make_unique<home_model::LibraryIndex>(state_.entries, state_.feedIndex());
    }
    view_ = std::make_unique<home_model::LibraryView>(
        home_model::LibraryView{.entries = state_.entries,
                                .settings = state_.settings(),
                                .sources = state_.sources(),
                                .summaries = state_.summaries,
                                .search = state_.search});
    if (state_.dateRange) {
      view_->dateRange = home_model::DateRange{localMidnight(state_.dateRange->first),
                                               localMidnight(state_.dateRange->second)};
    }
    view_->ratingFilter = state_.ratingFilter;
    view_->feedFilter = state_.feedFilter;
    view_->community = community;
    view_->index = index_.get();
    model_ = std::make_unique<home_model::LibraryModel>(*view_);
  }

 public:
  // The community stars the rows show (none: no stars anywhere). Set before a rebuild.
  home_model::StarsLookup community;

 private:
  HomePageState& state_;
  bool compact_;
  // Members are destroyed last to first: the model, then the view, then the index that the view
  // points to.
  std::unique_ptr<home_model::LibraryIndex> index_;
  std::unique_ptr<home_model::LibraryView> view_;
  std::unique_ptr<home_model::LibraryModel> model_;
};

}  // namespace quillet::testing_support
