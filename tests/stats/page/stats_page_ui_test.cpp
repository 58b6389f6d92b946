/*
 * Drives the stats page in a real GTK window against a copy of fixture data, and reads the result
 * back from widgets found by name or type. Before each test a live StatsStore is loaded from the
 * copy; open() then pushes the page on a navigator and keeps its task, which becomes ready once
 * the page is popped. The tests click, type or record solves and wait for the page's build counter
 * to rise before they look again. That counter has to be read before the action, and widgets
 * looked up again after it, because a build may replace them. The store and the Settings object
 * are shared by test and page, so a change made on one side can be checked on the other.
 */
#include "stats/page/stats_page.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkmenuitem.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/dialogs/settings_pages.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/state/state.hpp"
#include "stats/charts/chart_views.hpp"
#include "stats/log/solve.hpp"
#include "stats/log/stats_store.hpp"
#include "stats/page/stats_cards.hpp"
#include "stats/page/stats_figures.hpp"
#include "stats/page/streak_controls.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using testing_support::ScopedEnv;

template <typename T = Gtk::Widget>
T* named(Gtk::Widget& root, const std::string& name) {
  return test::named<T>(root, name);
}

// Depth-first search by type that counts `root` itself, so the result is the earliest match in
// tree order, or null when there is none. It finds views that are looked up by class, such as
// TrendView or Heatmap.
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

// The texts of the labels under `root`, in tree order.
void textsUnder(Gtk::Widget& root, std::vector<std::string>& out) {
  // Labels count whether or not they are on screen, unlike in shows(), so two pages can be
  // compared by their text even when one of them was never put in a window.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out.push_back(label->get_text());
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) textsUnder(*child, out);
  }
}
std::vector<std::string> texts(Gtk::Widget& root) {
  std::vector<std::string> out;
  textsUnder(root, out);
  return out;
}
// Whether a label under `root` shows `text` on the screen.
bool shows(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    // Being mapped is part of the match: a label with the right text on a hidden branch gives
    // false here, and the search goes on with its siblings.
    return label->get_text() == text && label->get_mapped();
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (shows(*child, text)) return true;
    }
  }
  return false;
}

