/*
 * Drives the browse page in a real GTK window against a local feed server, from opening it to
 * files saved in the library. The fixture puts a navigator with a home label in the window, opens
 * a feed through the same function as the app, and finds widgets by name. Held or delayed
 * responses let a test look at the page while a fetch runs. Dated feeds get a fixed clock and are
 * shown as a calendar or as a list, by a choice kept in the live settings. Teardown closes the
 * pages and waits for running fetches before the base fixture cleans up.
 */
#include "sources/browse/browse_page.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/togglebutton.h>
#include <gtkmm/window.h>

#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/lazy_rows.hpp"
#include "kit/ui_kit.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/dates.hpp"
#include "sources/browse/dated_calendar.hpp"
#include "sources/browse/dated_list.hpp"
#include "sources/browse/feed_fetches.hpp"
#include "support/feed_server.hpp"
#include "support/fit_checks.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using namespace std::chrono;
using namespace testing_support;
using test::waitFor;
namespace fs = std::filesystem;

// The default type suits checks that only ask whether a name is there; callers name a type when
// they need its methods.
template <typename T = Gtk::Widget>
T* named(Gtk::Widget& root, const std::string& name) {
  return test::named<T>(root, name);
}

// Depth-first search that tests the root itself before its children, so the first match in child
// order wins, and null means there is none.
template <typename T>
T* first(Gtk::Widget& root) {
  if (auto* t = dynamic_cast<T*>(&root)) return t;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (auto* found = first<T>(*child)) return found;
    }
  }
  return nullptr;
}

// Collects hidden labels too, as visibility is not looked at; a test that cares about it checks
// is_visible() itself.
void labelsUnder(Gtk::Widget& root, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) labelsUnder(*child, out);
  }
}
// Compares whole label texts, not parts of them: "Get all 31" is found only where a label says
// exactly that.
bool showsText(Gtk::Widget& root, const std::string& text) {
  std::vector<std::string> all;
  labelsUnder(root, all);
  return std::find(all.begin(), all.end(), text) != all.end();
}
// Whether any window shows `text` (the message bar lies over the page).
bool anyWindowShows(const std::string& text) {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (w->get_visible() && showsText(*w, text)) return true;
  }
  return false;
}
// rfind with position 0 can match only at the start, which makes it a starts-with test. The root
// is counted as well as everything below it.
int countNamedPrefix(Gtk::Widget& root, const std::string& prefix) {
  int n = root.get_name().raw().rfind(prefix, 0) == 0 ? 1 : 0;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) n += countNamedPrefix(*child, prefix);
  }
  return n;
}

// Shared ground for the page tests: one window, one navigator and at most one open browse task at
// a time. A test that opens a second page must first pop the one before.
class BrowsePageTest : public FeedLoopTest {
 protected:
  void SetUp() override {
    FeedLoopTest::SetUp();
    // The live settings are dropped at both ends of a test, because tests change the set of feeds
    // shown as a list through Settings::live() and that choice must not reach the next test.
    Settings::setLive(nullptr);
    navigator = Gtk::make_managed<Navigator>();
    base = Gtk::make_managed<Gtk::Label>("home");
    navigator->push(*base);
    window.add(*navigator);
  }
  void TearDown() override {
    // Dialogs are answered before any page is popped, so code that still waits for an answer gets
    // one and can run to its end.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    while (navigator->canPop()) navigator->pop();
    test::drain();
    // The task ends only once its page is closed, so this wait has to come after the pops. It is
    // empty in a test that reset it or never opened a page.
    if (task) {
      EXPECT_TRUE(waitFor([&] { return task->ready(); }));
    }
    task.reset();
    // Fetches still running finish before the folder goes.
    EXPECT_TRUE(waitFor([&] { return FeedFetches::of(feedId).keys().empty(); }));
    test::clearWindow(window);
    test::drain();
    Settings::setLive(nullptr);
    FeedLoopTest::TearDown();
  }

  // Opens a feed and returns its page once a frame has been drawn. The reference holds only until
  // the page is popped. The navigator must be at its base label on entry: the wait for depth 2
  // would otherwise be met by the page already open.
  BrowsePage& open(const PuzzleSource& source, int width = 1000) {
    // Remembered for teardown, which waits for this feed's fetches. Only the feed opened last is
    // covered.
    feedId = source.id;
    window.set_default_size(width, 900);
    // The default size counts only when a window is first shown; resize is what changes the width
    // for a page opened later in the same test.
    window.resize(width, 900);
    window.show_all();
    // GTK does not make a window narrower than its content needs, so this wait also fails when
    // something in it cannot shrink to the asked width.
    EXPECT_TRUE(waitFor([&] { return window.get_allocated_width() == width; }));
    // The callback belongs to the fixture, not to the page, so it can still be counted after the
    // page has closed.
    BrowseRequest request{source, state, library, [this] { ++added; }};
    // Opened as the add-puzzles page and the home page open it.
    SourcesScreens screens;
    screens.openBrowse = browse_page::openBrowse;
    task.emplace(screens.openBrowse(*base, request));
    // Depth 2 is the home label with the browse page on top of it.
    EXPECT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    BrowsePage* page = first<BrowsePage>(navigator->top()->page());
    EXPECT_NE(page, nullptr);
    EXPECT_TRUE(test::waitForFrame(*page));
    return *page;
  }
  Gtk::Widget& top() { return navigator->top()->page(); }
  // clicked() emits the signal even on an insensitive button, so sensitivity is asserted first, as
  // a user could not press it. A failed assertion here returns from this helper only; the test
  // goes on.
  void click(const std::string& name) {
    auto* button = named<Gtk::Button>(top(), name);
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->get_sensitive()) << name;
    button->clicked();
  }

  std::string feedId;
  // Counts the calls of the request's callback, which the tests use as the number of times the
  // library was told to rescan.
  int added = 0;
  Gtk::Window window;
  Navigator* navigator = nullptr;
  Gtk::Label* base = nullptr;
  // Keeps the page's coroutine alive while it is open. Reset it only once it is ready.
  std::optional<Task<void>> task;
};

// ---------------------------------------------------------------------------------------
// A feed's listing

