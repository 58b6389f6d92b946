// The add-puzzles page on screen against feeds served from loopback: its sections at a
// first visit and with feeds in two languages and resting unofficial ones, checks that
// succeed and fail, keep rules that ask before a dry run would delete, deleting a feed's
// puzzles, unfollowing, and the result that tells the home page to check on closing.
#include "sources/add/add_puzzles_page.hpp"

#include <gtest/gtest.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "home/state/home_state.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/app_localizations.hpp"
#include "l10n/l10n.hpp"
#include "platform/user_message.hpp"
#include "shell/back_nav.hpp"
#include "sources/add/add_own.hpp"
#include "sources/add/feed_rows.hpp"
#include "support/feed_server.hpp"
#include "support/fit_checks.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using testing_support::t;

// Searches GTK's list of toplevels and returns the first visible window of type D, or null. A
// dialog that exists but is hidden does not count, so a wait for null ends as soon as the dialog
// is hidden, whether or not it has been destroyed.
template <typename D>
D* shownDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

std::string labelText(Gtk::Widget& root, const std::string& name) {
  auto* label = test::named<Gtk::Label>(root, name);
  return label ? std::string(label->get_text()) : std::string("<none>");
}

// Whether a label under `root` shows exactly `text`.
bool showsText(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return true;
  }
  // Descends through get_children(), which leaves out a container's internal children. Visibility
  // is not looked at, so a hidden label with the text counts as well.
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (showsText(*child, text)) return true;
    }
  }
  return false;
}