// The page's data folder: the fixture's stats.json and sources.json in a fresh folder
// where the settings file lives too.
class StatsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/quillet-stats-page-XXXXXX";
    folder = mkdtemp(pattern);
    for (const char* name : {"stats.json", "sources.json"}) {
      fs::copy_file(fs::path(QUILLET_FIXTURES_DIR) / "stats" / "page" / name, folder / name);
    }
    // Set before the store is loaded: defaultFile() has to lead to the copied stats.json in this
    // folder, and the tests later read saved changes back from there.
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    StatsStore::setLive(StatsStore::load(StatsStore::defaultFile()));
    // Managed widgets belong to the container they are added to, so the raw pointers stay good
    // until TearDown clears the window. The home label is the bottom entry of the navigator;
    // open() counts on it when it waits for a depth of 2.
    navigator = Gtk::make_managed<Navigator>();
    base = Gtk::make_managed<Gtk::Label>("home");
    navigator->push(*base);
    window.add(*navigator);
  }
  // Takes things down from the outside in: open dialogs, then pages, then the task that waits on
  // them, then the widgets, and last the store and its folder. The drains between the steps let
  // callbacks that are already queued run while what they refer to still exists.
  void TearDown() override {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        // A test that stopped early may leave a dialog up. Answering it as if its window had been
        // closed lets the code that waits for the answer finish.
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    while (navigator->canPop()) navigator->pop();
    test::drain();
    // Tests that popped the page and reset the task themselves have nothing to wait for here.
    if (task) {
      EXPECT_TRUE(waitFor([&] { return task->ready(); }));
    }
    task.reset();
    test::clearWindow(window);
    test::drain();
    // The live store goes after the page and its widgets, so nothing on the page is left to ask
    // for it.
    StatsStore::setLive(nullptr);
    fs::remove_all(folder);
  }

  // Opens the page at the given window width, for one feed or, with no feed, for all of them, and
  // returns it once its builds have settled. The reference holds until the page is popped. A test
  // that opens a second page must pop the first one before, since the wait below expects exactly
  // the home label and one page.
  StatsPage& open(std::optional<std::string> feed = std::nullopt, int width = 1400) {
    window.set_default_size(width, 900);
    // The default size counts only when a window is first shown; resize() is what changes the
    // width when a test opens the page again in the same window.
    window.resize(width, 900);
    window.show_all();
    // The page picks its layout by width, so the window must have its size before the page is
    // pushed.
    EXPECT_TRUE(waitFor([&] { return window.get_allocated_width() == width; }));
    task.emplace(stats_page::openStats(*base, settings, std::move(feed)));
    EXPECT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    StatsPage* page = first<StatsPage>(navigator->top()->page());
    EXPECT_NE(page, nullptr);
    settle(*page);
    return *page;
  }
  // Waits until the page has its width: its body builds once more when it learns that it
  // is wide.
  void settle(StatsPage& page) {
    std::size_t builds = 0;
    // Repeats until a whole frame passes with no new build. If the count goes from 1 to 2 during
    // the first frame, a second round runs, sees 2 before and after, and ends. One frame is waited
    // for in any case, so allocations can be read afterwards.
    do {
      builds = page.builds();
      ASSERT_TRUE(test::waitForFrame(page));
      test::drain();
    } while (page.builds() != builds);
  }
  // Waits for the page to have built again since `builds`.
  bool rebuilt(StatsPage& page, std::size_t builds) {
    if (!waitFor([&] { return page.builds() > builds; })) return false;
    settle(page);
    // An ASSERT inside settle() returns from settle() alone, so its failure is passed on to the
    // caller here.
    return !::testing::Test::HasFatalFailure();
  }
  // Opens a menu button's menu and picks the item named `item`.
  void pick(Gtk::Widget& root, const std::string& button, const std::string& item) {
    auto* menuButton = named<Gtk::MenuButton>(root, button);
    ASSERT_NE(menuButton, nullptr) << button;
    // A click as the pointer makes it: the menu opens on the click's event.
    GdkWindow* events = gtk_button_get_event_window(GTK_BUTTON(menuButton->gobj()));
    ASSERT_NE(events, nullptr);
    test::sendClick(events, 1, 4, 4);
    Gtk::Menu* menu = menuButton->get_popup();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(waitFor([&] { return menu->get_mapped(); }));
    // It opens with its entries, each 48 high, not as an empty sliver filled too late.
    ASSERT_TRUE(waitFor([&] { return menu->get_allocated_height() >= 96; }))
        << button << " opened " << menu->get_allocated_height() << " high";
    // The menu is a popup outside the page's own tree, so the item is searched for from the menu
    // and not from `root`.
    auto* entry = named<Gtk::MenuItem>(*menu, item);
    ASSERT_NE(entry, nullptr) << item;
    entry->activate();
    // Activating an item from code does not close its menu as a pointer click would, so the menu
    // is taken down by hand.
    menu->popdown();
  }
  std::string tileValue(Gtk::Widget& root, const std::string& tile) {
    Gtk::Widget* box = named(root, tile);
    if (!box) return "<none>";
    auto* value = named<Gtk::Label>(*box, "stats-tile-value");
    return value ? value->get_text() : "<none>";
  }

  fs::path folder;
  // Optional because the values depend on the folder, which is known only in SetUp. Members are
  // destroyed in reverse order, so the window goes before the settings and these go after both.
  std::optional<ScopedEnv> settingsEnv, testRun;
  std::shared_ptr<Settings> settings = std::make_shared<Settings>();
  Gtk::Window window;
  Navigator* navigator = nullptr;
  Gtk::Label* base = nullptr;
  // The running openStats call. It is kept so that a test can see the wait end when the page
  // closes, and so that it can be reset before the next page opens.
  std::optional<Task<void>> task;
};