TEST_F(BrowsePageTest, ListingSearchAndGetIntoTheLibrary) {
  // Three items cover the cases of a row: a titled one, one with neither title nor quick answer,
  // and one with two links and no date. The second link is held so that its spinner can be seen.
  const PuzzleSource feed = rssFeed("listing", "Listing");
  server.serve("/listing/0.puz", asText(numberedPuzzle(0)));
  server.serveHeld("/listing/1.puz", asText(numberedPuzzle(1)));
  server.serve("/listing/2a.puz", asText(numberedPuzzle(2)));
  server.serve("/listing/2b.puz", asText(numberedPuzzle(3)));
  server.serve("/listing.xml",
               rss({{"Monday Mini", now - hours(30), {server.url("/listing/0.puz")}},
                    {"", now - hours(50), {server.url("/listing/1.puz")}},
                    {"Mini Pair",
                     std::nullopt,
                     {server.url("/listing/2a.puz"), server.url("/listing/2b.puz")}}}),
               200, "application/rss+xml");
  BrowsePage& page = open(feed);
  ASSERT_TRUE(waitFor([&] { return page.loaded() && named(page, "browse-list"); }));
  // The hint counts items, not links: the three items have four links between them.
  EXPECT_EQ(page.search().get_placeholder_text(), "Search 3 puzzles");
  EXPECT_TRUE(showsText(page, "Monday Mini"));
  EXPECT_TRUE(named(page, "browse-item-0")->is_visible());
  EXPECT_TRUE(showsText(page, "Untitled"));
  EXPECT_TRUE(showsText(page, main::shortDate(localDay(now - hours(30)))));
  EXPECT_EQ(countNamedPrefix(page, "browse-get"), 3);

  // The search looks at titles only, trimmed and in any case; the hint counts every item.
  page.search().set_text("  MINI ");
  // "mini" is left after trimming and lower-casing, and matches "Monday Mini" and "Mini Pair".
  ASSERT_TRUE(waitFor([&] { return countNamedPrefix(page, "browse-item-") == 2; }));
  // The row without a title shows "Untitled", but that word is only display text, so searching for
  // it finds nothing.
  page.search().set_text("untitled");
  ASSERT_TRUE(waitFor([&] { return named(page, "browse-no-match") != nullptr; }));
  EXPECT_TRUE(showsText(page, "No puzzles match that."));
  EXPECT_EQ(page.search().get_placeholder_text(), "Search 3 puzzles");
  page.search().set_text("");
  ASSERT_TRUE(waitFor([&] { return countNamedPrefix(page, "browse-item-") == 3; }));

  // Get: a spinner while it downloads, then "In library"; the state is saved and rescanned.
  auto* row = named(page, "browse-item-1");
  ASSERT_NE(row, nullptr);
  named<Gtk::Button>(*row, "browse-get")->clicked();
  ASSERT_TRUE(waitFor([&] {
    // The row is looked up afresh on every pass, so the test does not rely on the row widget
    // outliving a change of state.
    auto* r = named(page, "browse-item-1");
    return r && named(*r, "browse-busy");
  }));
  server.release("/listing/1.puz");
  ASSERT_TRUE(waitFor([&] {
    auto* r = named(page, "browse-item-1");
    return r && named(*r, "browse-in-library");
  }));
  EXPECT_EQ(added, 1);
  EXPECT_EQ(server.hits("/listing/1.puz"), 1);
  // One file in the folder that carries the feed's name.
  EXPECT_EQ(filesIn("Sources/Listing").size(), 1u);

  // An item of two links is in the library only with both.
  named<Gtk::Button>(*named(page, "browse-item-2"), "browse-get")->clicked();
  ASSERT_TRUE(waitFor([&] { return named(*named(page, "browse-item-2"), "browse-in-library"); }));
  // Deletes one of the pair's two files behind the page's back. The saved state still knows the
  // link, so only a look at the files can show that it is gone.
  fs::remove(fs::path(library) /
             state->of("listing").links.find(server.url("/listing/2b.puz"))->c_str());
  // The page has not looked at the files again yet, so the rows of items 1 and 2 both keep their
  // mark.
  EXPECT_EQ(countNamedPrefix(page, "browse-in-library"), 2);
  // Another download refreshes the marks: the pair offers Get again.
  named<Gtk::Button>(*named(page, "browse-item-0"), "browse-get")->clicked();
  ASSERT_TRUE(waitFor([&] { return named(*named(page, "browse-item-0"), "browse-in-library"); }));
  ASSERT_TRUE(waitFor([&] { return named(*named(page, "browse-item-2"), "browse-get"); }));
  // Three downloads make three calls: the pair of links counts once, not twice.
  EXPECT_EQ(added, 3);
}

