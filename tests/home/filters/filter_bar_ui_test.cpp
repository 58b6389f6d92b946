/*
 * Drives a real FilterBar in a GTK window and checks what its chips, menus and search field do to
 * the page state, the saved settings and the labels. A test fills the state through add() and
 * feed(), then calls show(), which builds the fake page actions, the window and the bar in that
 * order. When the bar changes a filter it calls back into FakeActions::rebuild(), which makes a
 * new model and refreshes the registered widgets, so the new label can be read straight after the
 * click. Menus, the date picker and layout need turns of the main loop, so the tests wait for
 * those.
 */
#include "home/filters/filter_bar.hpp"

#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "home/filters/filter_state.hpp"
#include "home/model/library_model.hpp"
#include "home/page/home_page_actions.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "sources/dates/range_picker.hpp"
#include "sources/state/feed_index.hpp"
#include "sources/state/state.hpp"
#include "support/home_support.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

using namespace quillet;
using test::waitFor;

namespace {

// The page as far as the filters need it: the state, the model of the latest rebuild, and
// the actions the filters call, counted.
class FakeActions : public HomePageActions {
 public:
  // Builds the first model here so that model() has a value before any rebuild; this one is not
  // counted in rebuilds.
  explicit FakeActions(HomePageState& state) : state_(state) { remodel(); }

  HomePageState& state() override { return state_; }
  // The reference lasts until the next rebuild(), which destroys the model and builds another.
  const home_model::LibraryModel& model() override { return *model_; }
  // The model is replaced before the widgets refresh, so they read the new counts and not the old
  // ones. Everything happens within the call, with nothing left for the main loop.
  void rebuild() override {
    ++rebuilds;
    remodel();
    for (FilterBar* bar : bars) bar->refresh();
    for (NoMatches* view : noMatches) view->refresh();
  }
  bool compact() const override { return false; }
  void setSuggestion(const Entry&) override {}
  void play(std::optional<Entry>) override {}
  void showInfo(const Entry&) override {}
  void toggleFavorite(const Entry&) override {}
  void toggleFeed(const std::string&) override {}
  void toggleFavoriteFeed(const std::string&) override {}
  void randomFromList() override { ++shuffles; }
  // Resets the state first and rebuilds after, so one refresh shows all cleared filters together.
  void clearFilters() override {
    home_filters::clearFilters(state_);
    rebuild();
  }
  void showSettings(std::optional<SettingsGroup>) override {}
  void changeLibrary() override {}
  bool canAddPuzzles() const override { return false; }
  void openAddPuzzles(bool, bool) override {}
  void browseFeed(const PuzzleSource&) override {}
  void addOwn() override {}
  void openStats() override {}
  void scrollToTop() override {}

  // Not owned: the widgets belong to the window, and a widget missing from these lists is not
  // refreshed by rebuild().
  std::vector<FilterBar*> bars;
  std::vector<NoMatches*> noMatches;
  int rebuilds = 0;
  int shuffles = 0;

 private:
  // The view points at the index and the model is built from the view, so both are dropped before
  // the index is replaced, then made again in the order index, view, model.
  void remodel() {
    model_.reset();
    view_.reset();
    index_.emplace(state_.entries, state_.feedIndex());
    view_.emplace(home_model::LibraryView{.entries = state_.entries,
                                          .settings = state_.settings(),
                                          .sources = state_.sources(),
                                          .summaries = state_.summaries,
                                          .search = state_.search});
    view_->dateRange = home_filters::viewRange(state_.dateRange);
    view_->ratingFilter = state_.ratingFilter;
    view_->feedFilter = state_.feedFilter;
    // Points into the storage of index_, so it holds until index_ is next replaced or destroyed.
    view_->index = &*index_;
    model_.emplace(*view_);
  }

