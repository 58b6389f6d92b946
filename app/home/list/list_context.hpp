#pragma once

// What the list's item views read while they are bound: the page's actions and the
// answers worked out once per refresh (the model, the sort, the suggestion, the feed
// names, the streak provider).

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "home/model/feed_streaks.hpp"
#include "home/model/library_model.hpp"

namespace quillet {

class HomePageActions;
class FeedIndex;

namespace home_list {

// A feed's streak as its header shows it.
using FeedStreak = home_model::FeedStreak;
using StreakProvider = std::function<std::optional<FeedStreak>(const std::string& feedId)>;

struct ListContext {
  explicit ListContext(HomePageActions& actions) : actions(actions) {}

  HomePageActions& actions;
  const home_model::LibraryModel* model = nullptr;
  bool compact = false;
  bool byFeed = false;
  bool spansLanguages = false;
  bool hasLibrary = false;
  std::optional<std::string> suggestion;
  // In a party: this device is a guest; the puzzles the party's players suggested.
  bool guest = false;
  std::set<std::string> suggestedKeys;
  StreakProvider streaks;

  // The display name of a feed id, looked up once per refresh.
  const std::string& feedName(const std::string& id) const;
  void resetNames(std::function<std::string(const std::string&)> nameOf);

 private:
  std::function<std::string(const std::string&)> nameOf_;
  mutable std::map<std::string, std::string> names_;
};

}  // namespace home_list
}  // namespace quillet