// Three ways for a download to bring nothing, each with its own message, and none of them may
// count as an addition.
TEST_F(BrowsePageTest, UnreadableNotOutAndFailedDownloadsSayWhy) {
  PuzzleSource feed = rssFeed("notes", "Notes");
  // A daily Crossword Compiler feed has the answers of today's puzzle only.
  feed.format = SourceFormat::crosswordCompiler;
  feed.daily = true;
  server.serve("/notes/bad.puz", "this is no puzzle", 200, "application/octet-stream");
  server.serve("/notes/down.puz", "busy", 503, "text/plain");
  // Nothing is served for old.puz. Its date, 30 hours back, is always on an earlier day, and that
  // alone gives the message about the answers instead of the one about a failed download.
  server.serve("/notes.xml",
               rss({{"Bad", now - hours(1), {server.url("/notes/bad.puz")}},
                    {"Down", now - hours(2), {server.url("/notes/down.puz")}},
                    {"Yesterday", now - hours(30), {server.url("/notes/old.puz")}}}),
               200, "application/rss+xml");
  BrowsePage& page = open(feed);
  ASSERT_TRUE(waitFor([&] { return named(page, "browse-list") != nullptr; }));
  struct Case {
    const char* row;
    std::string message;
  } cases[] = {
      {"browse-item-0", "That puzzle couldn't be read."},
      {"browse-item-1", "That puzzle couldn't be downloaded just now."},
      {"browse-item-2", "That puzzle's answers aren't out yet. Try again once they are."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    named<Gtk::Button>(*named(page, c.row), "browse-get")->clicked();
    // The three messages differ, so one still showing from the case before cannot satisfy this
    // wait.
    ASSERT_TRUE(waitFor([&] { return anyWindowShows(c.message); }));
    // Nothing was saved: no rescan, and Get stays.
    ASSERT_TRUE(waitFor([&] { return named(*named(page, c.row), "browse-get") != nullptr; }));
  }
  EXPECT_EQ(added, 0);
}

// When the feed itself fails, the error names the feed and the search field is hidden, as there is
// nothing to search.
TEST_F(BrowsePageTest, AFeedThatCannotBeReachedSaysSo) {
  PuzzleSource feed = rssFeed("away", "Away Feed");
  feed.url = refusedAddress() + "/away.xml";
  BrowsePage& page = open(feed);
  ASSERT_TRUE(waitFor([&] { return named(page, "browse-error") != nullptr; }));
  EXPECT_TRUE(showsText(page, "Couldn't reach Away Feed just now."));
  EXPECT_FALSE(page.search().is_visible());
}

// Running fetches are kept per feed in FeedFetches, not in the page, so closing the page must
// neither cancel the download nor lose its result.
TEST_F(BrowsePageTest, AFetchThatEndsAfterThePageClosedStillSavesAndRescans) {
  const PuzzleSource feed = rssFeed("closing", "Closing");
  server.serveHeld("/closing/0.puz", asText(numberedPuzzle(0)));
  server.serve("/closing.xml", rss({{"Slow", now - hours(3), {server.url("/closing/0.puz")}}}), 200,
               "application/rss+xml");
  BrowsePage& page = open(feed);
  ASSERT_TRUE(waitFor([&] { return named(page, "browse-list") != nullptr; }));
  named<Gtk::Button>(*named(page, "browse-item-0"), "browse-get")->clicked();
  // Waits until the request has reached the server, so that the page is closed in the middle of
  // the download and not before it began.
  ASSERT_TRUE(waitFor([&] { return server.hits("/closing/0.puz") == 1; }));
  navigator->pop();
  ASSERT_TRUE(waitFor([&] { return task->ready(); }));
  // The browse task is done while the file is still held: closing does not wait for the download,
  // and nothing has been saved so far.
  EXPECT_EQ(added, 0);
  server.release("/closing/0.puz");
  ASSERT_TRUE(waitFor([&] { return FeedFetches::of("closing").keys().empty(); }));
  EXPECT_EQ(added, 1);
  EXPECT_TRUE(state->of("closing").links.contains(server.url("/closing/0.puz")));
}

// ---------------------------------------------------------------------------------------
// Dated feeds

class DatedBrowseTest : public BrowsePageTest {
 protected:
  // Fixes the clock at ten in the morning of Sunday 15 September 2024, after the base set-up, so
  // that counts of days, month titles and weekday names in these tests are constants.
  void SetUp() override {
    BrowsePageTest::SetUp();
    // September 2024 starts on a Sunday.
    now = localMidnight(ymd(2024, 9, 15)) + hours(10);
  }
  // Weekdays count from Monday as 1, so {1, 3, 5} is Monday, Wednesday and Friday; an empty list
  // means a puzzle every day. `since` is the first day offered.
  PuzzleSource dated(const std::string& id, std::vector<int> weekdays = {},
                     std::optional<Day> since = std::nullopt) {
    return PuzzleSource{.id = id,
                        .name = "Dated " + id,
                        .kind = SourceKind::dated,
                        .url = server.url("/" + id + "/{yyyy}-{mm}-{dd}.puz"),
                        .days = std::move(weekdays),
                        .since = since};
  }
  // Must spell the address as the template in dated() does, with padded month and day:
  // "/cal/2024-09-13.puz". Otherwise the server has no answer for that day.
  std::string path(const std::string& id, Day day) {
    return "/" + id + "/" + main::isoDate(day) + ".puz";
  }
  // Serves every day from `from` to `to`, both included and whatever the weekday. It steps through
  // sys_days because a calendar date has no day arithmetic. The puzzle number is the distance from
  // `from`, so each day gets different content. A delay keeps a run going long enough to be
  // observed.
  void serveDays(const std::string& id, Day from, Day to, int delayMs = 0) {
    for (sys_days d = sys_days(from); d <= sys_days(to); d += days(1)) {
      const int n = static_cast<int>((d - sys_days(from)).count());
      if (delayMs > 0) {
        server.serveAfter(path(id, Day(d)), asText(numberedPuzzle(n)), delayMs);
      } else {
        server.serve(path(id, Day(d)), asText(numberedPuzzle(n)));
      }
    }
  }
  // Calendar cells are named without padding, as in "day-2024-9-1", unlike the rows of the list,
  // which carry ISO dates such as "dated-2024-09-15".
  static std::string cell(Day day) {
    return "day-" + std::to_string(int(day.year())) + "-" + std::to_string(unsigned(day.month())) +
           "-" + std::to_string(unsigned(day.day()));
  }
};

// Follows one calendar from opening to its first month. The feed starts on Wednesday 3 July 2024,
// so both ends of the offered range are tried.
TEST_F(DatedBrowseTest, TheCalendarShowsMonthsAndFetchesATappedDay) {
  const PuzzleSource feed = dated("cal", {1, 3, 5}, ymd(2024, 7, 3));
  server.serve(path("cal", ymd(2024, 9, 13)), asText(numberedPuzzle(13)));
  BrowsePage& page = open(feed);
  auto* calendar = dynamic_cast<DatedCalendar*>(page.datedView());
  ASSERT_NE(calendar, nullptr);  // a dated feed opens as a calendar
  ASSERT_TRUE(waitFor([&] { return calendar->refreshed(); }));
  EXPECT_EQ(named<Gtk::Label>(page, "calendar-intro")->get_text(),
            "Puzzles on Mondays, Wednesdays and Fridays. Pick a day to add its puzzle.");
  EXPECT_EQ(named<Gtk::Label>(page, "calendar-month")->get_text(), "September 2024");
  EXPECT_EQ(named<Gtk::Label>(page, "calendar-count")->get_text(), "None in your library");
  // A month from a Sunday takes six weeks: the weekday row and six rows of days.
  auto* grid = named<Gtk::Grid>(page, "calendar-grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_NE(grid->get_child_at(6, 1), nullptr);
  // Columns run from Monday (0) to Sunday (6) and row 0 holds the weekday names. The 1st, a
  // Sunday, closes row 1; the 30th, a Monday, stands alone in row 6.
  EXPECT_EQ(grid->get_child_at(6, 1)->get_name(), cell(ymd(2024, 9, 1)));
  EXPECT_EQ(grid->get_child_at(0, 6)->get_name(), cell(ymd(2024, 9, 30)));
  EXPECT_EQ(grid->get_child_at(0, 7), nullptr);
  // September holds today, so there is no later month to go to.
  EXPECT_FALSE(named<Gtk::Button>(page, "calendar-next")->get_sensitive());
  EXPECT_TRUE(named<Gtk::Button>(page, "calendar-prev")->get_sensitive());
  // Only publishing days up to today are open.
  EXPECT_TRUE(named<Gtk::Button>(page, cell(ymd(2024, 9, 13)))->get_sensitive());
  // The 12th is a Thursday, on which this feed has no puzzle. The 18th is a Wednesday, a
  // publishing day, but later than today.
  EXPECT_FALSE(named<Gtk::Button>(page, cell(ymd(2024, 9, 12)))->get_sensitive());
  EXPECT_FALSE(named<Gtk::Button>(page, cell(ymd(2024, 9, 18)))->get_sensitive());
  EXPECT_EQ(named<Gtk::Button>(page, cell(ymd(2024, 9, 13)))->get_tooltip_text(),
            "Get the puzzle for September 13, 2024");

  // A tapped day is fetched and shown in the library; only its cell is made again.
  const std::size_t builds = calendar->builds();
  auto* count = named<Gtk::Label>(page, "calendar-count");
  std::map<std::string, Gtk::Widget*> cells;
  // Samples the tapped day and three others. The pointers are only compared later, never followed,
  // since a replaced cell may be gone by then.
  for (unsigned d : {1u, 11u, 13u, 15u})
    cells[cell(ymd(2024, 9, d))] = named(page, cell(ymd(2024, 9, d)));
  click(cell(ymd(2024, 9, 13)));
  ASSERT_TRUE(waitFor([&] {
    return named<Gtk::Label>(page, "calendar-count")->get_text() == "1 in your library";
  }));
  EXPECT_EQ(calendar->builds(), builds);
  EXPECT_EQ(named<Gtk::Label>(page, "calendar-count"), count);
  for (const auto& [name, widget] : cells) {
    // One check for both halves: the widget must differ for the 13th and be the same for every
    // other name.
    EXPECT_EQ(named(page, name) != widget, name == cell(ymd(2024, 9, 13))) << name;
  }
  EXPECT_EQ(named<Gtk::Button>(page, cell(ymd(2024, 9, 13)))->get_tooltip_text(),
            "September 13, 2024: in your library");
  EXPECT_EQ(added, 1);

  // A day the site does not have turns closed.
  server.serve(path("cal", ymd(2024, 9, 11)), "no", 404, "text/plain");
  // The 11th is an open Wednesday. The server answers 404 for it, which marks the day as missing
  // instead of leaving it to be tried again.
  click(cell(ymd(2024, 9, 11)));
  ASSERT_TRUE(waitFor([&] {
    return anyWindowShows(
        "There's no puzzle for September 11, 2024, or it couldn't be downloaded just now.");
  }));
  ASSERT_TRUE(
      waitFor([&] { return !named<Gtk::Button>(page, cell(ymd(2024, 9, 11)))->get_sensitive(); }));
  EXPECT_EQ(added, 2);  // the day marked missing is saved too

  // Back to the first offered month, where the previous button stops.
  for (const char* shown : {"August 2024", "July 2024"}) {
    click("calendar-prev");
    ASSERT_TRUE(
        waitFor([&] { return named<Gtk::Label>(page, "calendar-month")->get_text() == shown; }));
  }
  EXPECT_EQ(calendar->month(), year(2024) / July);
  EXPECT_FALSE(named<Gtk::Button>(page, "calendar-prev")->get_sensitive());
  // 1 July is a Monday, a publishing day, but lies before the feed's first day; the 3rd is that
  // first day.
  EXPECT_FALSE(named<Gtk::Button>(page, cell(ymd(2024, 7, 1)))->get_sensitive());
  EXPECT_TRUE(named<Gtk::Button>(page, cell(ymd(2024, 7, 3)))->get_sensitive());
}

// Two limits work together here: how many days are offered, sixty and then the rest, and how many
// rows exist as widgets, which depends on what is in view.
TEST_F(DatedBrowseTest, TheListShowsSixtyDaysAtATimeAndRemembersTheChoice) {
  const PuzzleSource feed = dated("days", {}, ymd(2024, 6, 1));
  BrowsePage& page = open(feed);
  ASSERT_NE(dynamic_cast<DatedCalendar*>(page.datedView()), nullptr);
  named<Gtk::ToggleButton>(page, "dated-view-list")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<DatedList*>(page.datedView()) != nullptr; }));
  // The choice is written by feed id into the live settings, which is what a later opening goes
  // by.
  EXPECT_TRUE(Settings::live()->datedListFeeds.contains("days"));
  auto* list = dynamic_cast<DatedList*>(page.datedView());
  ASSERT_TRUE(waitFor([&] { return list->refreshed(); }));
  ASSERT_TRUE(test::waitForFrame(page));
  // 1 June to 15 September: 107 days, newest first.
  EXPECT_EQ(named<Gtk::Label>(page, "dated-summary")->get_text(),
            "107 puzzles, 0 in your library. Newest first.");
  // Sixty days are offered, and only the rows in view are made.
  EXPECT_EQ(list->offered(), 60u);
  ASSERT_NE(list->rows(), nullptr);
  EXPECT_EQ(list->rows()->count(), 60u);
  // The "2" is the first digit of the year, so only the buttons of single days are counted and
  // never "dated-get-all". With no day fetched, each made row has one such button.
  const int made = countNamedPrefix(page, "dated-get-2");
  EXPECT_GE(made, 5);
  // The bounds are loose on purpose, since the number of rows in view depends on font and theme;
  // what counts is that it stays well under sixty.
  EXPECT_LT(made, 40);
  EXPECT_EQ(static_cast<std::size_t>(made), list->rows()->rowsMade());
  ASSERT_NE(named(page, "dated-2024-09-15"), nullptr);
  EXPECT_TRUE(named(page, "dated-2024-09-15")->is_visible());
  // Row 0 is 15 September and row 59 is 18 July, so the 17th is the first day beyond the sixty.
  EXPECT_EQ(named(page, "dated-2024-07-17"), nullptr);
  EXPECT_TRUE(showsText(*named(page, "dated-2024-09-15"), "Sunday"));
  EXPECT_EQ(named(page, "dated-get-all"), nullptr);  // no range, no get-all
  // 107 days less the 60 offered leaves 47, fewer than another sixty, so the next click offers all
  // the rest.
  EXPECT_TRUE(showsText(page, "Show 47 more"));
  click("dated-more");
  ASSERT_TRUE(waitFor([&] { return list->offered() == 107u && list->rows(); }));
  ASSERT_TRUE(test::waitForFrame(page));
  EXPECT_EQ(named(page, "dated-more"), nullptr);
  EXPECT_EQ(named(page, "dated-2024-06-01"), nullptr) << "not in view";
  // The keyboard focus holds its row wherever the list scrolls.
  ASSERT_NE(named(page, "dated-get-2024-09-14"), nullptr);
  named<Gtk::Button>(page, "dated-get-2024-09-14")->grab_focus();
  // Rows count from 0, so 106 is the last of the 107 days, 1 June.
  list->rows()->scrollTo(106);
  ASSERT_TRUE(waitFor([&] { return named(page, "dated-2024-06-01") != nullptr; }));
  ASSERT_TRUE(test::waitForFrame(page));
  EXPECT_TRUE(named(page, "dated-2024-06-01")->get_child_visible());
  EXPECT_TRUE(showsText(*named(page, "dated-2024-06-01"), "Saturday"));
  // Rows that scrolled out are gone, but for the one with the focus.
  EXPECT_EQ(named(page, "dated-2024-09-13"), nullptr);
  EXPECT_EQ(named(page, "dated-2024-09-15"), nullptr);
  ASSERT_NE(named(page, "dated-2024-09-14"), nullptr);
  EXPECT_EQ(window.get_focus(), named(page, "dated-get-2024-09-14"));
  // More days on offer must not mean more widgets: the limit is the same as with sixty days.
  EXPECT_LT(list->rows()->rowsMade(), 40u);
  // Back at the top, the first rows are made again.
  list->rows()->scrollTo(0);
  ASSERT_TRUE(waitFor([&] { return named(page, "dated-2024-09-15") != nullptr; }));

  // Reopened, the feed shows its list.
  navigator->pop();
  // The first task has to end before open() is called again, as that replaces it and expects the
  // navigator back at its base.
  ASSERT_TRUE(waitFor([&] { return task->ready(); }));
  BrowsePage& again = open(feed);
  EXPECT_NE(dynamic_cast<DatedList*>(again.datedView()), nullptr);
}