  HomePageState& state_;
  // The order of these three matters: members are destroyed in reverse, so the model goes first
  // and the index it was built on goes last.
  std::optional<home_model::LibraryIndex> index_;
  std::optional<home_model::LibraryView> view_;
  std::optional<home_model::LibraryModel> model_;
};

// Local midnight of a day, as the library scan dates entries.
std::chrono::system_clock::time_point localMidnight(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd{day};
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0, so March 2, 2026 becomes tm_year 126, tm_mon
  // 2 and tm_mday 2.
  tm.tm_year = int(ymd.year()) - 1900;
  tm.tm_mon = int(unsigned(ymd.month())) - 1;
  tm.tm_mday = int(unsigned(ymd.day()));
  // A negative value makes mktime work out daylight saving for that date; a fixed 0 could shift
  // summer days by an hour, away from midnight.
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Looks through the toplevel windows because the test holds no pointer to the dialog. A dialog
// that is hidden but still exists is passed over, and null means none is showing, which lets
// callers poll this in waitFor.
RangePickerDialog* openPicker() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* p = dynamic_cast<RangePickerDialog*>(w); p && p->get_visible()) return p;
  }
  return nullptr;
}

// Walks the widgets inside the button depth first and joins the text of the labels with nothing
// between them. A button that holds only images gives an empty string.
std::string labelOf(Gtk::Button& button) {
  std::string text;
  std::vector<Gtk::Widget*> open{&button};
  while (!open.empty()) {
    Gtk::Widget* w = open.back();
    open.pop_back();
    if (auto* label = dynamic_cast<Gtk::Label*>(w)) text += label->get_text();
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      auto children = c->get_children();
      // The stack hands back the last one pushed, so children go in reversed: for A and B it
      // pushes B, then A, and A is read first.
      open.insert(open.end(), children.rbegin(), children.rend());
    }
  }
  return text;
}

// Counts the images in the whole subtree, the root itself included.
int imagesIn(Gtk::Widget& root) {
  int count = dynamic_cast<Gtk::Image*>(&root) ? 1 : 0;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) count += imagesIn(*child);
  }
  return count;
}

// Gives each test a library, an empty feed "daily" and known settings, and holds the page actions,
// the window and the bar that show() makes.
class FilterBarTest : public testing_support::HomeStateTest {
 protected:
  void SetUp() override {
    HomeStateTest::SetUp();
    useLibrary();
    // The catalogue must hold a value before feed() can push a source into it.
    sources->catalog.emplace();
    feed("daily", "Daily");
    // The label tests rest on these: the sort chip starts as "Newest", and a count reads "4
    // shown", without "of", only while no filter is on.
    settings->librarySort = LibrarySort::created;
    settings->hideCompleted = false;
  }
  // A failed ASSERT leaves a test early, so the locale is put back and an open picker closed here
  // as well. The picker's response is worked off before the window goes away.
  void TearDown() override {
    L10n::setCurrent(L10n::resolve("en_US"));
    if (auto* p = openPicker()) p->response(Gtk::RESPONSE_DELETE_EVENT);
    test::drain();
    // The window goes before the actions, because the bar inside it was built with a reference to
    // them.
    window.reset();
    actions.reset();
    HomeStateTest::TearDown();
  }

  // A feed of the catalogue, followed, holding the puzzles of `keys`.
  void feed(const std::string& id, const std::string& name,
            const std::vector<std::string>& keys = {}) {
    PuzzleSource source;
    source.id = id;
    source.name = name;
    source.url = "https://" + id + ".example/feed";
    source.lang = "en";
    sources->catalog->push_back(source);
    SourceState& state = sources->of(id);
    for (const std::string& key : keys) state.keys.insert(key);
  }
  static constexpr const char* kLongName =
      "The Extraordinarily Long Name Of A Weekend Crossword Feed From Far Away";

