/*
 * Checks what the home page's filter controls offer for a library and what they leave behind when
 * used. One group of tests fills a library, builds a model from its view and compares the date,
 * feed and rating choices with expected lists. The other changes the page state through the filter
 * functions, then loads the settings again to see what was stored. Date ranges pass through three
 * forms, the picker's, the page state's and the list's, and must name the same days in each.
 */
#include "home/filters/filter_state.hpp"

#include <gtest/gtest.h>

#include "home/model/filter_labels.hpp"
#include "home/model/library_fixture.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/dates.hpp"
#include "sources/state/feed_index.hpp"
#include "support/home_support.hpp"

using namespace quillet;
using namespace quillet::home_filters;
using quillet::test::localDay;
using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

namespace {

// Takes year, month, day in that order. The chrono types don't check that the date exists, so
// d(2026, 2, 30) would compile and yield an invalid day.
CalendarDay d(int y, unsigned m, unsigned dd) {
  return year(y) / month(m) / day(dd);
}

class FilterChoicesTest : public test::LibraryFixture {};

TEST_F(FilterChoicesTest, TheDateRangeIsTheSameDaysForThePickerTheStateAndTheList) {
  struct Case {
    CalendarDay start, end;
  } cases[] = {{d(2026, 3, 5), d(2026, 3, 5)},
               {d(2025, 12, 31), d(2026, 1, 1)},
               {d(2026, 3, 28), d(2026, 3, 30)},    // over a clock change in Europe
               {d(2026, 10, 24), d(2026, 11, 2)}};  // and the one back, in either hemisphere
  for (const auto& c : cases) {
    SCOPED_TRACE(main::isoDate(c.start));
    const HomePageState::DateRange days = stateRange(DateRange{c.start, c.end});
    // The state's days are compared as sys_days, plain day counts without a time zone; only the
    // list's bounds below are local times.
    EXPECT_EQ(days, (HomePageState::DateRange{sys_days{c.start}, sys_days{c.end}}));
    EXPECT_EQ(pickerRange(days), (DateRange{c.start, c.end}));
    const auto list = viewRange(days);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->start,
              localDay(int(c.start.year()), unsigned(c.start.month()), unsigned(c.start.day())));
    // The end is the last day itself, not the day after, so a range of one day has equal bounds.
    // Where clocks go forward on 29 March 2026, the same clock time on 28 and 30 March is 47 hours
    // apart, so counting in 24-hour steps would miss it.
    EXPECT_EQ(list->end,
              localDay(int(c.end.year()), unsigned(c.end.month()), unsigned(c.end.day())));
    EXPECT_EQ(home_filters::localDay(list->end), c.end);
  }
  EXPECT_EQ(viewRange(std::nullopt), std::nullopt);
  EXPECT_EQ(pickerRange(std::nullopt), std::nullopt);
}

TEST_F(FilterChoicesTest, ThePickerOffersTheDaysOfAllDatedEntriesAndNothingWithoutAny) {
  library({{.name = "u"}, {.name = "v", .feed = "daily"}});
  EXPECT_EQ(pickerBounds(entries), std::nullopt);
  // The later date comes first and an undated entry stands between, so the bounds must come from
  // comparing dates, not from the entries' order.
  library({{.name = "b", .date = localDay(2026, 2, 1)},
           {.name = "u"},
           {.name = "a", .date = localDay(2025, 12, 31)}});
  EXPECT_EQ(pickerBounds(entries), (DateRange{d(2025, 12, 31), d(2026, 2, 1)}));
}