TEST_F(DatedBrowseTest, GetAllAsksAboveThirtyDaysAndStopsAfterTheCurrentDay) {
  // Set before the page opens, so the feed starts as a list and no switch is needed.
  Settings::live()->datedListFeeds.insert("all");
  const PuzzleSource feed = dated("all", {}, ymd(2024, 6, 1));
  // The delay of 150 ms for each day leaves time to read the progress line and press Stop while
  // the run of thirty is still going.
  serveDays("all", ymd(2024, 8, 1), ymd(2024, 9, 15), 150);
  BrowsePage& page = open(feed);
  auto* list = dynamic_cast<DatedList*>(page.datedView());
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(waitFor([&] { return list->refreshed(); }));

  // 31 days ask first; cancelling fetches nothing.
  list->setRange(DateRange{ymd(2024, 8, 1), ymd(2024, 8, 31)});
  // August has 31 days, one more than a run may fetch without asking.
  EXPECT_TRUE(showsText(page, "Get all 31"));
  click("dated-get-all");
  ConfirmDialog* ask = nullptr;
  // The question is a window of its own, so it is looked for among the toplevels and not under the
  // page.
  ASSERT_TRUE(waitFor([&] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<ConfirmDialog*>(w); d && d->get_visible()) ask = d;
    }
    return ask != nullptr;
  }));
  EXPECT_TRUE(showsText(*ask, "Get 31 puzzles?"));
  ask->cancelButton().clicked();
  test::drain();
  // Zero requests in all shows that nothing was fetched before the question was answered.
  EXPECT_EQ(server.totalHits(), 0);
  EXPECT_FALSE(list->progress());

  // A range reaching past the last day is cut to it; 30 days start at once.
  list->setRange(DateRange{ymd(2024, 8, 17), ymd(2024, 12, 31)});
  // 17 to 31 August is 15 days and 1 to 15 September another 15: exactly thirty, the most that
  // start without a question.
  EXPECT_EQ(list->listed().size(), 30u);
  EXPECT_TRUE(showsText(page, "Aug 17, 2024 – Sep 15, 2024"));
  click("dated-get-all");
  // The line counts the day being fetched.
  ASSERT_TRUE(waitFor([&] {
    auto* line = named<Gtk::Label>(page, "dated-getting");
    // `first` counts the days already done, so the line shows one more: with 2 done it says
    // "Getting 3 of 30…". Waiting for at least 2 means that a third is under way.
    return line && list->progress() && list->progress()->first >= 2 &&
           line->get_text() == "Getting " + std::to_string(list->progress()->first + 1) + " of 30…";
  }));
  // The range cannot be changed while a run is working through it.
  EXPECT_FALSE(named<Gtk::Button>(page, "dated-range")->get_sensitive());
  // The last day's row, made once scrolled into view, cannot be fetched alone meanwhile.
  list->rows()->scrollTo(29);
  ASSERT_TRUE(waitFor([&] { return named(page, "dated-get-2024-08-17") != nullptr; }));
  EXPECT_FALSE(named<Gtk::Button>(page, "dated-get-2024-08-17")->get_sensitive());
  // Scrolls back so that the newest row exists again for the check after the run; rows out of view
  // have no widget.
  list->rows()->scrollTo(0);
  click("dated-stop");
  ASSERT_TRUE(waitFor([&] { return !list->progress(); }));
  const int fetched = server.totalHits();
  // At least two days were done, and Stop lets the one under way finish, which makes three. The
  // exact number depends on timing, so the summary is checked against the server's count.
  EXPECT_GE(fetched, 3);
  EXPECT_LT(fetched, 30);
  // However many days come in, a run reports to the library once, when it ends.
  EXPECT_EQ(added, 1);  // once for the run
  // Newest first: the days fetched are the latest ones, all in the library now.
  EXPECT_NE(named(page, "dated-in-library-2024-09-15"), nullptr);
  EXPECT_EQ(named<Gtk::Label>(page, "dated-summary")->get_text(),
            "30 puzzles, " + std::to_string(fetched) + " in your library. Newest first.");
}