  // An entry of the library, of feed "daily" when `daily`.
  void add(const std::string& name, const std::string& title,
           std::optional<std::chrono::sys_days> date = std::nullopt, bool daily = false) {
    // The key is "k" plus the name, so the entry added as "a" has key "ka", and a feed made with
    // the keys {"ka"} holds it.
    Entry entry = testing_support::entryOf(name, title, "k" + name);
    entry.puzPath = (library / (name + ".puz")).string();
    if (date) entry.date = localMidnight(*date);
    // An entry belongs to a feed through its key in the feed's state, not through a field of its
    // own. The key is read here, before the entry is moved away below.
    if (daily) sources->of("daily").keys.insert(*entry.key);
    home().entries.push_back(std::move(entry));
  }

  // Can be called again within a test: new actions and a new window replace the former ones, while
  // the state in home() stays as it was. Filters and settings put in place before the call are
  // what the bar starts with.
  FilterBar& show(bool compact = false, int width = 1200) {
    home().loading = false;
    actions.emplace(home());
    window.emplace();
    window->set_default_size(width, 300);
    bar = Gtk::make_managed<FilterBar>(*actions, compact);
    // Without this, rebuild() would renew the model but leave the bar's labels as they were.
    actions->bars.push_back(bar);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column->pack_start(*bar, false, false);
    window->add(*column);
    window->show_all();
    // An ASSERT needs a function that returns void, so a frame that never comes is recorded and
    // the test carries on.
    EXPECT_TRUE(test::waitForFrame(*window));
    return *bar;
  }

  // The choice buttons of a menu, by name, once it shows.
  Gtk::Button* choice(home_filters::ChoiceMenu& menu, const std::string& name) {
    // A menu may take some turns of the main loop to appear, so its buttons are looked up once it
    // shows.
    EXPECT_TRUE(waitFor([&] { return menu.shown(); }));
    for (Gtk::Button* button : menu.buttons()) {
      if (button->get_name() == name) return button;
    }
    ADD_FAILURE() << "no choice " << name;
    return nullptr;
  }
  // A choice that is not found counts as not current; choice() has recorded the failure by then.
  bool current(home_filters::ChoiceMenu& menu, const std::string& name) {
    Gtk::Button* button = choice(menu, name);
    return button && button->get_style_context()->has_class("current");
  }

  std::optional<FakeActions> actions;
  std::optional<Gtk::Window> window;
  // Points at the bar of the latest show(); the window owns it.
  FilterBar* bar = nullptr;
};

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::year;

sys_days on(int y, unsigned m, unsigned d) {
  return sys_days{year(y) / month(m) / day(d)};
}

TEST_F(FilterBarTest, WithoutDatedEntriesTheDateChipDoesNothing) {
  add("a", "Alpha");
  add("b", "Beta", std::nullopt, true);
  show();
  // Taken after show(), so only rebuilds caused by the click would count.
  const int before = actions->rebuilds;
  bar->dateChip().button().clicked();
  // Lets pending events run, so a picker that was merely queued would be on screen before the
  // check that there is none.
  test::drain();
  EXPECT_EQ(openPicker(), nullptr);
  EXPECT_EQ(home().dateRange, std::nullopt);
  EXPECT_EQ(actions->rebuilds, before);
  EXPECT_EQ(bar->dateChip().label().get_text(), "Date");
}

