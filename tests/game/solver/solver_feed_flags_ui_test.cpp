// What the solving screen takes from the feed a puzzle came from: a feed that offers its
// puzzles without checking switches the assists off whatever the settings say, and the
// page a puzzle was imported from shows in the puzzle info.
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <optional>
#include <string>

#include "game/dialogs/puzzle_info.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "sources/catalog/catalog.hpp"
#include "sources/state/state.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// Fills a 2 × 2 grid row by row, so `letters` must hold four characters: ABCD gives AB over CD,
// with AC and BD down. Those are four words for the four clues. It returns bytes because the
// caller both parses them and writes them to disk.
std::vector<std::uint8_t> puzzleBytes(const std::string& letters, const std::string& title) {
  PuzContent c{.width = 2, .height = 2};
  for (char ch : letters) c.cells.push_back(std::string(1, ch));
  c.circles.assign(4, false);
  c.clues = {"One", "Two", "Three", "Four"};
  c.title = title;
  c.author = "Tester";
  return ipuz::writePuz(c);
}

// A window that is shown, by name, or none.
Gtk::Window* shownWindow(const std::string& name) {
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    // Asks for a mapped window, so one that exists but isn't on screen doesn't count.
    if (w->get_name() == name && w->get_mapped()) return w;
  }
  return nullptr;
}

// Whether a label under `root` shows exactly `text`.
bool showsText(Gtk::Widget& root, const std::string& text) {
  // Compares the widget itself first, then goes down through its children and stops at the first
  // match. The whole text must be equal, and a label counts even if it is hidden.
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text) {
    return true;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (showsText(*child, text)) return true;
    }
  }
  return false;
}

struct SolverFeedFlagsTest : ::testing::Test {
  fs::path folder;
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  std::unique_ptr<Gtk::Window> window;
  Navigator* navigator = nullptr;
  SolverPage* page = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-feedflags-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    auto settings = Settings::live();
    settings->soundEffects = false;
    // Switched on so that a page without assists can only have lost them through its feed.
    settings->assistsEnabled = true;
    settings->libraryPath = (folder / "library").string();
    applyTheme(false, AppScheme::standard());
    // Two feeds the user added: one offers its puzzles without checking.
    SourcesState& state = *SourcesState::live();
    // Apart from id, name and address, the two feeds differ only in the `assists` flag. It is set
    // on this one, whose puzzle is expected to get no assists, and left at its default on the
    // other, whose puzzle keeps them.
    state.custom.push_back(PuzzleSource{.id = "quiet",
                                        .name = "Quiet Crosswords",
                                        .kind = SourceKind::rss,
                                        .url = "https://quiet.example/feed.xml",
                                        .custom = true,
                                        .assists = true});
    state.custom.push_back(PuzzleSource{.id = "loud",
                                        .name = "Loud Crosswords",
                                        .kind = SourceKind::rss,
                                        .url = "https://loud.example/feed.xml",
                                        .custom = true});
  }
  // Closes the page before changing the settings it was given. The settings and the Advanced flag
  // outlive the fixture, so they are put back for later tests.
  void TearDown() override {
    close();
    auto settings = Settings::live();
    settings->assistsEnabled = false;
    settings->libraryPath.reset();
    puzzleInfoAdvancedOpen() = false;
    fs::remove_all(folder);
  }
  void close() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    // The page goes with the navigator that holds it, so both pointers are cleared before the
    // window is destroyed.
    if (navigator) delete navigator;
    navigator = nullptr;
    page = nullptr;
    window.reset();
    test::drain();
  }

  // A library puzzle that `feed` downloaded (none: the user's own file), as the library
  // scan gives it.
  Entry libraryPuzzle(const std::string& letters, const std::optional<std::string>& feed) {
    // The same bytes are parsed here and written to the file, so the key noted for the feed is
    // also the key of the puzzle that open() reads back.
    const std::vector<std::uint8_t> bytes = puzzleBytes(letters, "Puzzle " + letters);
    const PuzFile puzzle = PuzFile::parse(bytes);
    const fs::path file = folder / "library" / (letters + ".puz");
    fs::create_directories(file.parent_path());
    files::writeAtomic(file, bytes);
    if (feed) {
      // This is the only link between the puzzle and its feed: the entry built below names no
      // feed, but carries the same key.
      SourcesState::live()->of(*feed).addKey(puzzle.key(),
                                             "https://" + *feed + ".example/" + letters + ".puz");
    }
    Entry entry;
    entry.name = letters;
    entry.title = puzzle.title();
    entry.puzPath = file.string();
    entry.key = puzzle.key();
    return entry;
  }

  void open(const Entry& entry) {
    close();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1000, 700);
    navigator = Gtk::make_managed<Navigator>();
    // Reads the puzzle from the entry's file, so the entry must have a path. value() throws if the
    // read gave nothing.
    const std::vector<std::uint8_t> bytes = files::readAll(*entry.puzPath).value();
    page = Gtk::make_managed<SolverPage>(entry, PuzFile::parse(bytes), Settings::live());
    navigator->push(*page);
    window->add(*navigator);
    window->show_all();
    ASSERT_TRUE(waitFor([&] { return page->get_mapped() && page->clueBar(); }));
    // Presses Start on a visible intro each time the condition is checked, since the intro may
    // come up after the first check. The header can be clicked once no intro is open.
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
        if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
      }
      return !puzzleIntroOpen(page->game());
    }));
    test::drain();
  }

  // Opens the puzzle info with a click on the header's title, and its Advanced section.
  Gtk::Window* openInfo() {
    Gtk::Widget* title = test::named<Gtk::Widget>(*page->header(), "header-title");
    // EXPECT with an early return, because the ASSERT macros can't be used in a function that
    // returns a value. The caller gets null and decides whether to stop.
    EXPECT_NE(title, nullptr);
    if (!title) return nullptr;
    test::sendClick(title->get_window()->gobj(), 1, 4, 4);
    Gtk::Window* info = nullptr;
    EXPECT_TRUE(waitFor([&] { return (info = shownWindow("puzzle-info")) != nullptr; }));
    if (!info) return nullptr;
    // The flag outlives the info window. When a test opens the info a second time, the section is
    // already open and must not be clicked again.
    if (!puzzleInfoAdvancedOpen()) {
      if (auto* advanced = test::named<Gtk::Button>(*info, "info-advanced")) advanced->clicked();
    }
    EXPECT_TRUE(waitFor([&] { return puzzleInfoAdvancedOpen(); }));
    test::drain();
    return info;
  }
};