// Each step of a get-all changes the progress line and the row of the day that moved on;
// every other row stays the widget it was, and the list is not built again.
TEST_F(DatedBrowseTest, AGetAllStepChangesOnlyTheRowOfItsDay) {
  Settings::live()->datedListFeeds.insert("step");
  const PuzzleSource feed = dated("step", {}, ymd(2024, 6, 1));
  serveDays("step", ymd(2024, 9, 10), ymd(2024, 9, 15));
  // Serving a path again replaces the earlier answer, so the 14th and 13th are held while the four
  // other days answer at once. The run can then be stopped at two known points.
  server.serveHeld(path("step", ymd(2024, 9, 14)), asText(numberedPuzzle(14)));
  server.serveHeld(path("step", ymd(2024, 9, 13)), asText(numberedPuzzle(13)));
  BrowsePage& page = open(feed);
  auto* list = dynamic_cast<DatedList*>(page.datedView());
  ASSERT_TRUE(list && waitFor([&] { return list->refreshed(); }));
  list->setRange(DateRange{ymd(2024, 9, 10), ymd(2024, 9, 15)});
  click("dated-get-all");
  // The first day is in, the second held.
  ASSERT_TRUE(waitFor([&] {
    // Waits for both rows and the summary together, so that the widgets noted below are those of a
    // settled step and not of one half shown.
    return named(page, "dated-in-library-2024-09-15") && named(page, "dated-busy-2024-09-14") &&
           named<Gtk::Label>(page, "dated-summary")->get_text() ==
               "6 puzzles, 1 in your library. Newest first.";
  }));
  const std::vector<std::string> days = {"2024-09-15", "2024-09-14", "2024-09-13",
                                         "2024-09-12", "2024-09-11", "2024-09-10"};
  std::map<std::string, Gtk::Widget*> before;
  for (const std::string& day : days) before[day] = named(page, "dated-" + day);
  auto* line = named<Gtk::Label>(page, "dated-getting");
  ASSERT_NE(line, nullptr);
  // One day is done and the second is being fetched, hence 2 of 6.
  EXPECT_EQ(line->get_text(), "Getting 2 of 6…");
  const std::size_t builds = list->builds();

  // The held day comes in; the run goes on to the next, held too.
  server.release(path("step", ymd(2024, 9, 14)));
  ASSERT_TRUE(waitFor([&] {
    return named(page, "dated-in-library-2024-09-14") && named(page, "dated-busy-2024-09-13") &&
           named<Gtk::Label>(page, "dated-summary")->get_text() ==
               "6 puzzles, 2 in your library. Newest first.";
  }));
  EXPECT_EQ(list->builds(), builds);
  EXPECT_EQ(named<Gtk::Label>(page, "dated-getting"), line);
  EXPECT_EQ(line->get_text(), "Getting 3 of 6…");
  for (const std::string& day : days) {
    // A step touches two days: the 14th goes from busy to saved, and the 13th from waiting to
    // busy.
    const bool moved = day == "2024-09-14" || day == "2024-09-13";
    Gtk::Widget* row = named(page, "dated-" + day);
    ASSERT_NE(row, nullptr) << day;
    EXPECT_EQ(row != before[day], moved) << day;
  }
  // The changed rows show their day's new state, in their places.
  EXPECT_TRUE(showsText(*named(page, "dated-2024-09-14"), "In library"));
  EXPECT_NE(first<Spinner>(*named(page, "dated-2024-09-13")), nullptr);
  ASSERT_NE(list->rows(), nullptr);
  for (std::size_t i = 0; i < days.size(); ++i) {
    // rowAt gives the place of a row in the list. The new row must lie inside the place of its own
    // index, which shows that replacing it did not shift the order.
    Gtk::Widget* place = list->rows()->rowAt(i);
    ASSERT_NE(place, nullptr) << days[i];
    EXPECT_TRUE(named(page, "dated-" + days[i])->is_ancestor(*place)) << days[i];
  }

  server.release(path("step", ymd(2024, 9, 13)));
  // The remaining three days are not held, so the run goes through to its end by itself.
  ASSERT_TRUE(waitFor([&] { return !list->progress(); }, 30000));
  EXPECT_TRUE(waitFor([&] {
    return named<Gtk::Label>(page, "dated-summary")->get_text() ==
           "6 puzzles, 6 in your library. Newest first.";
  }));
}