// The window holds a navigator whose bottom page is a plain label, and the page under test is
// pushed over it. The hooks note each call in the vectors below, which the tests compare
// afterwards. A test fills the state first, then calls open(), then acts through row() and
// choose().
class AddPuzzlesPageTest : public testing_support::FeedLoopTest {
 protected:
  void SetUp() override {
    FeedLoopTest::SetUp();
    // Starts from an empty catalogue, so the page shows just the feeds a test adds. Tests that
    // need featured feeds replace it before open().
    state->catalog = std::vector<PuzzleSource>{};
    window.add(navigator);
    // The page is opened from this label, and it stays at the bottom of the stack: with the
    // add-puzzles page open the depth is 2.
    below = Gtk::make_managed<Gtk::Label>("below");
    navigator.push(*below);
  }
  void TearDown() override {
    // A test that stops at a failed ASSERT can leave a dialog open. It is answered here and the
    // loop drained, so that code waiting for the response can finish while the page still exists;
    // only then are the pages popped.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_NONE);
      }
    }
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    FeedLoopTest::TearDown();
  }

  // Only checkFeeds does real work, running checkSources against the loopback feeds; the others
  // record or count the call and return. The lambdas capture the fixture, and firstVisit is read
  // here once, so a test must set it before open().
  AddPuzzlesHooks hooks() {
    AddPuzzlesHooks h;
    h.state = state;
    h.libraryPath = library;
    h.firstVisit = firstVisit;
    h.checkFeeds = [this](std::function<void(const std::string&)> status,
                          std::set<std::string> only) -> Task<FeedCheckReport> {
      // Noted before failCheck can throw, so failed checks are counted too: two failures and one
      // success leave three entries.
      checked.push_back(only);
      // Catches what the page already says at the moment the check begins, which could not be seen
      // once the check has replaced it.
      statusAtStart.push_back(page && page->status() ? *page->status() : "");
      // Thrown inside the coroutine's body, so the failure travels in the Task like one from
      // checkSources itself.
      if (failCheck) failCheck();
      SourcesReport report = co_await checkSources(library, state, finished, started, keys,
                                                   std::move(status), std::move(only));
      co_return FeedCheckReport{report.added, report.deleted, report.errors};
    };
    // Gives the same prepared count for whatever rule it is asked about; what the tests look at is
    // which rules were asked and how the page acts on the count.
    h.countRetention = [this](std::string, Retention rule) -> Task<std::optional<int>> {
      counted.push_back(rule.rule());
      co_return retentionCount;
    };
    h.onLibraryChanged = [this](bool quiet) -> Task<void> {
      libraryChanges.push_back(quiet);
      co_return;
    };
    h.rescan = [this](bool) -> Task<void> {
      ++rescans;
      co_return;
    };
    return h;
  }

  // Builds the page from the state as it is now, so feeds, catalogue and saved files have to be in
  // place before the call. It returns after a frame has been drawn, when the widgets have their
  // sizes.
  AddPuzzlesPage& open(int width = 900, SourcesScreens screens = {}) {
    opened.emplace(openAddPuzzles(Watched<Gtk::Widget>(*below), hooks(), std::move(screens)));
    // The navigator's top page is a BackKeys wrapper with the page as its child, hence two casts;
    // if either fails, page is null and the expectation below reports it.
    auto* keys = dynamic_cast<BackKeys*>(&navigator.top()->page());
    page = keys ? dynamic_cast<AddPuzzlesPage*>(keys->get_child()) : nullptr;
    EXPECT_NE(page, nullptr);
    window.set_default_size(width, 900);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    return *page;
  }

  // Looks the row up on the page at each call. The page can build its rows again, so tests ask
  // anew after a change or a check rather than keep the reference.
  FeedRow& row(const std::string& id) {
    FeedRow* found = page->row(id);
    EXPECT_NE(found, nullptr) << id;
    return *found;
  }

  // Chooses a menu item of a feed's row and lets its action start.
  void choose(const std::string& id, const std::string& value) {
    row(id).choose(value);
    test::drain();
  }

  // No status reads as an empty string, so a test can wait for the first status with
  // !status().empty().
  std::string status() const { return page->status().value_or(""); }

  // Enters the feed the way a pick in the directory does, so it lands in state->added and its menu
  // offers "unfollow"; a feed set in the catalogue has no such item. The returned source is a
  // copy.
  PuzzleSource follow(const std::string& id, const std::string& name, const std::string& lang,
                      bool unofficial = false) {
    PuzzleSource source = rssFeed(id, name);
    source.lang = lang;
    source.unofficial = unofficial;
    state->addFromDirectory(source);
    return source;
  }

  // In German for as long as it lives.
  struct German {
    // Sets the current localizations for everything that reads them, so it must be made before the
    // page whose texts are to be German. The end sets en_US, not whatever was current before.
    German() { L10n::setCurrent(L10n::resolve("de")); }
    ~German() { L10n::setCurrent(L10n::resolve("en_US")); }
  };
  // Rows of two languages, a failing feed and a resting unofficial one.
  void followInTwoLanguages() {
    // unofficialAllowed() hands out a function that can be replaced. It is replaced before the
    // page is built, so that the unofficial feed "wien" is resting from the first frame.
    unofficial::unofficialAllowed() = [] { return false; };
    follow("raetsel", "Tägliches Kreuzworträtsel", "de");
    follow("paris", "Le Paris", "fr");
    follow("wien", "Wiener Rätsel", "de", true);
    // Put straight into the state, so the row shows a failing feed without a check having to run.
    state->of("paris").lastError = Message::text("Die Seite antwortet nicht");
  }

  // Makes disk and state agree as after a download: each path, relative to the library as in
  // "Sources/Feed A/1.puz", gets a file and an entry in both the feed's files and its links. The
  // folders are created first, because ofstream does not create them.
  void saved(const std::string& id, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      fs::create_directories((fs::path(library) / path).parent_path());
      std::ofstream(fs::path(library) / path) << "puzzle";
      state->of(id).files.set(path, now);
      state->of(id).links.set("https://example.test/" + path, path);
    }
  }

  Gtk::Window window;
  // Declared after the window, so it is destroyed before it.
  Navigator navigator;
  Gtk::Label* below = nullptr;
  // Not owned; null until open() sets it, which is why checkFeeds tests it before reading the
  // status.
  AddPuzzlesPage* page = nullptr;
  // The task that openAddPuzzles returned. It becomes ready when the page closes, and its value is
  // the page's result.
  std::optional<Task<bool>> opened;
  bool firstVisit = false;
  // Throws the failure of the next checks, when set.
  std::function<void()> failCheck;
  // Zero means the dry run would delete nothing; none means that no count could be given. Neither
  // makes the page ask.
  std::optional<int> retentionCount = 0;
  // The feed ids of each check, in the order the checks began.
  std::vector<std::set<std::string>> checked;
  std::vector<std::string> statusAtStart;
  std::vector<std::string> counted;
  // The quiet flag of each call, so the length is also the number of calls.
  std::vector<bool> libraryChanges;
  int rescans = 0;
};