TEST_F(FilterBarTest, APickedRangeShowsOnTheChipUntilItsDeleteButtonClearsIt) {
  add("a", "Alpha", on(2026, 3, 2));
  add("b", "Beta", on(2026, 3, 5));
  add("c", "Gamma", on(2026, 3, 7));
  add("u", "Undated");
  show();
  EXPECT_FALSE(bar->dateChip().deleteButton().get_visible());
  EXPECT_EQ(bar->countLabel().get_text(), "4 shown");

  bar->dateChip().button().clicked();
  RangePickerDialog* picker = nullptr;
  ASSERT_TRUE(waitFor([&] { return (picker = openPicker()) != nullptr; }));
  EXPECT_EQ(picker->get_title(), "Show puzzles published between");
  // The picker spans the earliest to the latest dated entry, March 2 to March 7; the undated one
  // plays no part.
  EXPECT_EQ(picker->state().first(), year(2026) / month(3) / day(2));
  EXPECT_EQ(picker->state().last(), year(2026) / month(3) / day(7));
  for (const char* name : {"range-day-2026-03-05", "range-day-2026-03-07"}) {
    auto* cell = test::named<Gtk::Button>(*picker, name);
    ASSERT_NE(cell, nullptr) << name;
    cell->clicked();
    // Choosing a day replaces the day buttons, so the test waits until the same name leads to a
    // different widget and then looks up the next cell afresh.
    ASSERT_TRUE(waitFor([&] { return test::named<Gtk::Button>(*picker, name) != cell; }));
  }
  test::named<Gtk::Button>(*picker, "range-show")->clicked();
  ASSERT_TRUE(waitFor([&] { return home().dateRange.has_value(); }));
  EXPECT_EQ(home().dateRange, (HomePageState::DateRange{on(2026, 3, 5), on(2026, 3, 7)}));
  EXPECT_EQ(bar->dateChip().label().get_text(), "Mar 5, 2026 – Mar 7, 2026");
  EXPECT_TRUE(bar->dateChip().deleteButton().get_visible());
  // Both ends of the range count: March 5 and 7 match, March 2 lies before it, and the undated
  // entry matches no range.
  EXPECT_EQ(bar->countLabel().get_text(), "2 of 4 shown");

  bar->dateChip().deleteButton().clicked();
  EXPECT_EQ(home().dateRange, std::nullopt);
  EXPECT_EQ(bar->dateChip().label().get_text(), "Date");
  EXPECT_FALSE(bar->dateChip().deleteButton().get_visible());
  EXPECT_EQ(bar->countLabel().get_text(), "4 shown");
}

TEST_F(FilterBarTest, AllFeedsClearsTheFeedFilterAndIsMarkedWhileNoneIsSet) {
  add("a", "Alpha", std::nullopt, true);
  add("o", "Own");
  show();
  EXPECT_EQ(bar->feedChip().button().get_tooltip_text(), "Show one feed");

  bar->feedChip().button().clicked();
  // The choice for all feeds has the bare prefix as its name, with no feed id after it.
  EXPECT_TRUE(current(bar->feedMenu(), "feed-choice-"));
  EXPECT_FALSE(current(bar->feedMenu(), "feed-choice-daily"));
  EXPECT_EQ(labelOf(*choice(bar->feedMenu(), "feed-choice-")), "All feeds");
  choice(bar->feedMenu(), "feed-choice-daily")->clicked();
  EXPECT_EQ(home().feedFilter, "daily");
  EXPECT_EQ(bar->feedChip().label().get_text(), "Daily");
  EXPECT_TRUE(bar->feedChip().get_style_context()->has_class("filtered"));
  EXPECT_EQ(bar->countLabel().get_text(), "1 of 2 shown");
  // The closing menu must be gone before the next click, or choice() could take it for the newly
  // opened one.
  ASSERT_TRUE(waitFor([&] { return !bar->feedMenu().shown(); }));

  bar->feedChip().button().clicked();
  EXPECT_FALSE(current(bar->feedMenu(), "feed-choice-"));
  EXPECT_TRUE(current(bar->feedMenu(), "feed-choice-daily"));
  choice(bar->feedMenu(), "feed-choice-")->clicked();
  EXPECT_EQ(home().feedFilter, std::nullopt);
  EXPECT_EQ(bar->feedChip().label().get_text(), "Feed");
  EXPECT_FALSE(bar->feedChip().get_style_context()->has_class("filtered"));
  EXPECT_EQ(bar->countLabel().get_text(), "2 shown");
}