// One fetch is kept slow while the view changes twice and a get-all starts over the same days. The
// server's count of requests then tells whether a day was asked for more than once.
TEST_F(DatedBrowseTest, MissingDaysTurnNotAvailableAndADayIsNeverFetchedTwiceAtOnce) {
  Settings::live()->datedListFeeds.insert("twice");
  const PuzzleSource feed = dated("twice", {}, ymd(2024, 6, 1));
  serveDays("twice", ymd(2024, 9, 10), ymd(2024, 9, 15));
  // Replaces the puzzle served just above for the 12th, so that one day of the range fails; the
  // 15th is replaced next by a held answer.
  server.serve(path("twice", ymd(2024, 9, 12)), "no", 404, "text/plain");
  server.serveHeld(path("twice", ymd(2024, 9, 15)), asText(numberedPuzzle(99)));
  BrowsePage& page = open(feed);
  auto* list = dynamic_cast<DatedList*>(page.datedView());
  ASSERT_TRUE(list && waitFor([&] { return list->refreshed(); }));

  // A slow single Get, then the calendar: the day spins there and cannot be tapped again.
  click("dated-get-2024-09-15");
  // The day must be marked as running before the view changes, as the calendar is to show a fetch
  // that it did not start.
  ASSERT_TRUE(waitFor([&] { return named(page, "dated-busy-2024-09-15") != nullptr; }));
  named<Gtk::ToggleButton>(page, "dated-view-calendar")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<DatedCalendar*>(page.datedView()) != nullptr; }));
  auto* today = named<Gtk::Button>(page, cell(ymd(2024, 9, 15)));
  ASSERT_NE(today, nullptr);
  EXPECT_NE(today->get_child(), nullptr);  // the spinner
  // Pressed directly, past the sensitivity check of click(), to show that even a signal that gets
  // through starts no second fetch. The request count for this day is checked at the end.
  today->clicked();
  // Back to the list, whose get-all leaves the running day alone.
  named<Gtk::ToggleButton>(page, "dated-view-list")->set_active(true);
  ASSERT_TRUE(waitFor([&] { return dynamic_cast<DatedList*>(page.datedView()) != nullptr; }));
  list = dynamic_cast<DatedList*>(page.datedView());
  ASSERT_TRUE(waitFor([&] { return list->refreshed(); }));
  list->setRange(DateRange{ymd(2024, 9, 10), ymd(2024, 9, 15)});
  click("dated-get-all");
  // The run passes the slow day by; its next day waits for it: one fetch at a time.
  ASSERT_TRUE(waitFor(
      [&] { return FeedFetches::of("twice").busy(FeedFetches::dayKey(ymd(2024, 9, 14))); }));
  ASSERT_TRUE(list->progress().has_value());
  test::drain();
  EXPECT_EQ(server.totalHits(), 1);
  server.release(path("twice", ymd(2024, 9, 15)));
  ASSERT_TRUE(waitFor([&] { return !list->progress(); }, 30000));
  // One failed day, told once the run has ended.
  EXPECT_TRUE(waitFor([&] { return anyWindowShows("1 puzzle couldn't be downloaded just now."); }));
  ASSERT_TRUE(waitFor([&] { return FeedFetches::of("twice").keys().empty(); }));
  EXPECT_EQ(server.hits(path("twice", ymd(2024, 9, 15))), 1);
  // The missing day was asked for once; the run does not try it again.
  EXPECT_EQ(server.hits(path("twice", ymd(2024, 9, 12))), 1);
  ASSERT_TRUE(waitFor([&] { return named(page, "dated-unavailable-2024-09-12") != nullptr; }));
  EXPECT_TRUE(showsText(*named(page, "dated-unavailable-2024-09-12"), "Not available"));
  // Five in the library and one unavailable: all six settled.
  ASSERT_TRUE(waitFor([&] {
    return named<Gtk::Label>(page, "dated-summary")->get_text() ==
           "6 puzzles, 6 in your library. Newest first.";
  })) << "the summary says \""
      << named<Gtk::Label>(page, "dated-summary")->get_text()
      << "\"; requests for the 12th: " << server.hits(path("twice", ymd(2024, 9, 12)))
      << ", days still running: " << FeedFetches::of("twice").keys().size();
  // With all six days settled nothing is left to fetch, so the button is gone.
  EXPECT_EQ(named(page, "dated-get-all"), nullptr);
}