TEST_F(AddPuzzlesPageTest, AFirstVisitWithoutFeedsShowsTheEmptyCardAndEveryFixedSection) {
  firstVisit = true;
  AddPuzzlesPage& p = open(420);
  for (const char* name :
       {"add-puzzles-browse-card", "add-puzzles-start-here", "add-puzzles-no-feeds",
        "add-puzzles-from-files", "add-puzzles-from-link", "add-puzzles-library-folder",
        "add-puzzles-share-feed", "which-files-button"}) {
    EXPECT_NE(test::named<Gtk::Widget>(p, name), nullptr) << name;
  }
  EXPECT_EQ(test::named<Gtk::Widget>(p, "add-puzzles-feeds-note"), nullptr);
  // Without the link flow plugged in, its row is there but cannot be used.
  EXPECT_FALSE(test::named<Gtk::Widget>(p, "add-puzzles-from-link")->get_sensitive());
  // Tapping the browse card without a directory does nothing.
  p.openDirectory().detach();
  // Lets the detached task run to its end; a directory page pushed by it would raise the depth to
  // 3.
  test::drain();
  EXPECT_EQ(navigator.depth(), 2u);
}

// Real clicks on the "From files" row: its "?" opens only the help about the files; the
// row itself opens the file chooser.
TEST_F(AddPuzzlesPageTest, TheFilesHelpButtonOpensOnlyTheHelpAndTheRowTheChooser) {
  test::PointerTurn turn;
  AddPuzzlesPage& p = open(900);
  window.resize(900, 1000);
  window.move(400, 20);
  ASSERT_TRUE(test::waitForFrame(window));
  auto* help = test::named<Gtk::Button>(p, "which-files-button");
  auto* row = test::named<ListRow>(p, "add-puzzles-from-files");
  ASSERT_NE(help, nullptr);
  ASSERT_NE(row, nullptr);
  // The row is on screen, so that the clicks land where they are aimed.
  int x = 0, y = 0;
  ASSERT_TRUE(row->translate_coordinates(window, 0, 0, x, y));
  ASSERT_LE(y + row->get_allocated_height(), window.get_allocated_height());
  auto chooser = [] { return shownDialog<Gtk::FileChooserDialog>(); };

  test::realClick(*help, help->get_allocated_width() / 2, help->get_allocated_height() / 2);
  ASSERT_TRUE(test::waitFor([] { return shownDialog<WhichFilesDialog>() != nullptr; }));
  // Gives a file chooser the time to appear, in case the same click had opened one; without the
  // drain the next check could pass too early.
  test::drain();
  EXPECT_EQ(chooser(), nullptr) << "the help's click also reached the row";
  shownDialog<WhichFilesDialog>()->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(test::waitFor([] { return shownDialog<WhichFilesDialog>() == nullptr; }));
  test::drain();
  EXPECT_EQ(chooser(), nullptr);

  // On the row's title, left of the help.
  test::realClick(*row, 120, row->get_allocated_height() / 2);
  ASSERT_TRUE(test::waitFor([&] { return chooser() != nullptr; }));
  EXPECT_EQ(shownDialog<WhichFilesDialog>(), nullptr);
  chooser()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([&] { return chooser() == nullptr; }));
}