TEST_F(FilterBarTest, ThirtyMatchesOfTwelveHundredInPlainDigitsInEnglishAndGerman) {
  for (int i = 0; i < 1200; ++i) {
    // i % 40 is 0 for 0, 40, 80 and so on up to 1160, which makes 30 "Morning" titles among the
    // 1200.
    add("p" + std::to_string(i), (i % 40 == 0 ? "Morning " : "Evening ") + std::to_string(i));
  }
  struct Case {
    const char* locale;
    std::string all, matching;
  } cases[] = {{"en_US", "1200 shown", "30 of 1200 shown"},
               {"de", "1200 angezeigt", "30 von 1200 angezeigt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    L10n::setCurrent(L10n::resolve(c.locale));
    // The state outlives show(), so without this the second locale would start with "morning"
    // still filtering the list.
    home().search.clear();
    show();
    // Plain digits: no comma in English and no point in German between the 1 and the 200.
    EXPECT_EQ(bar->countLabel().get_text(), c.all);
    // Lower case on purpose: the titles say "Morning", so the match must ignore case.
    bar->search().set_text("morning");
    EXPECT_EQ(home().search, "morning");
    EXPECT_EQ(bar->countLabel().get_text(), c.matching);
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(FilterBarTest, ClearFiltersTurnsHideDoneOffAndSavesItWhileTheSortStays) {
  add("a", "Alpha");
  settings->librarySort = LibrarySort::played;
  settings->hideCompleted = true;
  show();
  EXPECT_TRUE(bar->hideDoneChip().toggle()->get_active());
  bar->search().set_text("zebra");
  ASSERT_TRUE(actions->model().shownRows().empty());
  auto* view = static_cast<NoMatches*>(makeNoMatches(*actions));
  // Registered like the bar, so that the rebuild after clearing refreshes this view and hides its
  // button.
  actions->noMatches.push_back(view);
  // The box that show() put in as the window's single child.
  auto* column = static_cast<Gtk::Box*>(window->get_child());
  column->pack_start(*view, false, false);
  view->show();
  EXPECT_TRUE(view->clearButton().get_visible());
  EXPECT_EQ(labelOf(view->clearButton()), "Clear filters");

  view->clearButton().clicked();
  EXPECT_EQ(home().search, "");
  EXPECT_EQ(bar->search().get_text(), "");
  EXPECT_FALSE(settings->hideCompleted);
  EXPECT_FALSE(bar->hideDoneChip().toggle()->get_active());
  // Loads the settings anew, so this checks what was stored and not just the object in memory.
  EXPECT_FALSE(Settings::load()->hideCompleted) << "saved";
  EXPECT_EQ(Settings::load()->librarySort, LibrarySort::played);
  EXPECT_EQ(bar->sortChip().label().get_text(), "Last played");
  EXPECT_FALSE(view->clearButton().get_visible()) << "nothing left to clear";
  EXPECT_EQ(bar->countLabel().get_text(), "1 shown");
}

TEST_F(FilterBarTest, TheSortMenuAndHideDoneChipSaveAtOnce) {
  add("a", "Alpha");
  show();
  // The chip shows a short form of the sort, while its accessible name spells out the field and
  // the direction.
  EXPECT_EQ(bar->sortChip().label().get_text(), "Newest");
  EXPECT_EQ(bar->sortChip().button().get_accessible()->get_name(),
            "Sort: Date created, newest first");
  bar->sortChip().button().clicked();
  ASSERT_TRUE(waitFor([&] { return bar->sortMenu().shown(); }));
  std::vector<std::string> labels;
  for (Gtk::Button* button : bar->sortMenu().buttons()) labels.push_back(labelOf(*button));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"By feed", "Date created", "Date added", "Last played"}));
  EXPECT_TRUE(current(bar->sortMenu(), "sort-choice-created"));
  choice(bar->sortMenu(), "sort-choice-added")->clicked();
  EXPECT_EQ(Settings::load()->librarySort, LibrarySort::added);
  EXPECT_EQ(bar->sortChip().label().get_text(), "Recently added");
  EXPECT_EQ(bar->sortChip().button().get_accessible()->get_name(),
            "Sort: Date added, newest first");

  bar->hideDoneChip().button().clicked();
  EXPECT_TRUE(settings->hideCompleted);
  EXPECT_TRUE(Settings::load()->hideCompleted);
  EXPECT_TRUE(bar->hideDoneChip().get_style_context()->has_class("selected"));
  // The entry is not completed, so nothing is hidden, yet the count takes its "of" form because a
  // filter is on. With the chip off again it reads "1 shown".
  EXPECT_EQ(bar->countLabel().get_text(), "1 of 1 shown");
  bar->hideDoneChip().button().clicked();
  EXPECT_FALSE(Settings::load()->hideCompleted);
  EXPECT_EQ(bar->countLabel().get_text(), "1 shown");

  bar->shuffleButton().clicked();
  EXPECT_EQ(actions->shuffles, 1);
  EXPECT_EQ(bar->shuffleButton().get_name(), "list-random");
}

