/*
 * Opens the directory page in a real window against a served catalogue, then finds widgets by name
 * and checks what they show, what gets picked and what the page's task hands back. The fixture
 * holds the window, the navigator and the task. A test calls serveDirectory() before open(), and
 * waits for the catalogue before it reads rows, since open() returns as soon as the page is on the
 * navigator. Adding picks or going back finishes the task, and teardown ends whatever a test left
 * running. The last test needs no page: it checks the builder of the language sections alone.
 */
#include "sources/directory/directory_page.hpp"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/views/feed_badge.hpp"
#include "sources/views/unofficial_dialog.hpp"
#include "support/feed_server.hpp"
#include "support/fit_checks.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

using namespace testing_support;
using test::waitFor;

// Walks the tree depth first, the root included, and keeps duplicates, because a feed listed in
// two categories has two widgets of the same name. A widget with the right name but a type other
// than W is left out, yet its children are still searched. The pointers are borrowed from the
// tree, so look them up again after the page has rebuilt its rows.
template <typename W = Gtk::Widget>
std::vector<W*> allNamed(Gtk::Widget& root, const std::string& name) {
  std::vector<W*> out;
  if (root.get_name() == name) {
    if (auto* w = dynamic_cast<W*>(&root)) out.push_back(w);
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      for (W* w : allNamed<W>(*child, name)) out.push_back(w);
    }
  }
  return out;
}

// The names of the widgets under `root` that start with `prefix`, in tree order.
void namesUnder(Gtk::Widget& root, const std::string& prefix, std::vector<std::string>& out) {
  // Searching backwards from position 0 can match only at the start of the name, which makes this
  // a prefix test.
  if (root.get_name().rfind(prefix, 0) == 0) out.push_back(root.get_name());
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) namesUnder(*child, prefix, out);
  }
}

// Every label's text ends with a newline, so a one-line phrase searched for in the result cannot
// match across two neighbouring labels. Visibility is not checked: a hidden label counts too.
std::string textsUnder(Gtk::Widget& root) {
  std::string out;
  if (auto* label = dynamic_cast<Gtk::Label*>(&root)) out += label->get_text() + "\n";
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) out += textsUnder(*child);
  }
  return out;
}

