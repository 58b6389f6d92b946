/*
 * Checks the day lists, row states and texts of dated feeds and the month grid of their calendar,
 * with plain values in and out. The table tests hold input and wanted output side by side, and a
 * loop runs each row, so a new edge case is one more row. Weekdays are ISO numbers throughout, 1
 * for Monday to 7 for Sunday. Two things come from outside the tables: the TZ variable, which the
 * first test sets for each row, and the current localisation, which the text tests read.
 */
#include "sources/browse/dated_days.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/color_scheme.hpp"
#include "shell/dates.hpp"
#include "support/scoped_env.hpp"
#include "theme/theme.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using testing_support::ScopedEnv;

// A year_month_day keeps whatever parts it is given, so a table row has to name a real date.
Day d(int y, unsigned m, unsigned dd) {
  return Day{year(y), month(m), day(dd)};
}

// Comparing text instead of days makes a failed comparison print readable dates.
std::vector<std::string> isoDays(const std::vector<Day>& days) {
  std::vector<std::string> out;
  for (const Day& day : days) out.push_back(main::isoDate(day));
  return out;
}

// The wanted texts in this file are English, so they hold while the current localisation is the
// English one.
const AppLocalizations& en() {
  return L10n::current();
}

// Both ends of the range count: from 29 March to 2 April gives five days. A day list that stepped
// by 24 hours of local time could skip or repeat a day where the clock changes, which is why the
// ranges span such dates in several zones.
TEST(PublishingDays, NewestFirstOnTheFeedsWeekdaysAcrossClockChanges) {
  struct Case {
    const char* what;
    const char* zone;
    // Empty means every day. Numbers outside 1 to 7 drop out, so {0, 9, 6} behaves as {6},
    // Saturdays.
    std::vector<int> weekdays;
    // The range ends at the earlier of `to` and `last`.
    Day from, to, last;
    std::vector<std::string> want;
  };
  // In the Monday and Thursday row the end moves from 30 April to 8 March, a Friday. The newest
  // match is then Thursday 7 March, followed by 4 March, the leap day 29 February and the start
  // itself, 26 February.
  const std::vector<Case> cases = {
      {"every day over the European spring change",
       "Europe/Berlin",
       {},
       d(2024, 3, 29),
       d(2024, 4, 2),
       d(2024, 12, 31),
       {"2024-04-02", "2024-04-01", "2024-03-31", "2024-03-30", "2024-03-29"}},
      {"every day over the European autumn change",
       "Europe/Berlin",
       {},
       d(2024, 10, 26),
       d(2024, 10, 28),
       d(2024, 12, 31),
       {"2024-10-28", "2024-10-27", "2024-10-26"}},
      {"every day over the American spring change",
       "America/New_York",
       {},
       d(2024, 3, 9),
       d(2024, 3, 11),
       d(2024, 12, 31),
       {"2024-03-11", "2024-03-10", "2024-03-09"}},
      {"Sundays only, the change falling on one",
       "Europe/London",
       {7},
       d(2024, 3, 17),
       d(2024, 4, 7),
       d(2024, 12, 31),
       {"2024-04-07", "2024-03-31", "2024-03-24", "2024-03-17"}},
      {"Mondays and Thursdays, the end cut to the last day",
       "UTC",
       {1, 4},
       d(2024, 2, 26),
       d(2024, 4, 30),
       d(2024, 3, 8),
       {"2024-03-07", "2024-03-04", "2024-02-29", "2024-02-26"}},
      {"one day", "UTC", {}, d(2024, 2, 29), d(2024, 2, 29), d(2024, 3, 1), {"2024-02-29"}},
      {"the end before the start", "UTC", {}, d(2024, 3, 5), d(2024, 3, 1), d(2024, 3, 8), {}},
      {"weekdays out of range are ignored",
       "UTC",
       {0, 9, 6},
       d(2024, 3, 1),
       d(2024, 3, 10),
       d(2024, 3, 10),
       {"2024-03-09", "2024-03-02"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedEnv zone("TZ", c.zone);
    // The C library keeps the zone it last read, so changing the variable has no sure effect until
    // tzset reads it again.
    tzset();
    const PuzzleSource source{.id = "f", .kind = SourceKind::dated, .days = c.weekdays};
    EXPECT_EQ(isoDays(dated_list::publishingDays(source, c.from, c.to, c.last)), c.want);
  }
  // By now the last row's ScopedEnv has gone out of scope, so this rereads TZ as it stands outside
  // the loop, for the tests that follow.
  tzset();
}

TEST(PublishingDays, ThirtyYearsOfMondaysAndThursdaysAreAllThere) {
  // The weekdays are given out of order on purpose: the result must still run strictly from new to
  // old.
  const PuzzleSource source{.id = "f", .kind = SourceKind::dated, .days = {4, 1}};
  const auto days =
      dated_list::publishingDays(source, d(1994, 3, 1), d(2024, 3, 15), d(2024, 3, 15));
  // front() and back() on an empty vector are undefined, so the test stops here if nothing came
  // back.
  ASSERT_FALSE(days.empty());
  // From the Thursday before the last day back to the first Thursday of March 1994; the
  // steps between hold every Monday and Thursday.
  EXPECT_EQ(days.front(), d(2024, 3, 14));
  // 1 March 1994 was a Tuesday, so the first match after the start is Thursday the 3rd.
  EXPECT_EQ(days.back(), d(1994, 3, 3));
  for (std::size_t i = 1; i < days.size(); ++i) {
    // The list runs backwards in time, so the earlier index holds the later day and the gap is
    // positive. Subtracting sys_days counts calendar days, untouched by any zone.
    const auto gap = (sys_days(days[i - 1]) - sys_days(days[i])).count();
    const unsigned w = weekday(sys_days(days[i])).iso_encoding();
    // An assertion that stops the test keeps one wrong step from printing a failure for thousands
    // of days.
    ASSERT_TRUE(w == 1 || w == 4) << main::isoDate(days[i]);
    // Thursday back to Monday is 3 days, Monday back to Thursday 4.
    ASSERT_TRUE(gap == 3 || gap == 4) << main::isoDate(days[i]);
  }
}

// Both kinds of slash end a folder, and a known ending is dropped whatever its case. One ending
// goes at most, so "b.puz.puz" keeps "b.puz", and an unknown last ending such as ".txt" protects
// the one before it. When no name is left the title is nullopt, not an empty string.
TEST(DatedTitle, TheSavedFilesNameWithoutFoldersAndPuzzleEnding) {
  struct Case {
    const char* path;
    std::optional<std::string> want;
  } cases[] = {
      {"Sources/Daily/2024-03-10 Sunday Special.puz", "2024-03-10 Sunday Special"},
      {"Sources\\Daily\\2024-03-10 Big.IPUZ", "2024-03-10 Big"},
      {"a/b.Jpz", "b"},
      {"a/b.pdf", "b"},
      {"a/b.puz.txt", "b.puz.txt"},
      {"a/b.puz.puz", "b.puz"},
      {"Sources/Daily/.puz", std::nullopt},
      {"Sources/Daily/", std::nullopt},
      {"", std::nullopt},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dated_list::titleOf(c.path), c.want);
  }
}

// The flags can be set together, so their order matters: busy beats unavailable, which beats
// inLibrary, and "Get" remains when none is set. A busy row has no text.
TEST(DatedRowEnd, PrecedenceAndTexts) {
  using dated_list::DayEnd;
  struct Case {
    bool busy, unavailable, inLibrary;
    DayEnd want;
    std::string text;
  } cases[] = {
      {true, true, true, DayEnd::busy, ""},
      {true, false, false, DayEnd::busy, ""},
      {false, true, false, DayEnd::unavailable, "Not available"},
      {false, true, true, DayEnd::unavailable, "Not available"},
      {false, false, false, DayEnd::get, "Get"},
      {false, false, true, DayEnd::inLibrary, "In library"},
  };
  for (const Case& c : cases) {
    // The flags print as digits, so a failure in the row {false, true, true} is traced as 011.
    SCOPED_TRACE(testing::Message() << c.busy << c.unavailable << c.inLibrary);
    const DayEnd end = dated_list::dayEnd(c.busy, c.unavailable, c.inLibrary);
    EXPECT_EQ(end, c.want);
    EXPECT_EQ(dated_list::endText(en(), end), c.text);
  }
}

TEST(DatedShowMore, SixtyAtATime) {
  struct Case {
    // The answer is the smaller of 60 and what is left: 200 listed with 180 shown leaves 20. Both
    // counts are unsigned, so 0 listed with 60 shown would wrap to a huge number if simply
    // subtracted; it must give 0.
    std::size_t listed, shown;
    int want;
  } cases[] = {{0, 60, 0},    {60, 60, 0},    {61, 60, 1},
               {200, 60, 60}, {200, 180, 20}, {11000, 120, 60}};
  for (const Case& c : cases) {
    EXPECT_EQ(dated_list::moreToShow(c.listed, c.shown), c.want) << c.listed << " " << c.shown;
  }
}

TEST(CalendarText, WeekdayPluralsListsAndTheSchedule) {
  const AppLocalizations& m = en();
  // Indexed by weekday number. The entries for 0 and 8 show that a number outside 1 to 7 still
  // gets a name, "Sundays".
  const std::vector<std::string> plurals = {"Sundays",    "Mondays",   "Tuesdays",
                                            "Wednesdays", "Thursdays", "Fridays",
                                            "Saturdays",  "Sundays",   "Sundays"};
  for (int w = 0; w <= 8; ++w) {
    EXPECT_EQ(dated_calendar::calendarWeekdayPlural(m, w), plurals[static_cast<std::size_t>(w)])
        << w;
  }
  struct ListCase {
    std::vector<std::string> items;
    std::string want;
  } lists[] = {
      {{}, ""},
      {{"Mondays"}, "Mondays"},
      {{"Mondays", "Fridays"}, "Mondays and Fridays"},
      {{"Mondays", "Wednesdays", "Fridays"}, "Mondays, Wednesdays and Fridays"},
      {{"a", "b", "c", "d"}, "a, b, c and d"},
  };
  for (const ListCase& c : lists) EXPECT_EQ(dated_calendar::listText(m, c.items), c.want);

  // The days are put in week order, so {5, 1, 3} reads Mondays, Wednesdays, Fridays. All seven
  // days read the same as none given.
  struct ScheduleCase {
    std::vector<int> days;
    std::string want;
  } schedules[] = {
      {{}, "A puzzle every day."},
      {{1, 2, 3, 4, 5, 6, 7}, "A puzzle every day."},
      {{5, 1, 3}, "Puzzles on Mondays, Wednesdays and Fridays."},
      {{7}, "Puzzles on Sundays."},
  };
  for (const ScheduleCase& c : schedules) {
    const PuzzleSource source{.id = "f", .kind = SourceKind::dated, .days = c.days};
    EXPECT_EQ(dated_calendar::publishes(m, source), c.want);
  }
  EXPECT_EQ(m.calendarIntro(dated_calendar::publishes(
                m, PuzzleSource{.id = "f", .kind = SourceKind::dated, .days = {1, 3, 5}})),
            "Puzzles on Mondays, Wednesdays and Fridays. Pick a day to add its puzzle.");
}

TEST(CalendarGrid, WeeksAndCellsOfAMonth) {
  struct Case {
    const char* what;
    year_month month;
    // Empty lead cells plus days, rounded up to whole weeks: September 2024 has 6 + 30 = 36 cells,
    // so 6 weeks, while June 2024 has 5 + 30 = 35, exactly 5.
    int weeks;
    int lead;  // empty cells before the 1st
  } cases[] = {
      {"starts on a Sunday", year(2024) / September, 6, 6},
      {"31 days from a Saturday", year(2025) / March, 6, 5},
      {"30 days from a Saturday", year(2024) / June, 5, 5},
      {"non-leap February from a Monday", year(2027) / February, 4, 0},
      {"leap February from a Thursday", year(2024) / February, 5, 3},
      {"starts on a Monday", year(2024) / January, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dated_calendar::weeksIn(c.month), c.weeks);
    const auto cells = dated_calendar::monthCells(c.month);
    // The checks below index into the cells, so a wrong size has to end the test first.
    ASSERT_EQ(cells.size(), static_cast<std::size_t>(c.weeks * 7));
    for (int i = 0; i < c.lead; ++i) EXPECT_FALSE(cells[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(cells[static_cast<std::size_t>(c.lead)]);
    EXPECT_EQ(*cells[static_cast<std::size_t>(c.lead)], c.month / day(1));
    // Every day once, in order, each under its own weekday column.
    int seen = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (!cells[i]) continue;
      ++seen;
      EXPECT_EQ(unsigned(cells[i]->day()), static_cast<unsigned>(seen));
      // Column 0 is Monday, so the column index plus one is the ISO weekday.
      EXPECT_EQ(weekday(sys_days(*cells[i])).iso_encoding(), i % 7 + 1);
    }
    // Without this count a grid that lost the last days of the month would still pass the loop.
    EXPECT_EQ(seen, static_cast<int>(unsigned((c.month / last).day())));
  }
}

// The first flag wins over the second, which decides between open and closed when the first is
// false.
TEST(CalendarGrid, DayLook) {
  using dated_calendar::DayLook;
  EXPECT_EQ(dated_calendar::dayLook(true, false), DayLook::inLibrary);
  EXPECT_EQ(dated_calendar::dayLook(true, true), DayLook::inLibrary);
  EXPECT_EQ(dated_calendar::dayLook(false, true), DayLook::open);
  EXPECT_EQ(dated_calendar::dayLook(false, false), DayLook::closed);
}

}  // namespace
}  // namespace quillet

namespace quillet {
namespace {

// A library day is filled with the theme's success colour, light and dark; its number and
// check mark must read on it as normal text does (WCAG AA: 4.5 to 1). White did not on the
// dark theme's light green.
TEST(DatedCalendarLook, TheLibraryDaysMarkReadsOnItsFillInBothThemes) {
  for (const Palette* palette : {&Palette::light(), &Palette::dark()}) {
    SCOPED_TRACE(color::hex(palette->success));
    const Argb ink = dated_calendar::libraryDayInk(palette->success);
    EXPECT_GE(color::contrast(ink, palette->success), 4.5) << color::hex(ink);
  }
  EXPECT_LT(color::contrast(0xFFFFFFFF, Palette::dark().success), 4.5);
  // White stays the ink on the light theme's fill. As it falls short on the dark one, the ink has
  // to depend on the fill it is given.
  EXPECT_EQ(dated_calendar::libraryDayInk(Palette::light().success), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace quillet