TEST_F(FilterChoicesTest, TheFeedMenuStartsWithAllFeedsAndMarksTheFilter) {
  library({{.name = "w", .feed = "weekly"},
           {.name = "own"},
           {.name = "f", .feed = "fr1"},
           {.name = "dw", .feed = "daily+weekly"},
           {.name = "u", .feed = "unof"}});
  std::vector<std::string> order{""};
  // The expected order is the index's own, so the menu has to follow feedsIn after its leading
  // empty id.
  for (const LibraryFeed& feed : FeedIndex(sources, test::kLibraryPath).feedsIn(entries)) {
    order.push_back(feed.id);
  }
  ASSERT_EQ(order.size(), 6u);
  struct Case {
    std::optional<std::string> filter;
    std::string current;
  } cases[] = {{std::nullopt, ""}, {"weekly", "weekly"}, {"own", "own"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    feedFilter = c.filter;
    const auto v = view();
    const auto choices = feedChoices(home_model::LibraryModel(v));
    std::vector<std::string> ids;
    for (const FeedChoice& choice : choices) {
      ids.push_back(choice.id);
      EXPECT_EQ(choice.current, choice.id == c.current) << choice.id;
    }
    // Choosing a feed only moves the mark: the menu still lists all six ids, so another feed can
    // be picked directly.
    EXPECT_EQ(ids, order);
    EXPECT_EQ(choices.front().label, "All feeds");
    EXPECT_EQ(choices[2].label, "Feed weekly");
  }
}

TEST_F(FilterChoicesTest, RatingChoicesAsTextOrAsStarRows) {
  struct Case {
    bool textOnly;
    // With star rows the label keeps only the words after the stars, so five stars, with nothing
    // above them, have an empty one.
    std::vector<RatingChoice> choices;
  } cases[] = {
      {true,
       {{0, "Any rating", 0, false},
        {5, "5★", 0, false},
        {4, "4★ & up", 0, false},
        {3, "3★ & up", 0, true},
        {2, "2★ & up", 0, false},
        {1, "1★ & up", 0, false},
        {-1, "Not rated yet", 0, false}}},
      {false,
       {{0, "Any rating", 0, false},
        {5, "", 5, false},
        {4, "  & up", 4, false},
        {3, "  & up", 3, true},
        {2, "  & up", 2, false},
        {1, "  & up", 1, false},
        {-1, "Not rated yet", 0, false}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ratingChoices(3, c.textOnly), c.choices) << c.textOnly;
  // 0 and -1 are filter values like the others, and each must mark its own row.
  for (const int filter : {0, -1, 5}) {
    for (const RatingChoice& choice : ratingChoices(filter, true)) {
      EXPECT_EQ(choice.current, choice.value == filter) << filter << " " << choice.value;
    }
  }
}

TEST_F(FilterChoicesTest, TheCountIsWrittenInPlainDigitsInGermanToo) {
  // German would normally group the number as 1.200. The language set here is shared state and
  // stays in force until it is set again.
  L10n::setCurrent(L10n::resolve("de"));
  EXPECT_EQ(home_model::countText(true, 30, 1200), "30 von 1200 angezeigt");
  EXPECT_EQ(home_model::countText(false, 1200, 1200), "1200 angezeigt");
  L10n::setCurrent(L10n::resolve("en_US"));
  EXPECT_EQ(home_model::countText(true, 30, 1200), "30 of 1200 shown");
}

class FilterSettingsTest : public testing_support::HomeStateTest {};

TEST_F(FilterSettingsTest, ClearingFiltersTurnsHideDoneOffAndSavesWhileTheSortStays) {
  HomePageState& state = home();
  settings->librarySort = LibrarySort::played;
  settings->hideCompleted = true;
  state.search = "morning";
  state.dateRange = stateRange(DateRange{d(2026, 3, 1), d(2026, 3, 9)});
  state.ratingFilter = 4;
  state.feedFilter = "daily";

  clearFilters(state);
  EXPECT_EQ(state.search, "");
  EXPECT_EQ(state.dateRange, std::nullopt);
  EXPECT_EQ(state.ratingFilter, 0);
  EXPECT_EQ(state.feedFilter, std::nullopt);
  EXPECT_FALSE(settings->hideCompleted);
  EXPECT_EQ(settings->librarySort, LibrarySort::played);
  // The test itself never saves, so the values read back here, the sort included, must have been
  // stored by clearFilters.
  const auto saved = Settings::load();
  EXPECT_FALSE(saved->hideCompleted);
  EXPECT_EQ(saved->librarySort, LibrarySort::played);
}

TEST_F(FilterSettingsTest, TheSortAndHideDoneAreSavedAtOnce) {
  // The steps build on each other: the third changes only the sort, yet still expects the true
  // that the second stored.
  struct Step {
    std::function<void(HomePageState&)> change;
    LibrarySort sort;
    bool hide;
  } steps[] = {
      {[](HomePageState& s) { setSort(s, LibrarySort::added); }, LibrarySort::added, false},
      {[](HomePageState& s) { setHideDone(s, true); }, LibrarySort::added, true},
      {[](HomePageState& s) { setSort(s, LibrarySort::feed); }, LibrarySort::feed, true},
      {[](HomePageState& s) { setHideDone(s, false); }, LibrarySort::feed, false},
  };
  for (const auto& step : steps) {
    step.change(home());
    const auto saved = Settings::load();
    EXPECT_EQ(saved->librarySort, step.sort);
    EXPECT_EQ(saved->hideCompleted, step.hide);
  }
}

}  // namespace