// Gives the first shown window of type D, or null. The check for visibility matters because GTK
// also lists toplevel windows that exist but are hidden.
template <typename D>
D* visible() {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// The defaults make an English feed without a country, so a test names a language only where the
// grouping depends on it. Fields not set here keep their own defaults, and the tests fill in what
// they need afterwards.
PuzzleSource feed(std::string id, std::string name, std::string lang = "en",
                  std::string country = {}) {
  return PuzzleSource{.id = std::move(id),
                      .name = std::move(name),
                      .url = "https://feeds.example/" + name + ".xml",
                      .lang = std::move(lang),
                      .country = std::move(country)};
}

// The navigator and the base label are managed widgets that belong to the window's tree, so the
// pointers kept here do not own them. `page` is set by each open() and is of use only while that
// page is on the navigator.
class DirectoryPageTest : public FeedLoopTest {
 protected:
  void SetUp() override {
    FeedLoopTest::SetUp();
    // The settings are asked on every call instead of once, so a test that accepts the disclaimer
    // sees the change on the page already open.
    unofficial::unofficialAllowed() = [] { return Settings::live()->unofficialFeeds; };
    navigator = Gtk::make_managed<Navigator>();
    base = Gtk::make_managed<Gtk::Label>("add puzzles");
    // The label is the page underneath: the navigator's depth is 1 before the directory opens and
    // 2 while it is shown, and the tests wait on these values.
    navigator->push(*base);
    window.add(*navigator);
    window.set_default_size(1000, 900);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
  }
  // The order matters: dialogs are answered first, then the pages are popped, then the task is
  // awaited, and only then is the window emptied. Whatever waits on a dialog or a page thus gets
  // its answer while the widgets still exist.
  void TearDown() override {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    test::drain();
    while (navigator->canPop()) navigator->pop();
    // Still set when a test ends with its page open or stops at a failed assertion. Tests that
    // have taken the result reset it themselves, so there is nothing to wait for.
    if (task) {
      EXPECT_TRUE(waitFor([&] { return task->ready(); }));
    }
    task.reset();
    test::clearWindow(window);
    test::drain();
    FeedLoopTest::TearDown();
  }

  // Serves a catalogue with a featured feed the directory also lists, a feed in two
  // categories, French and Norwegian feeds and two unofficial ones.
  void serveDirectory() {
    PuzzleSource unofficialEn = feed("side", "Side Puzzles");
    unofficialEn.unofficial = true;
    unofficialEn.by = "Bob";
    unofficialEn.support = "https://support.example/bob";
    unofficialEn.kind = SourceKind::listing;
    unofficialEn.pattern = "^/x/";
    // No author is given here, so a search for "bob" finds one of the two unofficial feeds and the
    // turn-on row's count drops from 2 to 1.
    PuzzleSource unofficialDe = feed("raetsel", "Raetsel", "de", "de");
    unofficialDe.unofficial = true;
    unofficialDe.kind = SourceKind::listing;
    unofficialDe.pattern = "^/y/";
    // The word "Tough" stands in the label and nowhere else in the catalogue, so finding this feed
    // by it shows that labels are searched.
    PuzzleSource labelled = feed("club", "Club");
    labelled.label = "Tough";
    Json daily = Json::object();
    daily["id"] = "daily";
    daily["name"] = "Daily";
    daily["about"] = "Every morning";
    // "kryss" is nb, while "nyn" in the other category is nn: the page has to gather the two from
    // different categories into one Norwegian group.
    daily["sources"] =
        Json::array({feed("mini", "Morning Mini").toJson(), feed("front", "Front Page").toJson(),
                     feed("mots", "Mots du jour", "fr", "fr").toJson(),
                     feed("kryss", "Kryssord", "nb", "no").toJson(),
                     feed("followed", "Followed Daily").toJson()});
    Json cryptic = Json::object();
    cryptic["id"] = "cryptic";
    cryptic["name"] = "Cryptic";
    cryptic["sources"] = Json::array({labelled.toJson(), feed("mini", "Morning Mini").toJson(),
                                      feed("nyn", "Nynorsk", "nn", "no").toJson()});
    Json catalog = Json::object();
    catalog["sources"] = Json::array({feed("front", "Front Page").toJson()});
    catalog["directory"] = Json::array({daily, cryptic});
    catalog["unofficial"] = Json::array({unofficialEn.toJson(), unofficialDe.toJson()});
    server.serve("/sources.json", catalog.dump());
  }

  // Starts the task and waits for its page, not for the catalogue, so rows may still be absent on
  // return. The navigator must hold the base label alone, as the wait expects a depth of 2; to
  // open a second time, pop the first page. The checks are EXPECT because ASSERT works only in
  // functions that return void.
  DirectoryPage& open() {
    task.emplace(directory_page::openDirectory(*base, state));
    EXPECT_TRUE(waitFor([&] { return navigator->depth() == 2; }));
    page = test::named<DirectoryPage>(navigator->top()->page(), "directory-page");
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // Waits until the page lists the served catalogue.
  bool loaded() {
    // This relies on the daily category being listed, which depends on the language in use. The
    // German test, where the English feeds stand outside the categories, waits for a feed's row
    // instead.
    return waitFor([&] { return test::named<Gtk::Widget>(*page, "directory-category-daily"); });
  }
  // Reads the tree afresh on each call and keeps repeats, so a feed shown in two categories
  // appears twice.
  std::vector<std::string> shownFeeds() {
    std::vector<std::string> out;
    namesUnder(*page, "directory-feed-", out);
    return out;
  }

  Gtk::Window window;
  Navigator* navigator = nullptr;
  Gtk::Label* base = nullptr;
  DirectoryPage* page = nullptr;
  // The outer optional is empty until open() fills it and again after a reset. The inner one is
  // empty when the user went back, and holds the feeds in picking order when they were added.
  std::optional<Task<std::optional<std::vector<PuzzleSource>>>> task;
};

TEST_F(DirectoryPageTest, ListsTheSitesCatalogueAndGivesThePicksInPickingOrder) {
  serveDirectory();
  // Must come before open(), so that the row is already marked as added when the test first looks
  // at it.
  state->addFromDirectory(feed("followed", "Followed Daily"));
  DirectoryPage& directory = open();
  ASSERT_TRUE(loaded()) << "the catalogue is fetched when the page opens";
  EXPECT_EQ(server.hits("/sources.json"), 1);

  // Categories in catalogue order without the featured feed; the other languages in
  // groups, nb and nn as one; the unofficial feeds rest behind the turn-on row.
  EXPECT_EQ(shownFeeds(), (std::vector<std::string>{
                              "directory-feed-mini", "directory-feed-followed",
                              "directory-feed-club", "directory-feed-mini", "directory-feed-mots",
                              "directory-feed-kryss", "directory-feed-nyn"}));
  std::vector<std::string> groups;
  namesUnder(directory, "directory-language-", groups);
  EXPECT_EQ(groups, (std::vector<std::string>{"directory-language-fr", "directory-language-no"}));
  ASSERT_NE(test::named<ListRow>(directory, "directory-unofficial-turn-on"), nullptr);
  // The count of 2 takes in the German feed as well as the English one, though neither has a row
  // of its own yet.
  EXPECT_NE(textsUnder(directory).find(t().unofficialTurnOnRowLine(2)), std::string::npos);
  // Every row carries its badge, as the feeds span languages; the label stands beside.
  EXPECT_NE(test::named<FeedBadge>(directory, "feed-badge-kryss"), nullptr);
  EXPECT_NE(textsUnder(*test::named<Gtk::Widget>(directory, "directory-feed-club")).find("Tough"),
            std::string::npos);

  // Nothing picked: the hint and a disabled "Add (0)".
  EXPECT_FALSE(directory.addButton().is_sensitive());
  EXPECT_EQ(directory.pickedLine().get_text(), t().feedDirectoryPickHint());
  EXPECT_NE(textsUnder(directory.addButton()).find(t().feedDirectoryAdd(0)), std::string::npos);

  // The followed feed: checked, disabled, "Added", and a favourite heart.
  auto* followedCheck = test::named<Gtk::CheckButton>(directory, "directory-check-followed");
  ASSERT_NE(followedCheck, nullptr);
  EXPECT_TRUE(followedCheck->get_active());
  EXPECT_FALSE(followedCheck->is_sensitive());
  EXPECT_NE(test::named<Gtk::Label>(directory, "directory-added-followed"), nullptr);
  auto* row = test::named<ListRow>(directory, "directory-feed-followed");
  EXPECT_FALSE(row->tappable());
  auto* heart = test::named<Gtk::Button>(directory, "directory-favorite-followed");
  ASSERT_NE(heart, nullptr);
  EXPECT_EQ(heart->get_tooltip_text(), t().libraryFavoriteFeed());
  heart->clicked();
  EXPECT_TRUE(Settings::live()->isFavoriteFeed("followed"));
  // The same pointer is read after the click, so the heart has to change in place; a page that
  // rebuilt its rows here would break the test.
  EXPECT_EQ(heart->get_tooltip_text(), t().libraryUnfavoriteFeed());
  // Uses load() where the check above used live(): the favourite has to reach the stored settings,
  // not just those in memory.
  EXPECT_EQ(Settings::load()->favoriteFeeds, std::vector<std::string>{"followed"}) << "saved";

  // Picks by row and by box; a feed unpicked and picked again goes to the end; a feed of
  // two categories shows its pick in both.
  test::named<ListRow>(directory, "directory-feed-mini")->activateRow();
  for (auto* box : allNamed<Gtk::CheckButton>(directory, "directory-check-mini")) {
    EXPECT_TRUE(box->get_active());
  }
  EXPECT_EQ(allNamed<Gtk::CheckButton>(directory, "directory-check-mini").size(), 2u);
  test::named<Gtk::CheckButton>(directory, "directory-check-mots")->set_active(true);
  test::named<ListRow>(directory, "directory-feed-kryss")->activateRow();
  // The picks so far are mini, mots, kryss. Unticking the box in the last category takes mini out
  // everywhere, and the row activated below puts it back at the end, which gives mots, kryss,
  // mini.
  allNamed<Gtk::CheckButton>(directory, "directory-check-mini").back()->set_active(false);
  for (auto* box : allNamed<Gtk::CheckButton>(directory, "directory-check-mini")) {
    EXPECT_FALSE(box->get_active());
  }
  test::named<ListRow>(directory, "directory-feed-mini")->activateRow();
  row->activateRow();  // the followed feed cannot be picked
  // Three, not four: activating the followed feed's row added nothing.
  EXPECT_EQ(directory.pickedLine().get_text(), t().feedDirectoryPicked(3));
  ASSERT_TRUE(directory.addButton().is_sensitive());

  directory.addButton().clicked();
  ASSERT_TRUE(waitFor([&] { return task->ready(); }));
  // Held by value, because the task is destroyed on the next line. That reset also leaves teardown
  // nothing to await.
  const auto picks = task->get();
  task.reset();
  ASSERT_TRUE(picks.has_value());
  std::vector<std::string> ids;
  for (const auto& p : *picks) ids.push_back(p.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"mots", "kryss", "mini"}));
  EXPECT_TRUE(waitFor([&] { return navigator->depth() == 1; }));
  EXPECT_FALSE(state->added.contains("mots")) << "the directory follows nothing";
}