TEST_F(StatsPageTest, OpensFromTheDataFolderWithItsHeadlineAndCards) {
  StatsPage& page = open();
  EXPECT_EQ(page.summary().total, 6);
  // Two streaks and no feed chosen: the caption names the feed of the longest.
  EXPECT_EQ(tileValue(page, "stats-current-streak"), "4 days");
  auto* caption = named<Gtk::Label>(page, "stats-current-streak-caption");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->get_text(), "Current streak \u00b7 Daily Mini");
  EXPECT_EQ(tileValue(page, "stats-best-streak"), "4 days");
  // The fixture's solves lie well in the past, so they count in the total but not in the current
  // month.
  EXPECT_EQ(tileValue(page, "stats-this-month"), "0");
  EXPECT_EQ(tileValue(page, "stats-total"), "6");
  EXPECT_EQ(named(page, "stats-note"), nullptr);

  auto* area = first<StatsCardArea>(page);
  ASSERT_NE(area, nullptr);
  std::vector<std::string> keys;
  for (Gtk::Widget* card : area->cards()) keys.push_back(card->get_name());
  // The order is checked along with the names, as the area lists its cards in the order they are
  // laid out.
  EXPECT_EQ(keys, (std::vector<std::string>{"stats-heatmap", "stats-weekday", "stats-trend",
                                            "stats-clean", "stats-per-feed", "stats-by-size"}));
  ASSERT_TRUE(waitFor([&] { return area->columns() == 2; }));

  // Clean 4 of 6; the feeds by their solves; the fastest time beside the upper line.
  auto* legend = named(page, "stats-clean-legend");
  ASSERT_NE(legend, nullptr);
  // 4 of 6 is 66.7 percent and 2 of 6 is 33.3, each rounded to the nearest whole number.
  EXPECT_EQ(texts(*legend), (std::vector<std::string>{"Clean 67%", "With help 33%"}));
  auto* perFeed = named(page, "stats-per-feed");
  ASSERT_NE(perFeed, nullptr);
  auto feedTexts = texts(*perFeed);
  // The first label of the card is skipped; what follows alternates between a feed's name and its
  // number of solves.
  EXPECT_EQ(std::vector<std::string>(feedTexts.begin() + 1, feedTexts.end()),
            (std::vector<std::string>{"Daily Mini", "4", "Sunday Big", "2"}));
  auto* trend = first<TrendView>(page);
  ASSERT_NE(trend, nullptr);
  // The labels are the fastest and the slowest time, with the fastest on top: 3:00 is 180 seconds
  // and 40:00 is 2400. GTK's y grows downwards, so the upper label has the smaller y.
  EXPECT_EQ(trend->topLabel().get_text(), "3:00");
  EXPECT_EQ(trend->bottomLabel().get_text(), "40:00");
  EXPECT_LT(trend->topLabel().get_allocation().get_y(),
            trend->bottomLabel().get_allocation().get_y());
  auto* weekday = named(page, "stats-weekday");
  ASSERT_NE(weekday, nullptr);
  // The average is (1800 + 2400) / 2 = 2100 seconds, shown as 35:00.
  EXPECT_TRUE(shows(*weekday, "Best 30:00 \u00b7 Average 35:00"));  // Sunday: 1800 and 2400
  EXPECT_NE(named(page, "stats-size-row-21\u00d721"), nullptr);

  // Back closes the page and ends the wait.
  navigator->pop();
  EXPECT_TRUE(waitFor([&] { return task->ready(); }));
}