TEST_F(AddPuzzlesPageTest, FeedsInTwoLanguagesGetBadgesAndRestingUnofficialFeedsTheirNote) {
  unofficial::unofficialAllowed() = [] { return false; };
  state->catalog = std::vector<PuzzleSource>{rssFeed("daily", "Daily Feed")};
  follow("paris", "Le Paris", "fr");
  follow("wien", "Wiener Rätsel", "de", true);
  AddPuzzlesPage& p = open(1400);

  EXPECT_TRUE(p.spans());
  EXPECT_NE(test::named<Gtk::Widget>(p, "feed-badge-daily"), nullptr);
  EXPECT_NE(test::named<Gtk::Widget>(p, "add-puzzles-other-languages"), nullptr);
  EXPECT_EQ(labelText(p, "add-puzzles-language-fr"), "French");
  EXPECT_EQ(labelText(p, "add-puzzles-unofficial-note"), t().unofficialHeadingNoteResting());
  EXPECT_NE(test::named<Gtk::Widget>(p, "unofficial-settings"), nullptr);

  // This reference serves only up to the change of the unofficial setting; after it the row is
  // looked up again.
  FeedRow& resting = row("wien");
  EXPECT_EQ(resting.statusText(), "Resting: Unofficial feeds is off");
  EXPECT_FALSE(resting.toggle().get_sensitive());
  EXPECT_FALSE(resting.toggle().get_active());
  // The featured feed cannot be unfollowed; the directory feeds can.
  auto values = [](const FeedRow& r) {
    std::vector<std::string> out;
    for (const auto& item : r.menuItems()) out.push_back(item.value);
    return out;
  };
  EXPECT_EQ(values(row("daily")), (std::vector<std::string>{"check", "keep", "delete"}));
  EXPECT_EQ(values(row("paris")),
            (std::vector<std::string>{"check", "keep", "delete", "unfollow"}));

  // Once unofficial feeds are on, the note changes and the feed is no longer resting.
  unofficial::unofficialAllowed() = [] { return true; };
  // The page has to be told as well: the replaced function changes the answer, and this call makes
  // the open page show it.
  p.setUnofficialOn(true);
  EXPECT_EQ(labelText(p, "add-puzzles-unofficial-note"), t().unofficialHeadingNote());
  EXPECT_EQ(test::named<Gtk::Widget>(p, "unofficial-settings"), nullptr);
  EXPECT_TRUE(row("wien").toggle().get_sensitive());
}

// Where a labelled feed's label stands against its name in a window `width` wide: beside
// it (true) or under it (false); none when the row shows no label.
class LabelledFeedTest : public AddPuzzlesPageTest {
 protected:
  std::optional<bool> labelBeside(int width, const std::string& name) {
    PuzzleSource mini = rssFeed("mini", name);
    mini.label = "Mini";
    state->addFromDirectory(mini);
    follow("plain", "Plain Feed", "en");
    AddPuzzlesPage& p = open(width);
    // A window can be drawn at another size before it gets the one asked for, and the label's
    // place depends on the width, so both the width and a new frame are awaited.
    EXPECT_TRUE(test::waitFor([&] { return window.get_allocated_width() == width; }));
    EXPECT_TRUE(test::waitForFrame(window));
    // Only the labelled feed has one.
    EXPECT_EQ(test::named<Gtk::Widget>(p, "feed-label-plain"), nullptr);
    auto* tag = test::named<Gtk::Label>(p, "feed-label-mini");
    auto* title = test::named<Gtk::Label>(p, "feed-name-mini");
    if (!tag || !title) return std::nullopt;
    EXPECT_EQ(tag->get_text(), "Mini");
    EXPECT_TRUE(tag->get_style_context()->has_class("quillet-source-label"));
    test::expectTextsFit(p, window);
    int x = 0, y = 0;
    // Takes the label's top left corner in the name's coordinates. With a name of 100 by 20, a
    // label at (108, 2) is beside it and one at (0, 22) under it, while (50, 5) lies on the name
    // and is reported as an overlap.
    EXPECT_TRUE(tag->translate_coordinates(*title, 0, 0, x, y));
    if (x >= title->get_allocated_width() && y < title->get_allocated_height()) return true;
    if (y >= title->get_allocated_height()) return false;
    ADD_FAILURE() << "the label overlaps the name at " << x << "," << y;
    return std::nullopt;
  }
};

TEST_F(LabelledFeedTest, AShortNameHasItsLabelBesideIt) {
  // Comparing the optional with a plain bool also fails when it is empty, so a missing label
  // cannot pass.
  EXPECT_EQ(labelBeside(900, "Morning Mini"), true);
}

TEST_F(LabelledFeedTest, ANameThatFillsTheLineHasItsLabelUnderIt) {
  EXPECT_EQ(labelBeside(420, "The Morning Mini of the Daily Courier, five by five, every weekday"),
            false);
}