// In German with text at twice its size in the dark scheme, narrow and wide: a followed
// feed's row leaves its title the width of its words beside the heart and the "Added" mark,
// and every text of the page keeps its words inside the window.
TEST_F(DirectoryPageTest, NarrowAndWideInGermanAtTwiceTheSizeEveryTextKeepsItsWords) {
  // Sets the language for the test's scope and puts English back in the destructor, so later tests
  // are unaffected even when an ASSERT returns early.
  struct German {
    German() { L10n::setCurrent(L10n::resolve("de")); }
    ~German() { L10n::setCurrent(L10n::resolve("en_US")); }
  } german;
  test::TextScale scale(2.0, true);
  serveDirectory();
  state->addFromDirectory(feed("followed", "Followed Daily"));
  for (int width : {420, 1400}) {
    SCOPED_TRACE(width);
    window.resize(width, 900);
    // A resize is only a request that the window system grants later, so the new width has to
    // arrive before the page is opened and measured.
    ASSERT_TRUE(waitFor([&] { return window.get_allocated_width() == width; }));
    DirectoryPage& directory = open();
    // In German the English feeds stand among the other languages, outside the categories.
    ASSERT_TRUE(
        waitFor([&] { return test::named<ListRow>(directory, "directory-feed-followed"); }));
    // The rows exist by now but may not have been laid out; the fit checks need the sizes of a
    // finished frame.
    ASSERT_TRUE(test::waitForFrame(window));
    auto* row = test::named<ListRow>(directory, "directory-feed-followed");
    ASSERT_NE(row, nullptr);
    auto* added = test::named<Gtk::Label>(*row, "directory-added-followed");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->get_text(), t().feedDirectoryAdded());
    EXPECT_NE(test::named<Gtk::Button>(*row, "directory-favorite-followed"), nullptr);
    test::expectTextsFit(*row, window);
    // And every other text of the page (headings, about lines, the bar).
    test::expectTextsFit(directory, window);
    // Ends this round's page and task before the next width: open() expects the base label alone
    // on the navigator and puts a new task in the same place.
    navigator->pop();
    ASSERT_TRUE(waitFor([&] { return task->ready(); }));
    task.reset();
  }
}