TEST_F(StatsPageTest, CardsTakeOneColumnWhenNarrowAndTheHeatMapFitsItsWeeks) {
  struct Case {
    int width;
    int columns;
  };
  for (Case c : {Case{1400, 2}, Case{420, 1}}) {
    StatsPage& page = open(std::nullopt, c.width);
    auto* area = first<StatsCardArea>(page);
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(waitFor([&] { return area->columns() == c.columns; })) << c.width;
    ASSERT_TRUE(test::waitForFrame(page));
    auto* heatmap = first<Heatmap>(page);
    ASSERT_NE(heatmap, nullptr);
    const int drawn = heatmap->drawing().get_allocated_width();
    // Whole-number division, then limits at both ends: a drawing 300 wide gives 303 / 17 = 17
    // weeks, one 60 wide gives 3 and is raised to 4, and one 500 wide gives 29 and is cut to 26.
    EXPECT_EQ(heatmap->weeks(), std::clamp((drawn + 3) / 17, 4, 26)) << c.width;
    // Cards side by side share a row; one under the other they do not.
    const auto cards = area->cards();
    // Compares two truths, so both cases are checked by one line: the first two cards must share a
    // top edge with two columns and must not with one.
    EXPECT_EQ(cards[0]->get_allocation().get_y() == cards[1]->get_allocation().get_y(),
              c.columns == 2)
        << c.width;
    // Tiles keep their own widths: the two counts share a line even when narrow, and
    // every tile stands on one line when wide.
    Gtk::Widget* month = named(page, "stats-this-month");
    Gtk::Widget* total = named(page, "stats-total");
    Gtk::Widget* current = named(page, "stats-current-streak");
    ASSERT_TRUE(month && total && current);
    EXPECT_EQ(month->get_allocation().get_y(), total->get_allocation().get_y()) << c.width;
    EXPECT_EQ(current->get_allocation().get_y() == total->get_allocation().get_y(), c.columns == 2)
        << c.width;
    // The solves are two years old: none lies in the weeks shown.
    EXPECT_EQ(heatmap->spokenLabel(), "Puzzles solved on 0 days of the last " +
                                          std::to_string(heatmap->weeks()) + " weeks");
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));
    // The finished task is dropped and the page popped before the next round, because open()
    // expects to start from the home label.
    task.reset();
  }
}

TEST_F(StatsPageTest, TheFeedPickerAndTheKindMenuChangeWhatShows) {
  StatsPage& page = open();
  EXPECT_EQ(page.feeds(), (std::vector<std::string>{"daily-mini", "sunday-big"}));
  std::size_t builds = page.builds();
  // The chosen feed narrows the whole page: the total falls from 6 to its own 2 solves, and the
  // card that compares feeds goes away.
  pick(page, "stats-feed", "stats-feed-sunday-big");
  ASSERT_TRUE(rebuilt(page, builds));
  EXPECT_EQ(page.feed(), "sunday-big");
  EXPECT_EQ(named<Gtk::Label>(page, "stats-feed-label")->get_text(), "Sunday Big");
  EXPECT_EQ(tileValue(page, "stats-total"), "2");
  EXPECT_EQ(named(page, "stats-per-feed"), nullptr);
  // Its automatic kind is weekly (no recent arrivals): the streak counts weeks.
  ASSERT_NE(page.streakControls(), nullptr);
  EXPECT_EQ(page.streakControls()->kind(), StreakKind::weekly);
  EXPECT_EQ(named<Gtk::Label>(page, "stats-kind-current")->get_text(), "One puzzle a week");
  EXPECT_EQ(tileValue(page, "stats-current-streak"), "0 weeks");
  auto* note = named(page, "stats-note");
  ASSERT_NE(note, nullptr);
  // With the current streak at 0, the note tells of the last one; the first test, whose streak
  // still runs, checks that there is no note.
  EXPECT_TRUE(shows(*note, "Your last streak ran 2 weeks. A new one starts with the next puzzle."));

  struct Case {
    const char* item;
    StreakKind kind;
    const char* name;
    bool setButton;
    bool chips;  // one per weekday with slots: Sunday only
  };
  // The order counts. The feed starts as weekly, so each pick is a real change that makes the page
  // build, and "off" comes last because the checks after the loop need the streak switched off.
  for (Case c :
       {Case{"stats-kind-weekday", StreakKind::weekday, "Each weekday on its own", false, true},
        Case{"stats-kind-daily", StreakKind::daily, "Every puzzle day", true, false},
        Case{"stats-kind-off", StreakKind::off, "No streak for this feed", false, false}}) {
    builds = page.builds();
    // The controls are asked for anew in each round, as the build caused by the last pick may have
    // replaced them.
    pick(*page.streakControls(), "stats-kind", c.item);
    ASSERT_TRUE(rebuilt(page, builds)) << c.item;
    EXPECT_EQ(StatsStore::live().prefsOf("sunday-big").kind, c.kind);
    EXPECT_EQ(named<Gtk::Label>(page, "stats-kind-current")->get_text(), c.name);
    // A button or a chip must be there exactly when the case says so; the comparison fails both
    // when one is missing and when one is left over.
    EXPECT_EQ(named(page, "stats-set-streak") != nullptr, c.setButton) << c.item;
    EXPECT_EQ(named(page, "stats-weekday-7") != nullptr, c.chips) << c.item;
    EXPECT_EQ(named(page, "stats-weekday-1"), nullptr);
  }
  // With the streak off the headline has no streak tiles; the counts stay.
  EXPECT_EQ(named(page, "stats-current-streak"), nullptr);
  EXPECT_EQ(tileValue(page, "stats-total"), "2");

  builds = page.builds();
  pick(page, "stats-feed", "stats-feed-all");
  ASSERT_TRUE(rebuilt(page, builds));
  EXPECT_EQ(page.feed(), std::nullopt);
  EXPECT_EQ(tileValue(page, "stats-total"), "6");
  // Streak controls belong to a single feed, so with all feeds shown the page has none.
  EXPECT_EQ(page.streakControls(), nullptr);
  EXPECT_NE(named(page, "stats-per-feed"), nullptr);
}