// In German with text at twice its size in the dark scheme, wide, with rows of two
// languages, a failing feed and a resting one: every text of the page keeps the width of
// its words inside the window; and so does the add-your-own dialog over a narrow window.
TEST_F(AddPuzzlesPageTest, InGermanAtTwiceTheSizeEveryTextKeepsItsWords) {
  const German german;
  // Language and text scale are set before the page is built and last to the end of the test, so
  // both the page and the dialog below are measured under them.
  test::TextScale scale(2.0, true);
  followInTwoLanguages();
  AddPuzzlesPage& p = open(1400);
  ASSERT_TRUE(test::waitFor([&] { return window.get_allocated_width() == 1400; }));
  ASSERT_TRUE(test::waitForFrame(window));
  test::expectTextsFit(p, window);
  // A second window, because the dialog is to be measured over a parent 400 wide while the page's
  // own window stays at 1400.
  Gtk::Window parent;
  parent.set_default_size(400, 800);
  parent.show();
  ASSERT_TRUE(test::waitForFrame(parent));
  AddOwnDialog own(parent);
  own.show();
  ASSERT_TRUE(test::waitForFrame(own));
  EXPECT_LE(own.get_allocated_width(), 400);
  test::expectTextsFit(own, own);
}

// The same page narrow: 420 wide at twice the text size it keeps the window's width, and
// every text its words.
TEST_F(AddPuzzlesPageTest, InGermanAtTwiceTheSizeANarrowWindowKeepsItsWidth) {
  const German german;
  test::TextScale scale(2.0, true);
  followInTwoLanguages();
  AddPuzzlesPage& p = open(420);
  ASSERT_TRUE(test::waitForFrame(window));
  // Work queued by the first frame, such as another layout, runs here and gets a frame of its own
  // before the width is read.
  test::drain();
  ASSERT_TRUE(test::waitForFrame(window));
  // The default size is only a request: GTK makes a window wider when its content needs more.
  // Exactly 420 therefore shows that the page's minimum width fits.
  EXPECT_EQ(window.get_allocated_width(), 420);
  test::expectTextsFit(p, window);
}

TEST_F(AddPuzzlesPageTest, OtherLanguagesGoThroughTheBlockOfTheScreensGiven) {
  follow("london", "London", "en");
  follow("paris", "Le Paris", "fr");
  std::vector<std::string> prefixes;
  SourcesScreens screens;
  screens.otherLanguageSections =
      [&](const std::vector<feed_languages::LanguageGroup<PuzzleSource>>& groups, FeedRowsCard rows,
          const std::string& keyPrefix, bool) {
        prefixes.push_back(keyPrefix);
        std::vector<Gtk::Widget*> out;
        // Calls back into the page for each group's card, so the block arranges the cards while
        // the page still makes the rows.
        for (const auto& group : groups) out.push_back(rows(group.feeds));
        return out;
      };
  AddPuzzlesPage& p = open(900, screens);
  // Each build of the page asks for the block once, under the page's prefix.
  ASSERT_FALSE(prefixes.empty());
  // Compared as a set, since how many times the page is built is not fixed here.
  EXPECT_EQ(std::set<std::string>(prefixes.begin(), prefixes.end()),
            std::set<std::string>{"add-puzzles"});
  EXPECT_EQ(test::named<Gtk::Widget>(p, "add-puzzles-other-languages"), nullptr);
  // The block's cards hold the page's own rows, which may unfollow a directory feed.
  EXPECT_EQ(row("paris").menuItems().back().value, "unfollow");
}

TEST_F(AddPuzzlesPageTest, ACheckThroughTheLoopbackSiteSaysCheckingThenWhatItAdded) {
  PuzzleSource daily = rssFeed("daily", "Daily Feed");
  state->catalog = std::vector<PuzzleSource>{daily};
  serveItems("daily", 2);
  AddPuzzlesPage& p = open();
  EXPECT_EQ(row("daily").statusText(), "Not checked yet · Keep all");

  choose("daily", "check");
  // checking() is also false before a check has begun, so the wait needs the recorded call as
  // well.
  ASSERT_TRUE(test::waitFor([&] { return !p.checking() && !checked.empty(); }));
  EXPECT_EQ(statusAtStart, std::vector<std::string>{"Checking…"});
  EXPECT_EQ(checked, (std::vector<std::set<std::string>>{{"daily"}}));
  EXPECT_EQ(status(), "2 new puzzles.");
  EXPECT_EQ(test::named<Gtk::Widget>(p, "add-puzzles-status-spinner"), nullptr);
  EXPECT_EQ(filesIn("Sources/Daily Feed").size(), 2u);
  EXPECT_EQ(row("daily").statusText(), "2 in your library · Keep all");
  // A check by itself changes no feed's settings, so the home page has nothing left to check.
  EXPECT_FALSE(*p.result());
}