TEST_F(DirectoryPageTest, SearchesCategoriesFeedsLanguagesAndTheUnofficialHeading) {
  serveDirectory();
  DirectoryPage& directory = open();
  ASSERT_TRUE(loaded());
  // "  CRYPTIC " matches a category's name despite spaces and capitals, and brings along its
  // Norwegian feed from the language group. "french" matches a language, "tough" a label and "bob"
  // an author. "feeds" matches the heading of the unofficial block, so the row there keeps its
  // full count of 2.
  struct Case {
    std::string typed;
    std::vector<std::string> feeds;
    std::optional<int> unofficialRow;  // the turn-on row's count, when it shows
  } cases[] = {
      {"  CRYPTIC ", {"directory-feed-club", "directory-feed-mini", "directory-feed-nyn"}, {}},
      {"french", {"directory-feed-mots"}, {}},
      {"tough", {"directory-feed-club"}, {}},
      {"bob", {}, 1},
      {"feeds", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // No wait follows, so the page has to filter within the text's change signal.
    directory.searchField().set_text(c.typed);
    EXPECT_EQ(shownFeeds(), c.feeds);
    auto* turnOn = test::named<ListRow>(directory, "directory-unofficial-turn-on");
    // Presence is asserted to agree first, so the expected count read below exists whenever the
    // row does.
    ASSERT_EQ(turnOn != nullptr, c.unofficialRow.has_value());
    if (turnOn) {
      EXPECT_NE(textsUnder(*turnOn).find(t().unofficialTurnOnRowLine(*c.unofficialRow)),
                std::string::npos);
    }
    EXPECT_EQ(test::named<Gtk::Widget>(directory, "directory-empty"), nullptr);
  }
  directory.searchField().set_text("nothing like it");
  auto* empty = test::named<Gtk::Widget>(directory, "directory-empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(textsUnder(*empty).find(t().feedDirectoryNoMatch()), std::string::npos);
  // Without a match the whole unofficial block goes, not just its turn-on row.
  EXPECT_EQ(test::named<Gtk::Widget>(directory, "directory-unofficial"), nullptr);
}

TEST_F(DirectoryPageTest, TheTurnOnRowPassesThroughTheDisclaimer) {
  serveDirectory();
  DirectoryPage& directory = open();
  ASSERT_TRUE(loaded());
  // Cancel comes first: finding the turn-on row again in the second round shows that cancelling
  // left the feeds off.
  for (int answer : {int(Gtk::RESPONSE_CANCEL), int(Gtk::RESPONSE_OK)}) {
    auto* turnOn = test::named<ListRow>(directory, "directory-unofficial-turn-on");
    ASSERT_NE(turnOn, nullptr);
    // Taken before the dialog opens, so a rebuild made at once on the answer still counts. The
    // page rebuilds after either answer, which is why each round looks the row up again.
    const std::size_t builds = directory.builds();
    turnOn->activateRow();
    ASSERT_TRUE(waitFor([] { return visible<UnofficialDisclaimerDialog>() != nullptr; }));
    visible<UnofficialDisclaimerDialog>()->response(answer);
    ASSERT_TRUE(waitFor([&] { return directory.builds() > builds; }));
  }
  EXPECT_TRUE(Settings::live()->unofficialFeeds);
  EXPECT_EQ(test::named<ListRow>(directory, "directory-unofficial-turn-on"), nullptr);
  // The unofficial feeds are entries now: the English one with its support button, the
  // German one in its group inside the block.
  auto* support = test::named<Gtk::Button>(directory, "directory-support-side");
  ASSERT_NE(support, nullptr);
  EXPECT_EQ(support->get_tooltip_text(), t().feedsSupport("Bob"));
  EXPECT_NE(test::named<Gtk::Widget>(directory, "directory-unofficial-language-de"), nullptr);
  test::named<ListRow>(directory, "directory-feed-raetsel")->activateRow();
  EXPECT_EQ(directory.picks().size(), 1u);
}

// Real clicks, as the user's mouse gives them: on a feed's check box it ticks (every box of
// the feed, the count on Add follows) and stays ticked; on the row's text it toggles too;
// each click toggles exactly once.
TEST_F(DirectoryPageTest, ARealClickOnACheckBoxOrOnItsRowTogglesThePickOnce) {
  serveDirectory();
  test::PointerTurn turn;
  window.move(400, 60);
  DirectoryPage& directory = open();
  ASSERT_TRUE(loaded());
  // The page may list the catalogue afresh (a new fetch) at any time: its widgets are
  // looked up anew for every click and check.
  auto boxes = [&] { return allNamed<Gtk::CheckButton>(directory, "directory-check-mini"); };
  auto row = [&] { return test::named<ListRow>(directory, "directory-feed-mini"); };
  ASSERT_EQ(boxes().size(), 2u) << "in two categories";
  ASSERT_NE(row(), nullptr);
  // Puts every sign of the pick into one polled condition, so a page caught halfway through an
  // update is looked at again instead of failing. The number of boxes is checked before they are
  // indexed, as a fresh listing may briefly have none.
  auto shows = [&](bool picked) {
    const std::string count = t().feedDirectoryAdd(picked ? 1 : 0);
    return waitFor([&] {
      const auto both = boxes();
      auto* add = test::named<Gtk::Button>(directory, "directory-add");
      return both.size() == 2 && both[0]->get_active() == picked &&
             both[1]->get_active() == picked && directory.picks().size() == (picked ? 1u : 0u) &&
             add && add->get_sensitive() == picked &&
             textsUnder(*add).find(count) != std::string::npos;
    });
  };
  // A failed ASSERT leaves only this lambda, not the test. The missed click then shows up in the
  // step's own check, because every step expects the state to flip.
  auto clickBox = [&] {
    ASSERT_TRUE(test::waitForFrame(window));
    Gtk::CheckButton& box = *boxes()[0];
    ASSERT_TRUE(box.get_mapped());
    test::realClick(box, box.get_allocated_width() / 2, box.get_allocated_height() / 2);
  };
  // On the row, well right of the box, over the title.
  auto clickRow = [&] {
    ASSERT_TRUE(test::waitForFrame(window));
    test::realClick(*row(), row()->get_allocated_width() / 2, 24);
  };
  struct Step {
    const char* what;
    std::function<void()> click;
    bool picked;
  };
  // Each step expects the opposite of the one before, so a click that does nothing or toggles
  // twice leaves the wrong state. The last step makes sure that a pick made through the row can be
  // undone through the box.
  const Step steps[] = {{"box", clickBox, true},
                        {"box again", clickBox, false},
                        {"row", clickRow, true},
                        {"box after the row", clickBox, false}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.click();
    // Lets a second toggle, should the same click cause one, arrive before the check; polling
    // alone could succeed in between.
    test::drain();
    EXPECT_TRUE(shows(step.picked));
  }
}

TEST_F(DirectoryPageTest, GoingBackGivesNothing) {
  serveDirectory();
  DirectoryPage& directory = open();
  ASSERT_TRUE(loaded());
  // A pick is made first, so the missing result shows that going back discards picks, and differs
  // from an empty list of them.
  test::named<ListRow>(directory, "directory-feed-club")->activateRow();
  navigator->maybePop();
  ASSERT_TRUE(waitFor([&] { return task->ready(); }));
  EXPECT_FALSE(task->get().has_value());
  task.reset();
}

TEST(OtherLanguageSections, HeadingThenEachGroupsNameAndCard) {
  using Group = feed_languages::LanguageGroup<PuzzleSource>;
  // Without groups there is no heading either, and the null row builder is not called.
  EXPECT_TRUE(directory_page::otherLanguageSections({}, nullptr, "add-puzzles", false).empty());
  std::vector<Group> groups = {{"fr", {feed("a", "A", "fr")}, "French"},
                               {"no", {feed("b", "B", "nb"), feed("c", "C", "nn")}, "Norwegian"}};
  std::vector<std::size_t> cardSizes;
  // Names each card after its number of feeds, so the order of the names shows which group a card
  // belongs to: one French feed gives "card-1", two Norwegian ones give "card-2".
  FeedRowsCard rows = [&](const std::vector<PuzzleSource>& feeds) -> Gtk::Widget* {
    cardSizes.push_back(feeds.size());
    auto* card = Gtk::make_managed<Gtk::Label>("card");
    card->set_name("card-" + std::to_string(feeds.size()));
    return card;
  };
  for (bool inner : {false, true}) {
    cardSizes.clear();
    auto widgets = directory_page::otherLanguageSections(groups, rows, "add-puzzles", inner);
    Gtk::Box holder;  // takes the managed widgets and ends them with it
    std::vector<std::string> names;
    for (auto* w : widgets) {
      names.push_back(w->get_name());
      holder.pack_start(*w);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"add-puzzles-other-languages", "add-puzzles-language-fr",
                                        "card-1", "add-puzzles-language-no", "card-2"}));
    EXPECT_EQ(cardSizes, (std::vector<std::size_t>{1, 2}));
    // `inner` changes the kind of widget used for the heading and nothing else checked here:
    // names, order and cards are the same both ways.
    EXPECT_EQ(dynamic_cast<SectionHeading*>(widgets[0]) != nullptr, !inner);
  }
}

}  // namespace
}  // namespace quillet
