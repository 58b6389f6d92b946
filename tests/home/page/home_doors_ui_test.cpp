// The home page's doors to the add-puzzles page: the header's and the empty library's
// "Add puzzles", the add-your-own dialog with its link choice, and what the home page does
// when the page closes (a quiet rescan, and one feed check after a change).
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "home/page/home_page.hpp"
#include "kit/ui_kit.hpp"
#include "library/library_scan.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/add/add_own.hpp"
#include "sources/add/add_puzzles_page.hpp"
#include "sources/add/feed_rows.hpp"
#include "sources/browse/browse_page.hpp"
#include "sources/state/state.hpp"
#include "support/puz_builder.hpp"
#include "support/state_folder.hpp"
#include "support/ui_test_util.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;

// Walks the open toplevel windows and returns the first visible one of type D, or null. The
// visibility test lets a closed dialog count as gone even while its window object still exists.
template <typename D>
D* shownDialog() {
  for (auto* w : Gtk::Window::list_toplevels()) {
    if (auto* d = dynamic_cast<D*>(w); d && d->get_visible()) return d;
  }
  return nullptr;
}

// Searches depth first and stops at the first label whose whole text equals `text`; a label that
// merely contains it does not match. Visibility is not looked at, so callers find the part they
// mean by name first and search inside it.
bool showsText(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return true;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (auto* child : container->get_children()) {
      if (showsText(*child, text)) return true;
    }
  }
  return false;
}

// Runs the home page in a real window and navigator, with its outside work replaced by hooks that
// record what was asked. Tests act on the page, then read `checks`, `linkRuns` and `scans`, which
// count from the end of `open()`.
class HomeDoorsTest : public testing_support::StateFolderTest {
 protected:
  void SetUp() override {
    StateFolderTest::SetUp();
    library = dir / "Library";
    fs::create_directories(library);
    settings = Settings::live();
    settings->libraryPath = library.string();
    window.add(navigator);
    navigator.push(*Gtk::make_managed<Gtk::Label>("below"));
  }
  void TearDown() override {
    // Dialogs are answered before the pages are popped, and the drain after the loop lets whatever
    // waits for an answer finish while its page is still there.
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_NONE);
      }
    }
    test::drain();
    while (navigator.canPop()) navigator.pop();
    window.hide();
    test::drain();
    StateFolderTest::TearDown();
  }

  // Writes a small valid puzzle whose title and file name are both `name`. An empty `folder` puts
  // it straight into the library. The stream closes on return, so a scan started afterwards reads
  // the whole file.
  void put(const std::string& name, const fs::path& folder = {}) {
    testing::RawPuz p;
    // Read as three rows, CAT, O.E and WED, the solution holds four words: CAT, COW, TED and WED.
    // That is why four clues are given; another grid needs its own number of them.
    p.solution = "CATO.EWED";
    p.title = name;
    p.author = "Ann";
    p.clues = {"Pet", "Bovine", "Colour", "Married"};
    const auto bytes = testing::buildPuz(p);
    fs::create_directories(library / folder);
    std::ofstream out(library / folder / (name + ".puz"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // `programScreens`: the sources screens the program opens, not the fake link flow.
  HomePage& open(bool programScreens = false) {
    std::optional<SourcesScreens> screens;
    if (!programScreens) {
      screens.emplace();
      // Stands in for the link flow: it notes the library folder it was handed and ends at once,
      // so no dialog has to be answered.
      screens->fromLink = [this](AddPuzzlesOps& ops) -> Task<void> {
        linkRuns.push_back(ops.hooks().libraryPath);
        co_return;
      };
    }
    page = Gtk::make_managed<HomePage>(
        settings, HomePage::Options{[this](HomePageHooks& hooks) {
          hooks.refreshCatalog = [](std::shared_ptr<SourcesState>) -> Task<void> { co_return; };
          hooks.checkSources = [this](FeedCheckRequest request) -> Task<FeedCheckReport> {
            // Keeps which feeds were asked for, then reports an empty result without any network
            // access.
            checks.push_back(request.only);
            co_return FeedCheckReport{};
          };
          // The real scan still runs, so the list shows the files on disk. The count goes up
          // before the scan is awaited, so it tells of scans started, not finished. `path` is
          // taken by value to stay alive in the coroutine across the await.
          hooks.scan = [this](std::string path) -> Task<std::vector<Entry>> {
            ++scans;
            auto entries = co_await library::scanLibrary(path);
            co_return entries;
          };
          hooks.takeLaunch = []() -> Task<bool> { co_return false; };
        }},
        screens);
    // The page sits inside a BackKeys, which is what the navigator holds; `addPage()` and
    // `browsePage()` unwrap the same layer.
    navigator.push(*Gtk::make_managed<BackKeys>(*page));
    window.set_default_size(1400, 900);
    window.show_all();
    EXPECT_TRUE(test::waitForFrame(window));
    // The start (scan and the automatic check) is over.
    EXPECT_TRUE(test::waitFor([&] { return !page->state().loading && checks.size() == 1; }));
    // The start has already made one check and a scan. Clearing both here lets a test expect exact
    // numbers for its own actions.
    checks.clear();
    scans = 0;
    return *page;
  }

  // Looks at the top of the navigator alone, so it gives null while another page, such as the
  // browse page, covers the add-puzzles page.
  AddPuzzlesPage* addPage() {
    auto top = navigator.top();
    auto* keys = top ? dynamic_cast<BackKeys*>(&top->page()) : nullptr;
    return keys ? dynamic_cast<AddPuzzlesPage*>(keys->get_child()) : nullptr;
  }

  // The browse page on top, or none.
  BrowsePage* browsePage() {
    auto top = navigator.top();
    auto* keys = top ? dynamic_cast<BackKeys*>(&top->page()) : nullptr;
    return keys ? dynamic_cast<BrowsePage*>(keys->get_child()) : nullptr;
  }

  fs::path library;
  std::shared_ptr<Settings> settings;
  Gtk::Window window;
  Navigator navigator;
  HomePage* page = nullptr;
  // One entry for each check, in order: the set of feeds it was limited to, or nullopt for all
  // followed feeds.
  std::vector<std::optional<std::set<std::string>>> checks;
  std::vector<std::string> linkRuns;
  int scans = 0;
};

TEST_F(HomeDoorsTest, TheHeaderButtonOpensThePageAndClosingUnchangedOnlyRescans) {
  put("cat");
  HomePage& home = open();
  auto* button = test::named<Gtk::Button>(home, "home-add-puzzles-button");
  ASSERT_NE(button, nullptr);
  button->clicked();
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr; }));
  EXPECT_EQ(test::named<Gtk::Widget>(*addPage(), "add-puzzles-start-here"), nullptr);
  EXPECT_EQ(addPage()->root(), library.string());
  EXPECT_TRUE(navigator.maybePop());
  // Waits for the first scan, then drains before comparing with 1, so that a second scan already
  // queued would be counted too.
  ASSERT_TRUE(test::waitFor([&] { return scans >= 1; })) << scans;
  test::drain();
  EXPECT_EQ(scans, 1);
  EXPECT_TRUE(checks.empty());
  EXPECT_TRUE(linkRuns.empty());
}