TEST_F(AddPuzzlesPageTest, AFailedCheckEndsTheSpinnerShowsWhyAndLetsTheNextOneRun) {
  state->catalog = std::vector<PuzzleSource>{rssFeed("daily", "Daily Feed")};
  serveItems("daily", 1);
  AddPuzzlesPage& p = open();
  // A failure with a text of its own shows it; any other says the check failed.
  const struct {
    std::function<void()> failure;
    std::string shown;
  } cases[] = {
      {[] { throw UserMessage("This feed is no longer available in QUILLET."); },
       "This feed is no longer available in QUILLET."},
      {[] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); },
       "1 puzzle feed couldn't be reached."},
  };
  // Both failures and the success after them run on the same page, so anything a failed check left
  // behind would show in the next round.
  for (const auto& c : cases) {
    failCheck = c.failure;
    choose("daily", "check");
    ASSERT_TRUE(test::waitFor([&] { return !p.checking(); }));
    EXPECT_EQ(status(), c.shown);
    EXPECT_EQ(test::named<Gtk::Widget>(p, "add-puzzles-status-spinner"), nullptr);
    const auto& items = row("daily").menuItems();
    auto check =
        std::find_if(items.begin(), items.end(), [](const auto& i) { return i.value == "check"; });
    ASSERT_NE(check, items.end());
    EXPECT_TRUE(check->enabled) << "Check now is offered again";
  }

  failCheck = nullptr;
  choose("daily", "check");
  ASSERT_TRUE(test::waitFor([&] { return status() == "1 new puzzle."; }));
  EXPECT_EQ(checked.size(), 3u);
}

TEST_F(AddPuzzlesPageTest, FeedErrorsFromBeforeAndAfterALanguageSwitchBothSpeakTheNewLanguage) {
  // The catalogue follows the language chosen, as the application frame has it; the page
  // open meanwhile builds its rows again after its next check.
  const std::string choiceBefore = L10n::choice().value();
  L10n::choice().set("en_US");
  // Connected after the choice is set to en_US, so the handler first runs at the switch to German.
  sigc::connection frame = L10n::choice().signal_changed().connect(
      [] { L10n::setCurrent(L10n::resolve(L10n::choice().value())); });
  // Runs on an early return from a failed ASSERT too. The handler is disconnected first, so that
  // putting the old choice back does not change the current language through it; en_US is then set
  // directly.
  struct Restore {
    sigc::connection& frame;
    const std::string& choice;
    ~Restore() {
      frame.disconnect();
      L10n::choice().set(choice);
      L10n::setCurrent(L10n::resolve("en_US"));
    }
  } restore{frame, choiceBefore};
  // Neither feed's listing is served: the loopback site answers 404.
  state->catalog =
      std::vector<PuzzleSource>{rssFeed("gone", "Gone Feed"), rssFeed("late", "Late Feed")};
  AddPuzzlesPage& shown = open();
  // Both catalogues are looked up by name, so the expected texts do not depend on the language
  // current at the time.
  const auto en = lookupAppLocalizations("en_US");
  const auto de = lookupAppLocalizations("de");
  choose("gone", "check");
  ASSERT_TRUE(test::waitFor([&] { return !shown.checking() && !checked.empty(); }));
  EXPECT_EQ(row("gone").statusText(),
            en->netDownloadHttpError(404) + " · " + Retention().label(*en));

  L10n::choice().set("de");
  choose("late", "check");
  ASSERT_TRUE(test::waitFor([&] { return !shown.checking() && checked.size() == 2; }));
  // The error kept in English and the one kept in German both show in German.
  const std::string german = de->netDownloadHttpError(404) + " · " + Retention().label(*de);
  // Makes sure the two languages differ here; with equal texts the checks below would pass without
  // any translation.
  ASSERT_NE(german, en->netDownloadHttpError(404) + " · " + Retention().label(*en));
  EXPECT_EQ(row("gone").statusText(), german);
  EXPECT_EQ(row("late").statusText(), german);
  EXPECT_EQ(labelText(shown, "feed-status-gone"), german);
  EXPECT_EQ(labelText(shown, "feed-status-late"), german);
}