TEST_F(FilterBarTest, TheRatingMenuShowsStarRowsWideAndTextCompact) {
  add("a", "Alpha");
  struct Case {
    bool compact;
    std::string five, four;
    int fiveImages;  // the mark and the stars
  } cases[] = {{false, "", "  & up", 6}, {true, "5★", "4★ & up", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compact);
    // The first round leaves the filter at 3, and "Any rating" is marked as current only when it
    // is 0.
    home().ratingFilter = 0;
    show(c.compact);
    bar->ratingChip().button().clicked();
    ASSERT_TRUE(waitFor([&] { return bar->ratingMenu().shown(); }));
    const auto buttons = bar->ratingMenu().buttons();
    // The checks below go by position, so a different number of rows has to stop the test here.
    // Row 0 is the heading, 1 any rating, 2 five stars, 3 four stars and 7 not rated.
    ASSERT_EQ(buttons.size(), 8u);
    EXPECT_EQ(labelOf(*buttons[0]), "Community ratings: at least 5 per puzzle");
    // The heading is a button like the rows below it, but insensitive, so it cannot be chosen.
    EXPECT_FALSE(buttons[0]->get_sensitive());
    EXPECT_EQ(labelOf(*buttons[1]), "Any rating");
    EXPECT_TRUE(buttons[1]->get_style_context()->has_class("current"));
    // In the wide menu the stars are images, so the five-star row has no text at all and the
    // four-star row keeps only its "& up". The compact menu writes the stars as text and has just
    // the mark as an image.
    EXPECT_EQ(labelOf(*buttons[2]), c.five);
    EXPECT_EQ(imagesIn(*buttons[2]), c.fiveImages);
    EXPECT_EQ(labelOf(*buttons[3]), c.four);
    EXPECT_EQ(labelOf(*buttons[7]), "Not rated yet");
    choice(bar->ratingMenu(), "rating-choice-3")->clicked();
    EXPECT_EQ(home().ratingFilter, 3);
    EXPECT_EQ(bar->ratingChip().label().get_text(), "3★+");
  }
}

TEST_F(FilterBarTest, AWideBarKeepsOneLineWithALongFeedNameUntilTextScaleTwo) {
  add("a", "Alpha");
  feed("long", kLongName, {"ka"});
  home().feedFilter = "long";
  show(false, 1100);
  // The count and the search field on one line, the feed's name cut at 160.
  auto sameLine = [&] {
    return bar->countLabel().get_allocation().get_y() <
           bar->search().get_allocation().get_y() + bar->search().get_allocated_height();
  };
  // The window gets its size from the main loop, so the layout is judged only once the bar is
  // wide.
  ASSERT_TRUE(waitFor([&] { return bar->get_allocated_width() >= 900; }));
  EXPECT_TRUE(bar->oneLine());
  EXPECT_TRUE(sameLine());
  EXPECT_LE(bar->feedChip().label().get_allocated_width(), 160);
  // The bar measures the full name, although the label on screen is cut to 160; the cut must not
  // leak into the measurement.
  EXPECT_GT(bar->measured().labels[0], 160) << "measured whole, counted at most 160";

  {
    // The larger text lasts as long as this block; after it the bar has to find its way back to
    // one line.
    test::TextScale scale(2);
    ASSERT_TRUE(waitFor([&] { return !bar->oneLine(); }));
    ASSERT_TRUE(test::waitForFrame(*window));
    EXPECT_FALSE(sameLine());
    EXPECT_GE(bar->feedChip().get_allocation().get_y(),
              bar->search().get_allocation().get_y() + bar->search().get_allocated_height());
  }
  ASSERT_TRUE(waitFor([&] { return bar->oneLine(); }));
}