TEST_F(HomeDoorsTest, ClosingAfterAChangeStartsOneCheckOfEveryFeed) {
  put("cat");
  PuzzleSource feed{.id = "a", .name = "Feed A", .url = "http://127.0.0.1:9/a.xml"};
  HomePage& home = open();
  home.state().sources().addFromDirectory(feed);
  home.openAddPuzzles(false, false);
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr && addPage()->row("a"); }));
  AddPuzzlesPage* add = addPage();
  // Following from the directory turned it on; it is turned off here.
  ASSERT_TRUE(add->row("a")->toggle().get_active());
  add->row("a")->toggle().set_active(false);
  // The page must have noted the change before it is closed, or closing would look like a visit
  // that changed nothing.
  ASSERT_TRUE(test::waitFor([&] { return *add->result(); }));
  navigator.maybePop();
  ASSERT_TRUE(test::waitFor([&] { return checks.size() == 1; }));
  EXPECT_EQ(checks[0], std::nullopt) << "all followed feeds";
  EXPECT_EQ(scans, 1) << "the quiet rescan comes first";
  test::drain();
  // Looked at again after the drain, to catch a second check that follows the first.
  EXPECT_EQ(checks.size(), 1u);
}

TEST_F(HomeDoorsTest, TheEmptyLibraryOpensTheFirstVisitForm) {
  HomePage& home = open();
  // Nothing was put in the library, so the page shows its empty form, whose button leads to the
  // first-visit version of the page.
  ASSERT_TRUE(home.emptyLibrary().addPuzzlesButton().get_visible());
  home.emptyLibrary().addPuzzlesButton().clicked();
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr; }));
  EXPECT_NE(test::named<Gtk::Widget>(*addPage(), "add-puzzles-start-here"), nullptr);
}

