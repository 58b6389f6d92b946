/*
 * Keeps the state a list model reads as plain fields, which tests change directly before they ask
 * for a view. SetUp fills the sources first, because library() then writes the entries' keys into
 * the feeds' key sets. view() gathers the fields into a LibraryView, and shown() makes a new view
 * and model at each call, so it reflects the latest fields.
 */
#pragma once

// A small library for the list model's tests: feeds "daily" and "weekly" (English),
// "fr1" (French), "unof" (unofficial, English), and entries made by name with their
// feed, date, added time and puzzle key.

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/model/progress.hpp"
#include "home/model/library_model.hpp"
#include "settings/settings.hpp"
#include "sources/state/state.hpp"

namespace quillet::test {

inline constexpr const char* kLibraryPath = "/home/u/Crosswords";

// Local midnight of a day, as the library scan dates entries.
inline std::chrono::system_clock::time_point localDay(int y, int m, int d) {
  // tm counts years from 1900 and months from 0: 2026, 3, 5 is stored as 126, 2, 5.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  // -1 lets mktime work out whether daylight saving time holds on that day; a fixed 0 would move
  // summer midnights by an hour where clocks change.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

struct EntrySpec {
  std::string name;
  std::string feed = "";  // "" for the user's own
  std::optional<std::chrono::system_clock::time_point> date = std::nullopt;
  std::string title = "";
  std::string author = "";
  std::string notes = "";
  std::optional<std::chrono::system_clock::time_point> modified = std::nullopt;
};

class LibraryFixture : public testing::Test {
 public:
  static PuzzleSource feed(const std::string& id, const std::string& lang,
                           bool unofficial = false) {
    PuzzleSource s;
    s.id = id;
    s.name = "Feed " + id;
    s.url = "https://" + id + ".example/feed.xml";
    s.lang = lang;
    s.unofficial = unofficial;
    return s;
  }

  void SetUp() override {
    settings.libraryPath = kLibraryPath;
    settings.librarySort = LibrarySort::created;
    sources.catalog =
        std::vector<PuzzleSource>{feed("daily", "en"), feed("weekly", "en"), feed("fr1", "fr")};
    sources.unofficial = std::vector<PuzzleSource>{feed("unof", "en", true)};
    sources.addFromDirectory(feed("unof", "en", true));
    for (const char* id : {"daily", "weekly", "fr1", "unof"}) sources.of(id);
  }

  // The entries, keyed "k" + name; an entry of feed "a+b" belongs to both.
  void library(const std::vector<EntrySpec>& specs) {
    // Pointers to earlier entries end here, but the feeds' key sets are not emptied: a name used
    // again under another feed in the same test would belong to both.
    entries.clear();
    for (const EntrySpec& spec : specs) {
      Entry e;
      e.name = spec.name;
      e.title = spec.title.empty() ? "Title " + spec.name : spec.title;
      e.author = spec.author;
      e.notes = spec.notes;
      e.date = spec.date;
      e.modified = spec.modified;
      // Entries with the same name share a key, and so their feeds, stars and summary.
      e.key = "k" + spec.name;
      e.puzPath = std::string(kLibraryPath) + "/Added/" + spec.name + ".puz";
      std::string feeds = spec.feed;
      // "daily+weekly" files the key under "daily" and leaves "weekly"; the next round finds no
      // plus, takes the whole rest and ends the loop. An empty feed files nothing.
      while (!feeds.empty()) {
        const auto plus = feeds.find('+');
        sources.of(feeds.substr(0, plus)).keys.insert(*e.key);
        feeds = plus == std::string::npos ? "" : feeds.substr(plus + 1);
      }
      entries.push_back(std::move(e));
    }
  }

  home_model::LibraryView view() {
    home_model::LibraryView v{.entries = entries,
                              .settings = settings,
                              .sources = sources,
                              .summaries = summaries,
                              .search = search};
    v.dateRange = dateRange;
    v.ratingFilter = ratingFilter;
    v.feedFilter = feedFilter;
    // Without stars the view gets no community lookup at all, rather than one that finds nothing.
    if (!stars.empty()) {
      v.community = [this](const std::string& key) -> std::optional<home_model::CommunityStars> {
        const auto it = stars.find(key);
        if (it == stars.end()) return std::nullopt;
        return home_model::CommunityStars{it->second, 5};
      };
    }
    return v;
  }

  static std::vector<std::string> names(const std::vector<const Entry*>& list) {
    std::vector<std::string> out;
    for (const Entry* e : list) out.push_back(e->name);
    return out;
  }

  // The names the list shows.
  std::vector<std::string> shown() {
    const auto v = view();
    return names(home_model::LibraryModel(v).shownRows());
  }

  Settings settings;
  SourcesState sources;
  std::vector<Entry> entries;
  // By puzzle key ("k" + name), unlike settings.completed, which goes by name.
  std::map<std::string, SolveSummary> summaries;
  std::map<std::string, double> stars;  // puzzle key → community average
  std::string search;
  std::optional<home_model::DateRange> dateRange;
  int ratingFilter = 0;
  // A feed's id, or "own" for entries of no feed.
  std::optional<std::string> feedFilter;
};

}  // namespace quillet::test