// The result is true while a changed feed has not yet been in a check. Switching A off makes it
// true, a check of {b} leaves it true, and a check of {a} makes it false.
TEST_F(AddPuzzlesPageTest, TheResultStaysTrueUntilACheckCoveredEveryChangedFeed) {
  follow("a", "Feed A", "en");
  follow("b", "Feed B", "en");
  serveItems("a", 1);
  serveItems("b", 1);
  AddPuzzlesPage& p = open();
  EXPECT_FALSE(*p.result());

  row("a").toggle().set_active(false);
  ASSERT_TRUE(test::waitFor([&] { return *p.result(); }));
  EXPECT_EQ(SourcesState::load(dir / "sources.json")->find("a")->on, false) << "saved at once";

  choose("b", "check");
  ASSERT_TRUE(test::waitFor([&] { return !p.checking() && checked.size() == 1; }));
  EXPECT_TRUE(*p.result()) << "the check of B did not cover A";

  // A check of the changed feed clears it (A is off, so nothing of it is fetched).
  p.check({"a"}).detach();
  ASSERT_TRUE(test::waitFor([&] { return !p.checking() && checked.size() == 2; }));
  EXPECT_FALSE(*p.result());
}

TEST_F(AddPuzzlesPageTest, FeedsPickedInTheDirectoryAreFollowedAndCheckedAtOnce) {
  std::vector<PuzzleSource> picks = {rssFeed("one", "One"), rssFeed("two", "Two")};
  serveItems("one", 1);
  serveItems("two", 1, std::chrono::hours(1), 1);  // a puzzle of its own
  SourcesScreens screens;
  screens.openDirectory = [&](Watched<Gtk::Widget>, std::shared_ptr<SourcesState>)
      -> Task<std::optional<std::vector<PuzzleSource>>> { co_return picks; };
  AddPuzzlesPage& p = open(900, screens);
  p.openDirectory().detach();
  ASSERT_TRUE(test::waitFor([&] { return checked.size() == 1 && !p.checking(); }));
  // One check with both ids, not one for each feed.
  EXPECT_EQ(checked[0], (std::set<std::string>{"one", "two"}));
  EXPECT_EQ(status(), "2 new puzzles.");
  EXPECT_TRUE(state->added.contains("one"));
  EXPECT_FALSE(*p.result()) << "the check covered both";
}

TEST_F(AddPuzzlesPageTest, AKeepRuleWhoseDryRunWouldDeleteAsksFirst) {
  follow("a", "Feed A", "en");
  AddPuzzlesPage& p = open();

  struct Case {
    std::string what;
    std::optional<int> count;
    std::optional<bool> answer;  // none: no confirmation expected
    std::string pick;
    std::string keep;
  } cases[] = {
      {"declined", 3, false, "newest:10", "all"},
      {"accepted", 3, true, "newest:10", "newest:10"},
      {"nothing to delete", 0, std::nullopt, "days:7", "days:7"},
      {"no count", std::nullopt, std::nullopt, "finished", "finished"},
  };
  // The cases build on each other, since they share one feed. Declining leaves "all", so the
  // second case can pick newest:10 again; then come days:7 and finished, each a change from the
  // rule before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    retentionCount = c.count;
    counted.clear();
    choose("a", "keep");
    ASSERT_TRUE(test::waitFor([] { return shownDialog<KeepDialog>() != nullptr; }));
    auto* option = test::named<ListRow>(*shownDialog<KeepDialog>(), "keep-" + c.pick);
    ASSERT_NE(option, nullptr);
    option->activateRow();
    ASSERT_TRUE(test::waitFor([&] { return counted.size() == 1; }));
    EXPECT_EQ(counted[0], c.pick) << "the dry run of the new rule";
    if (c.answer) {
      ASSERT_TRUE(test::waitFor([] { return shownDialog<ConfirmDialog>() != nullptr; }));
      ConfirmDialog* ask = shownDialog<ConfirmDialog>();
      EXPECT_TRUE(showsText(*ask, "Delete 3 Feed A puzzles?"));
      EXPECT_TRUE(showsText(*ask, "Delete 3 puzzles"));
      (*c.answer ? ask->confirmButton() : ask->cancelButton()).clicked();
    }
    // Where no answer is expected nothing closes a confirmation, so one shown by mistake keeps
    // this wait from succeeding.
    ASSERT_TRUE(test::waitFor([&] {
      test::drain();
      return shownDialog<ConfirmDialog>() == nullptr && shownDialog<KeepDialog>() == nullptr;
    }));
    test::drain();
    EXPECT_EQ(state->of("a").keep.rule(), c.keep);
  }
  EXPECT_TRUE(*p.result());

  // The current rule, or a dismissed dialog, changes and counts nothing.
  counted.clear();
  // The last case left the rule at "finished", so the option picked below is the current one and
  // no dry run may follow.
  choose("a", "keep");
  ASSERT_TRUE(test::waitFor([] { return shownDialog<KeepDialog>() != nullptr; }));
  test::named<ListRow>(*shownDialog<KeepDialog>(), "keep-finished")->activateRow();
  ASSERT_TRUE(test::waitFor([] { return shownDialog<KeepDialog>() == nullptr; }));
  test::drain();
  EXPECT_TRUE(counted.empty());
}