TEST_F(HomeDoorsTest, AddYourOwnFromALinkOpensThePageWithTheLinkFlow) {
  put("cat");
  HomePage& home = open();
  home.addOwn();
  ASSERT_TRUE(test::waitFor([] { return shownDialog<AddOwnDialog>() != nullptr; }));
  AddOwnDialog* dialog = shownDialog<AddOwnDialog>();
  EXPECT_NE(test::named<Gtk::Widget>(*dialog, "which-files-button"), nullptr);
  test::named<ListRow>(*dialog, "add-own-link")->activateRow();
  // The page opens and the flow runs some time after the row is activated, so both are waited for.
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr && !linkRuns.empty(); }));
  EXPECT_EQ(linkRuns, std::vector<std::string>{library.string()});

  // Cancelled, the dialog opens nothing.
  navigator.maybePop();
  // The page has to be gone before the second half, where a null `addPage()` is the proof that
  // cancelling opened nothing.
  ASSERT_TRUE(test::waitFor([&] { return addPage() == nullptr; }));
  home.addOwn();
  ASSERT_TRUE(test::waitFor([] { return shownDialog<AddOwnDialog>() != nullptr; }));
  shownDialog<AddOwnDialog>()->response(Gtk::RESPONSE_CANCEL);
  ASSERT_TRUE(test::waitFor([] { return shownDialog<AddOwnDialog>() == nullptr; }));
  test::drain();
  EXPECT_EQ(addPage(), nullptr);
  // The one run is from the first half; the cancelled dialog added none.
  EXPECT_EQ(linkRuns.size(), 1u);
}

TEST_F(HomeDoorsTest, AFeedsHeaderPlusAndItsRowMenuOpenItsBrowsePage) {
  // Sorting by feed gives the list its feed headers, which carry the plus button. The second
  // puzzle lies in a folder bearing the feed's name, so Daily Words has a header.
  settings->librarySort = LibrarySort::feed;
  put("cat");
  put("daily one", fs::path("Sources") / "Daily Words");
  const PuzzleSource daily{
      .id = "daily", .name = "Daily Words", .url = "http://127.0.0.1:9/daily.xml"};
  const PuzzleSource other{
      .id = "other", .name = "Other Words", .url = "http://127.0.0.1:9/other.xml"};
  // The real screens are needed here, because the fake set fills in just the link flow and this
  // test opens browse pages.
  HomePage& home = open(true);
  home.state().sources().addFromDirectory(other);
  home.state().sources().addFromDirectory(daily);
  // The rescan is not awaited; the wait below polls until the list shows the feed's header.
  home.state().rescan(true).detach();

  // The plus of the feed's header in the library list opens that feed's browse page.
  Gtk::Button* plus = nullptr;
  ASSERT_TRUE(test::waitFor([&] {
    // Looked up afresh on each poll, since the button appears only once the list has been rebuilt.
    plus = test::named<Gtk::Button>(home, "feed-plus-daily");
    return plus && plus->get_visible();
  }));
  plus->clicked();
  ASSERT_TRUE(test::waitFor([&] { return browsePage() != nullptr; }));
  // The page reads the feed at its address, which refuses: it says so by the feed's name.
  ASSERT_TRUE(test::waitFor([&] {
    auto* error = test::named<Gtk::Widget>(*browsePage(), "browse-error");
    return error && showsText(*error, "Couldn't reach Daily Words just now.");
  }));
  EXPECT_TRUE(navigator.maybePop());
  ASSERT_TRUE(test::waitFor([&] { return browsePage() == nullptr; }));

  // The add-puzzles page's feed rows offer Browse, which opens the browse page over it.
  home.openAddPuzzles(false, false);
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr && addPage()->row("other"); }));
  FeedRow* row = addPage()->row("other");
  const auto& items = row->menuItems();
  ASSERT_TRUE(std::any_of(items.begin(), items.end(), [](const add_puzzles::MenuItem& item) {
    return item.value == "browse" && item.enabled;
  }));
  row->choose("browse");
  ASSERT_TRUE(test::waitFor([&] { return browsePage() != nullptr; }));
  // A depth of four shows that browse was pushed over the add-puzzles page instead of replacing
  // it, so one step back must uncover that page again.
  EXPECT_EQ(navigator.depth(), 4u);  // below, home, add puzzles, browse
  ASSERT_TRUE(test::waitFor([&] {
    auto* error = test::named<Gtk::Widget>(*browsePage(), "browse-error");
    return error && showsText(*error, "Couldn't reach Other Words just now.");
  }));
  EXPECT_TRUE(navigator.maybePop());
  ASSERT_TRUE(test::waitFor([&] { return addPage() != nullptr; }));
}

}  // namespace
}  // namespace quillet