TEST_F(StatsPageTest, SetStreakTakesATypedCountAndClearRemovesIt) {
  StatsPage& page = open(std::string("daily-mini"));
  ASSERT_NE(page.streakControls(), nullptr);
  EXPECT_EQ(named(page, "stats-set-by-hand"), nullptr);
  auto* set = named<Gtk::Button>(page, "stats-set-streak");
  ASSERT_NE(set, nullptr);
  set->clicked();
  SetStreakDialog* dialog = nullptr;
  // The dialog appears after the click has returned, so the test polls for it and keeps the
  // pointer once it is mapped.
  ASSERT_TRUE(waitFor([&] { return (dialog = SetStreakDialog::open()) && dialog->get_mapped(); }));
  EXPECT_EQ(dialog->countLabel().get_text(), "Days in a row");
  EXPECT_EQ(dialog->from(), stats_page::today());
  // Keys go to the widget that has the focus, so the dialog's window needs the focus before any
  // are tapped.
  test::focusWindow(*dialog);
  EXPECT_TRUE(dialog->count().has_focus());

  // A count that is no whole number is refused and the dialog stays.
  for (guint key : {GDK_KEY_1, GDK_KEY_2, GDK_KEY_a, GDK_KEY_Return}) test::tapKey(*dialog, key);
  ASSERT_TRUE(waitFor([&] { return dialog->error().get_visible(); }));
  EXPECT_EQ(dialog->error().get_text(), "Enter a whole number");
  // Lets a close or a save that might still be queued happen first; otherwise the checks below
  // would pass simply for being early.
  test::drain();
  EXPECT_EQ(SetStreakDialog::open(), dialog);
  EXPECT_FALSE(StatsStore::live().prefsOf("daily-mini").override());

  // 12 and Enter.
  dialog->count().set_text("");
  std::size_t builds = page.builds();
  for (guint key : {GDK_KEY_1, GDK_KEY_2, GDK_KEY_Return}) test::tapKey(*dialog, key);
  ASSERT_TRUE(rebuilt(page, builds));
  EXPECT_EQ(SetStreakDialog::open(), nullptr);
  EXPECT_EQ(StatsStore::live().prefsOf("daily-mini").override(),
            (StreakOverride{12, stats_page::today()}));
  auto* line = named<Gtk::Label>(page, "stats-set-by-hand");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->get_text(),
            "Set by hand: 12 days as of " + stats_page::mediumDate(stats_page::today()));
  // Saved in the data folder.
  EXPECT_EQ(StatsStore::load(folder / "stats.json")->prefsOf("daily-mini").n, 12);

  auto* clear = named<Gtk::Button>(page, "stats-clear-streak");
  ASSERT_NE(clear, nullptr);
  builds = page.builds();
  clear->clicked();
  ASSERT_TRUE(rebuilt(page, builds));
  EXPECT_EQ(named(page, "stats-set-by-hand"), nullptr);
  EXPECT_EQ(named(page, "stats-clear-streak"), nullptr);
  // Clearing drops the typed count but not the streak itself, which is left counting by puzzle
  // day.
  EXPECT_EQ(StatsStore::live().prefsOf("daily-mini").kind, StreakKind::daily);
  EXPECT_FALSE(StatsStore::live().prefsOf("daily-mini").override());
}