TEST_F(FilterBarTest, ANarrowWindowWrapsEveryControlInsideItsWidthAtLargeText) {
  add("a", "Alpha", on(2026, 3, 2));
  add("b", "Beta", on(2026, 11, 25));
  feed("long", kLongName, {"ka"});
  home().feedFilter = "long";
  home().dateRange = HomePageState::DateRange{on(2026, 3, 2), on(2026, 11, 25)};
  settings->hideCompleted = true;
  L10n::setCurrent(L10n::resolve("de"));
  {
    test::TextScale scale(2, true);
    show(true, 420);
    ASSERT_TRUE(waitFor([&] { return window->get_allocated_width() == 420; }));
    ASSERT_TRUE(test::waitForFrame(*window));
    const int width = bar->get_allocated_width();
    EXPECT_LE(width, 420);
    // Listed in the order they are expected to flow, line by line, which the running lower edge
    // below depends on.
    Gtk::Widget* parts[] = {&bar->search(),        &bar->feedChip(),  &bar->dateChip(),
                            &bar->ratingChip(),    &bar->sortChip(),  &bar->hideDoneChip(),
                            &bar->shuffleButton(), &bar->countLabel()};
    int bottom = 0;
    for (Gtk::Widget* part : parts) {
      SCOPED_TRACE(part->get_name());
      const Gtk::Allocation at = part->get_allocation();
      const Gtk::Allocation in = bar->get_allocation();
      EXPECT_GE(at.get_x(), in.get_x());
      EXPECT_LE(at.get_x() + at.get_width(), in.get_x() + width);
      // bottom is the lowest edge so far. A part 40 high after a bottom of 80 may start at 40, on
      // the same line, or lower; a start at 30 would mean it had climbed back into an earlier
      // line.
      EXPECT_GE(at.get_y(), bottom - at.get_height()) << "lines do not overlap";
      bottom = std::max(bottom, at.get_y() + at.get_height());
    }
    // The bar must have asked for enough height, or its last line would stick out below it.
    EXPECT_LE(bottom, bar->get_allocation().get_y() + bar->get_allocated_height());
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

TEST_F(FilterBarTest, TypingKeepsTheFocusInTheFieldAcrossRebuilds) {
  for (int i = 0; i < 12; ++i)
    add("p" + std::to_string(i), (i < 3 ? "Morning " : "Late ") + std::to_string(i));
  show();
  window->present();
  // Real key events go to the window that has the focus, so the window is presented and focused
  // before the field is.
  test::focusWindow(*window);
  bar->focusSearch();
  ASSERT_TRUE(bar->search().has_focus());
  const int before = actions->rebuilds;
  ASSERT_TRUE(test::realKeys("m o r n"));
  EXPECT_EQ(bar->search().get_text(), "morn");
  EXPECT_EQ(home().search, "morn");
  // Four keys give four rebuilds, and each of them refreshes the bar while the user is still
  // typing.
  EXPECT_EQ(actions->rebuilds - before, 4) << "one rebuild per key";
  EXPECT_TRUE(bar->search().has_focus());
  // The caret still stands after the "n": a refresh that set the text again could have moved it to
  // the start, and the next letter would land in the wrong place.
  EXPECT_EQ(bar->search().get_position(), 4);
  EXPECT_EQ(bar->countLabel().get_text(), "3 of 12 shown");
  ASSERT_TRUE(test::realKeys("BackSpace"));
  EXPECT_EQ(home().search, "mor");
  EXPECT_TRUE(bar->search().has_focus());
}

}  // namespace