// In German (the longest words) and English (the widest weekday names) at twice the text
// size in a window of the smallest width (400) every text keeps its words and the screens
// keep to the window's width; wide, the listing's search field, the switch and the calendar
// keep to the page's column of at most 720.
TEST_F(DatedBrowseTest, NarrowAndWideEveryTextFitsAndKeepsToTheColumn) {
  struct English {
    // Puts the language back in a destructor, because a failed ASSERT returns from the middle of
    // the test and other tests compare English texts.
    ~English() { L10n::setCurrent(L10n::resolve("en_US")); }
  } english;
  const PuzzleSource listing = rssFeed("fitting", "Die wöchentliche Rätselsammlung");
  server.serve("/fitting/0.puz", asText(numberedPuzzle(0)));
  server.serve(
      "/fitting.xml",
      rss({{"Kreuzworträtsel Nummer 2400", now - hours(30), {server.url("/fitting/0.puz")}},
           {"", now - hours(54), {server.url("/fitting/1.puz")}}}),
      200, "application/rss+xml");
  // Five weekdays make the sentence above the calendar long, which is the harder case for a narrow
  // window.
  const PuzzleSource daily = dated("fitdaily", {1, 2, 3, 4, 5}, ymd(2024, 6, 3));
  serveDays("fitdaily", ymd(2024, 9, 10), ymd(2024, 9, 13));
  // The window's left and right edges of a widget.
  auto edges = [&](Gtk::Widget& w) {
    // Positions are taken relative to the window, so widgets from different branches of the page
    // can be compared with each other.
    int x = 0, y = 0;
    EXPECT_TRUE(w.translate_coordinates(window, 0, 0, x, y));
    return std::pair(x, x + w.get_allocated_width());
  };
  // Each size gets a day of its own: the one before stays in the library.
  struct Size {
    // `day` is the one fetched at this size. A day already in the library would show no Get button
    // to click.
    const char* language;
    int width;
    double scale;
    const char* day;
  } sizes[] = {{"de", 400, 2.0, "2024-09-13"},
               {"de", 1400, 1.0, "2024-09-12"},
               {"en_US", 400, 2.0, "2024-09-11"},
               {"en_US", 1400, 1.0, "2024-09-10"}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(std::string(size.language) + " " + std::to_string(size.width));
    L10n::setCurrent(L10n::resolve(size.language));
    // Created before any page of this pass and kept to the end of the loop body, so all three
    // screens are laid out at the same text size.
    test::TextScale scale(size.scale);
    const bool wide = size.width > 1000;

    BrowsePage& page = open(listing, size.width);
    ASSERT_TRUE(waitFor([&] { return named(page, "browse-list") != nullptr; }));
    ASSERT_TRUE(named<Gtk::Button>(page, "browse-get") &&
                waitFor([&] { return named(page, "browse-item-0") != nullptr; }));
    ASSERT_TRUE(test::waitForFrame(window));
    // GTK widens a window whose content needs more room, so an unchanged width shows that nothing
    // on the page pushes it out.
    EXPECT_EQ(window.get_allocated_width(), size.width);
    test::expectTextsFit(page, window);
    if (wide) {
      const auto search = edges(page.search());
      const auto card = edges(*named(page, "browse-list"));
      // Both edges must agree exactly: the search field and the card below it share one column.
      EXPECT_EQ(search, card);
      EXPECT_LE(search.second - search.first, 720);
    }
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));

    // Without the entry the feed opens as a calendar; further down it is inserted again to get the
    // list.
    Settings::live()->datedListFeeds.erase("fitdaily");
    BrowsePage& calendarPage = open(daily, size.width);
    auto* calendar = dynamic_cast<DatedCalendar*>(calendarPage.datedView());
    ASSERT_TRUE(calendar && waitFor([&] { return calendar->refreshed(); }));
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(window.get_allocated_width(), size.width);
    test::expectTextsFit(calendarPage, window);
    if (wide) {
      // On a window of 1400 the column must stop at 720, and the parts below are measured against
      // its edges, not against the window's.
      const auto column = edges(*named(calendarPage, "dated-view"));
      EXPECT_LE(column.second - column.first, 720);
      for (const char* part : {"calendar-intro", "calendar-grid", "calendar-legend"}) {
        SCOPED_TRACE(part);
        const auto inside = edges(*named(calendarPage, part));
        EXPECT_GE(inside.first, column.first);
        EXPECT_LE(inside.second, column.second);
      }
    }
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));

    Settings::live()->datedListFeeds.insert("fitdaily");
    BrowsePage& listPage = open(daily, size.width);
    auto* list = dynamic_cast<DatedList*>(listPage.datedView());
    ASSERT_TRUE(list && waitFor([&] { return list->refreshed(); }));
    // A set range brings the range text and the get-all button onto the page, so they are measured
    // as well. It includes the days of all four sizes.
    list->setRange(DateRange{ymd(2024, 9, 2), ymd(2024, 9, 13)});
    click(std::string("dated-get-") + size.day);
    // Waits for the saved mark, so the fit is checked with saved rows and rows that still offer
    // Get side by side.
    ASSERT_TRUE(waitFor(
        [&] { return named(listPage, std::string("dated-in-library-") + size.day) != nullptr; }));
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(window.get_allocated_width(), size.width);
    test::expectTextsFit(listPage, window);
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));
    task.reset();
  }
}