TEST_F(StatsPageTest, TheSetStreakDialogLabelsWeeksAndCancelKeepsEverything) {
  // Set before the page opens, so the page is weekly from its first build and the count read below
  // is not moved by this change.
  StatsStore::live().setKind("daily-mini", StreakKind::weekly);
  StatsPage& page = open(std::string("daily-mini"));
  const std::size_t builds = page.builds();
  named<Gtk::Button>(page, "stats-set-streak")->clicked();
  SetStreakDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] { return (dialog = SetStreakDialog::open()) && dialog->get_mapped(); }));
  EXPECT_EQ(dialog->countLabel().get_text(), "Weeks in a row");
  dialog->count().set_text("7");
  dialog->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(waitFor([&] { return SetStreakDialog::open() == nullptr; }));
  // Gives a late build the chance to run, so that the unchanged count below means something.
  test::drain();
  EXPECT_EQ(page.builds(), builds);
  EXPECT_FALSE(StatsStore::live().prefsOf("daily-mini").override());
}

TEST_F(StatsPageTest, StatsOptionsSwitchStatsOff) {
  StatsPage& page = open();
  std::size_t builds = page.builds();
  auto* options = named<Gtk::Button>(page, "stats-options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->get_tooltip_text(), "Stats options");
  options->clicked();
  ASSERT_TRUE(waitFor([] { return openSettingsDialog() && openSettingsDialog()->get_mapped(); }));
  SettingsDialog& dialog = *openSettingsDialog();
  Gtk::Widget* pane = named(dialog, "settings-pane-stats");
  ASSERT_NE(pane, nullptr);
  auto* row = named(*pane, "stats-on");
  ASSERT_NE(row, nullptr);
  first<Gtk::Switch>(*row)->set_active(false);
  // The switch writes to the Settings object shared with the page at once, while the dialog is
  // still open.
  ASSERT_TRUE(waitFor([&] { return !settings->statsOn; }));
  // The page changes once the dialog has closed.
  EXPECT_EQ(page.builds(), builds);
  dialog.response(Gtk::RESPONSE_OK);
  ASSERT_TRUE(rebuilt(page, builds));
  EXPECT_NE(named(page, "stats-hidden"), nullptr);
  EXPECT_TRUE(shows(page, "Stats are switched off"));
  EXPECT_EQ(named(page, "stats-feed"), nullptr);
  EXPECT_EQ(named(page, "stats-current-streak"), nullptr);
  EXPECT_EQ(first<StatsCardArea>(page), nullptr);
  // The card's own button opens the options again.
  EXPECT_NE(named(page, "stats-options-button"), nullptr);
}

// A solve recorded while the page is open shows on it with no call from outside: its counts,
// its streak and its charts. A solve that fits the rows on the page changes them in place
// (the cards stay); one that brings a new row builds the page again. Either way the page
// then shows what a page made afresh shows.
TEST_F(StatsPageTest, ASolveRecordedWhileThePageIsOpenShowsOnIt) {
  StatsPage& page = open();
  struct Case {
    const char* key;
    std::int64_t seconds;
    bool clean;
    std::int64_t size;
    const char* total;
    const char* thisMonth;
    const char* streak;
    const char* fastest;
    std::vector<std::string> cleanLegend;
    // The share of clean solves times 700: 5 of 7 gives 500, and 5 of 8 gives 437.5. The legend
    // rounds each share on its own, so 62.5 and 37.5 percent become 63 and 38, which add up to
    // 101.
    double cleanWidth;  // of a bar 700 wide
    bool sameCards;     // false: a new grid size adds a row
  };
  const Case cases[] = {
      {"00000000000000c0",
       120,
       true,
       5,
       "7",
       "1",
       "5 days",
       "2:00",
       {"Clean 71%", "With help 29%"},
       500,
       true},
      {"00000000000000c1",
       600,
       false,
       9,
       "8",
       "2",
       "5 days",
       "2:00",
       {"Clean 63%", "With help 38%"},
       437.5,
       false},
  };
  // The fixture has times from Sunday to Thursday: a solve on a Friday or a Saturday also
  // brings that weekday's row, and the page builds again.
  const int weekday = streaks::weekdayOf(stats_page::today());
  const bool newWeekday = weekday == 5 || weekday == 6;
  int solvedToday = 0;
  for (const Case& c : cases) {
    auto* area = first<StatsCardArea>(page);
    ASSERT_NE(area, nullptr);
    const std::size_t builds = page.builds();
    Solve solve;
    solve.key = c.key;
    solve.day = stats_page::today();
    solve.feeds = {"daily-mini"};
    // The added count keeps the second solve later than the first even when both are recorded
    // within the same millisecond.
    solve.at = stats::nowMs() + solvedToday;
    solve.seconds = c.seconds;
    solve.clean = c.clean;
    solve.width = c.size;
    solve.height = c.size;
    StatsStore::live().record(solve);
    ++solvedToday;
    ASSERT_TRUE(rebuilt(page, builds)) << c.key;

    EXPECT_EQ(tileValue(page, "stats-total"), c.total) << c.key;
    EXPECT_EQ(tileValue(page, "stats-this-month"), c.thisMonth) << c.key;
    // The first solve takes the feed's streak from 4 to 5 days; the second falls on the same day
    // and adds nothing.
    EXPECT_EQ(tileValue(page, "stats-current-streak"), c.streak) << c.key;
    // Compares addresses to tell a change in place from a new build. solvedToday is already raised
    // here, so 1 means the first solve, the one that may bring a new weekday row; by the second
    // solve that row exists.
    EXPECT_EQ(first<StatsCardArea>(page) == area, c.sameCards && !(newWeekday && solvedToday == 1))
        << c.key;
    auto* legend = named(page, "stats-clean-legend");
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(texts(*legend), c.cleanLegend) << c.key;
    auto* trend = first<TrendView>(page);
    ASSERT_NE(trend, nullptr);
    EXPECT_EQ(trend->topLabel().get_text(), c.fastest) << c.key;
    auto* trendCard = named(page, "stats-trend");
    ASSERT_NE(trendCard, nullptr);
    // The fixture's 6 solves plus those recorded so far; both new ones have a time and so join the
    // trend.
    EXPECT_TRUE(shows(*trendCard, L10n::current().statsTrendLine(6 + solvedToday))) << c.key;
    auto* clean = first<CleanBar>(page);
    ASSERT_NE(clean, nullptr);
    EXPECT_DOUBLE_EQ(clean->painter().cleanWidth(700), c.cleanWidth) << c.key;
    auto* heatmap = first<Heatmap>(page);
    ASSERT_NE(heatmap, nullptr);
    const auto cells = heatmap->painter().cells();
    EXPECT_EQ(
        std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return cell.level > 0; }),
        1)
        << c.key;
    EXPECT_EQ(heatmap->spokenLabel(),
              "Puzzles solved on 1 day of the last " + std::to_string(heatmap->weeks()) + " weeks")
        << c.key;
    // The 9×9 row must be missing after the 5×5 solve and present after the 9×9 one, which is the
    // opposite of sameCards.
    EXPECT_NE(named(page, "stats-size-row-9\u00d79") != nullptr, c.sameCards) << c.key;

    // Built straight from the same settings and live store, without a window; a label that the
    // change in place forgot would differ from this page's.
    StatsPage fresh(settings, std::nullopt);
    EXPECT_EQ(texts(page), texts(fresh)) << c.key;
  }
}

TEST_F(StatsPageTest, AnEmptyLogShowsOnlyTheEmptyCard) {
  // Takes the place of the fixture's store before the page opens. The file does not exist and is
  // not loaded, so the log has no solves.
  StatsStore::setLive(std::make_unique<StatsStore>(folder / "empty.json"));
  StatsPage& page = open();
  EXPECT_NE(named(page, "stats-empty"), nullptr);
  EXPECT_TRUE(shows(page, "No finished puzzles yet"));
  EXPECT_EQ(named(page, "stats-feed"), nullptr);
  EXPECT_EQ(named(page, "stats-headline"), nullptr);
}

}  // namespace
}  // namespace quillet