TEST_F(AddPuzzlesPageTest, DeletingAFeedsPuzzlesRemovesTheFilesAndKeepsTheFeed) {
  follow("a", "Feed A", "en");
  saved("a", {"Sources/Feed A/1.puz", "Sources/Feed A/2.puz"});
  // A rule other than the default, so that its loss through the deletion would be noticed.
  state->of("a").keep = Retention::parse("newest:30");
  AddPuzzlesPage& p = open();
  choose("a", "delete");
  ASSERT_TRUE(test::waitFor([] { return shownDialog<ConfirmDialog>() != nullptr; }));
  EXPECT_TRUE(showsText(*shownDialog<ConfirmDialog>(), "Delete all Feed A puzzles?"));
  shownDialog<ConfirmDialog>()->confirmButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return !status().empty(); }));
  EXPECT_EQ(status(), "Deleted 2 puzzles from Feed A.");
  EXPECT_TRUE(filesIn("Sources/Feed A").empty());
  EXPECT_TRUE(state->added.contains("a"));
  EXPECT_EQ(state->of("a").keep.rule(), "newest:30");
  EXPECT_TRUE(state->of("a").files.empty());
  // Read back from disk, which shows that the emptied list was saved and not just changed in
  // memory.
  EXPECT_TRUE(SourcesState::load(dir / "sources.json")->find("a")->files.empty());
  EXPECT_EQ(libraryChanges, std::vector<bool>{false});
  EXPECT_FALSE(*p.result()) << "deleting is no change of the feed's settings";
  // Index 2 is "delete" in the menu's order of check, keep, delete.
  EXPECT_FALSE(row("a").menuItems()[2].enabled) << "nothing left to delete";
}

TEST_F(AddPuzzlesPageTest, UnfollowingKeepsThePuzzlesAndTakesTheRowAway) {
  follow("a", "Feed A", "en");
  PuzzleSource own = rssFeed("custom-b", "Own B");
  // A feed of the user's own is kept in state->custom and not in state->added, so the loop below
  // takes both ways of unfollowing.
  own.custom = true;
  state->custom.push_back(own);
  saved("a", {"Sources/Feed A/1.puz"});
  saved("custom-b", {"Sources/Own B/1.puz"});
  AddPuzzlesPage& p = open();
  for (const std::string id : {"a", "custom-b"}) {
    choose(id, "unfollow");
    ASSERT_TRUE(test::waitFor([&] { return p.row(id) == nullptr; })) << id;
  }
  EXPECT_FALSE(state->added.contains("a"));
  EXPECT_TRUE(state->custom.empty());
  EXPECT_EQ(state->find("custom-b"), nullptr);
  EXPECT_EQ(filesIn("Sources/Feed A").size(), 1u);
  EXPECT_EQ(filesIn("Sources/Own B").size(), 1u);
  EXPECT_TRUE(*p.result());
  // With the last row gone the page shows its empty card again.
  EXPECT_NE(test::named<Gtk::Widget>(p, "add-puzzles-no-feeds"), nullptr);
}

TEST_F(AddPuzzlesPageTest, ClosingGivesTheResult) {
  follow("a", "Feed A", "en");
  open();
  row("a").toggle().set_active(false);
  ASSERT_TRUE(test::waitFor([&] { return *page->result(); }));
  navigator.maybePop();
  // The result is read from the task and not from the page, which has been popped by now.
  ASSERT_TRUE(test::waitFor([&] { return opened->ready(); }));
  EXPECT_TRUE(opened->get());
}

}  // namespace
}  // namespace quillet