// Pictures of the listing, the calendar and the list during a get-all, light and dark,
// English and German, narrow at twice the text size and wide; only when QUILLET_SHOTS names
// a folder to write them to.
TEST_F(DatedBrowseTest, Pictures) {
  if (!std::getenv("QUILLET_SHOTS")) GTEST_SKIP() << "pictures only with QUILLET_SHOTS";
  const PuzzleSource listing = rssFeed("pictures", "The Weekly Cryptic Crossword Collection");
  // A mix of rows for the pictures: every fourth title is empty (3, 7 and 11) and number 1 is long
  // enough to wrap or be cut.
  std::vector<Item> items;
  for (int n = 0; n < 12; ++n) {
    const std::string path = "/pictures/" + std::to_string(n) + ".puz";
    server.serve(path, asText(numberedPuzzle(n)));
    items.push_back({n % 4 == 3 ? ""
                                : "Cryptic No. " + std::to_string(2400 - n) +
                                      (n == 1 ? ": a rather long title of a puzzle" : ""),
                     now - hours(24 * n + 5),
                     {server.url(path)}});
  }
  server.serve("/pictures.xml", rss(items), 200, "application/rss+xml");
  PuzzleSource daily = dated("daily", {1, 2, 3, 4, 5}, ymd(2024, 6, 3));
  daily.name = "Daily Mini Crossword of the Morning Paper";
  // The 400 ms for each day keep the run going while its picture is taken.
  serveDays("daily", ymd(2024, 6, 1), ymd(2024, 9, 15), 400);
  server.serve(path("daily", ymd(2024, 9, 11)), "no", 404, "text/plain");
  const std::string folder = std::getenv("QUILLET_SHOTS");
  // Draws the whole window into an image of its current size, after a frame, so that the layout is
  // finished. The name gets ".png" and goes into the folder from the environment.
  auto shot = [&](const std::string& name) {
    ASSERT_TRUE(test::waitForFrame(window));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                               window.get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(window.gobj()), Cairo::Context::create(surface)->cobj());
    surface->write_to_png((fs::path(folder) / (name + ".png")).string());
  };
  // Besides closing the page, waits until its feed has no fetch left, so that the next picture
  // does not show a day still running from the last one.
  auto close = [&] {
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));
    task.reset();
    ASSERT_TRUE(waitFor([&] { return FeedFetches::of(feedId).keys().empty(); }, 30000));
  };
  struct Size {
    const char* name;
    int width;
    double scale;
  } sizes[] = {{"narrow", 400, 2.0}, {"wide", 1400, 1.0}};
  for (const char* language : {"en_US", "de"}) {
    L10n::setCurrent(L10n::resolve(language));
    for (const Size& size : sizes) {
      for (bool dark : {false, true}) {
        test::TextScale scale(size.scale, dark);
        // Gives names such as "list-en_US-narrow-light". Two languages, two sizes, two themes and
        // three screens make 24 pictures, none overwriting another.
        const std::string tag =
            std::string(language) + "-" + size.name + (dark ? "-dark" : "-light");
        BrowsePage& page = open(listing, size.width);
        ASSERT_TRUE(waitFor([&] { return named(page, "browse-list") != nullptr; }));
        shot("list-" + tag);
        close();

        Settings::live()->datedListFeeds.erase("daily");
        BrowsePage& calendarPage = open(daily, size.width);
        auto* calendar = dynamic_cast<DatedCalendar*>(calendarPage.datedView());
        ASSERT_TRUE(calendar && waitFor([&] { return calendar->refreshed(); }));
        shot("calendar-" + tag);
        close();

        Settings::live()->datedListFeeds.insert("daily");
        BrowsePage& listPage = open(daily, size.width);
        auto* list = dynamic_cast<DatedList*>(listPage.datedView());
        ASSERT_TRUE(list && waitFor([&] { return list->refreshed(); }));
        // Monday 5 August to Friday 13 September is six weeks of five weekdays: thirty days, just
        // few enough to start without a question that would cover the page.
        list->setRange(DateRange{ymd(2024, 8, 5), ymd(2024, 9, 13)});
        click("dated-get-all");
        // With at least one day done, the picture shows a saved row as well as the progress line.
        ASSERT_TRUE(
            waitFor([&] { return list->progress() && list->progress()->first >= 1; }, 60000));
        shot("getting-" + tag);
        click("dated-stop");
        // Stop lets the current day finish, so the run's end is awaited before the page is closed.
        ASSERT_TRUE(waitFor([&] { return !list->progress(); }, 30000));
        close();
      }
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

}  // namespace
}  // namespace quillet