TEST_F(SolverFeedFlagsTest, APuzzleOfAFeedWithoutAssistsIsOfferedNone) {
  // Taken from the current language's texts, so the comparison doesn't depend on the wording.
  const std::string notice = L10n::current().puzzleInfoNoAssists();
  struct Case {
    const char* what;
    const char* letters;
    std::optional<std::string> feed;
    bool assists;
  };
  // The second and third cases are the controls: a feed without the flag and a puzzle with no feed
  // both keep the assists that SetUp switched on.
  const Case cases[] = {
      {"a puzzle of the feed without assists", "ABCD", "quiet", false},
      {"a puzzle of another feed", "EFGH", "loud", true},
      {"the user's own puzzle", "IJKL", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed ASSERT inside open() only leaves open(). This wrapper ends the test as well, before
    // it uses a page that isn't ready.
    ASSERT_NO_FATAL_FAILURE(open(libraryPuzzle(c.letters, c.feed)));
    EXPECT_EQ(page->assistState().on, c.assists);
    // The assists menu can have either of two names, and finding one is enough. For the flagged
    // feed neither may exist.
    const bool menu = test::named<Gtk::MenuButton>(*page, "assist-menu") ||
                      test::named<Gtk::MenuButton>(*page, "assist-check-menu");
    EXPECT_EQ(menu, c.assists);
    EXPECT_EQ(page->assists().lifesavers().empty(), !c.assists);
    Gtk::Window* info = openInfo();
    ASSERT_NE(info, nullptr);
    // The notice is expected exactly when the assists are off, so a missing notice and a needless
    // one both fail.
    EXPECT_EQ(showsText(*info, notice), !c.assists);
    close();
  }
}

TEST_F(SolverFeedFlagsTest, ThePuzzleInfoShowsThePageAPuzzleWasImportedFrom) {
  const Entry imported = libraryPuzzle("MNOP", std::nullopt);
  const std::string address = "https://puzzles.example/daily/2024-03-05.html";
  // Stored under the puzzle's key before the page opens. The entry itself doesn't carry the
  // address.
  SourcesState::live()->rememberPage(*imported.key, address);
  // The control: also a puzzle without a feed, but with no page remembered. It shows that the
  // address belongs to one puzzle and not to each one without a feed.
  const Entry other = libraryPuzzle("QRST", std::nullopt);
  const std::string from = L10n::current().puzzleInfoFrom();

  ASSERT_NO_FATAL_FAILURE(open(imported));
  Gtk::Window* info = openInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(showsText(*info, from));
  EXPECT_TRUE(showsText(*info, address));
  // The puzzle's file shows beside it.
  EXPECT_TRUE(showsText(*info, *imported.puzPath));

  ASSERT_NO_FATAL_FAILURE(open(other));
  info = openInfo();
  ASSERT_NE(info, nullptr);
  // Neither the caption nor the address may show, so an empty "from" row would fail too.
  EXPECT_FALSE(showsText(*info, from));
  EXPECT_FALSE(showsText(*info, address));
}

}  // namespace
}  // namespace quillet
