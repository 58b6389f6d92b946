// The solving screen played with real key presses of the X server (sent with xdotool):
// typing, moving, erasing, a rebus, undo, and the progress file written 800 ms after the
// last change, at once when the screen closes or the program is told to end, and read
// back when the puzzle opens again.
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/dialog.h>
#include <gtkmm/entry.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "about/shell_pages.hpp"
#include "game/dialogs/puzzle_intro.hpp"
#include "game/finish/confetti_rain.hpp"
#include "game/grid/grid_view.hpp"
#include "game/model/game.hpp"
#include "game/model/progress.hpp"
#include "game/solver/message_bar.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "l10n/l10n.hpp"
#include "platform/files.hpp"
#include "platform/json.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/quillet_app.hpp"
#include "shell/termination.hpp"
#include "stats/rate_dialog.hpp"
#include "support/scoped_env.hpp"
#include "support/text_scale.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

// From gdkx.h, whose Xlib macros clash with gtest's names.
extern "C" unsigned long gdk_x11_window_get_xid(GdkWindow* window);

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using Clock = std::chrono::steady_clock;

bool xdotool(const std::string& args) {
  return std::system(("xdotool " + args).c_str()) == 0;
}

bool haveX() {
  std::string display = G_OBJECT_TYPE_NAME(gdk_display_get_default());
  return display == "GdkX11Display" && std::system("command -v xdotool >/dev/null") == 0;
}

// C A T      across 1 CAT, 4 ARE, 5 TEN
// A R E      down   1 CAT, 2 ARE, 3 TEN
// T E N
std::vector<std::uint8_t> fixtureBytes() {
  PuzContent c{.width = 3, .height = 3};
  for (char ch : std::string("CATARETEN")) c.cells.push_back(std::string(1, ch));
  c.circles.assign(9, false);
  c.clues = {"Pet", "Feline", "Fish", "Exist", "Ten", "Digit", "Number"};
  c.title = "Small";
  c.author = "Tester";
  return ipuz::writePuz(c);
}

struct SolverPageTest : ::testing::Test {
  fs::path folder;
  fs::path puzzle;
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  Gtk::Window window;
  Navigator* navigator = nullptr;
  int saves = 0;
  Clock::time_point lastSave{};

  void SetUp() override {
    if (!haveX()) GTEST_SKIP() << "needs an X server and xdotool";
    char pattern[] = "/tmp/quillet-solver-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    auto settings = Settings::live();
    settings->soundEffects = false;
    puzzle = folder / "Small.puz";
    files::writeAtomic(puzzle, fixtureBytes());
    applyTheme(false, AppScheme::standard());
    Progress::onChange() = [this] {
      ++saves;
      lastSave = Clock::now();
    };
    navigator = Gtk::make_managed<Navigator>();
    navigator->push(*Gtk::make_managed<Gtk::Label>("library"));
    window.add(*navigator);
    window.set_default_size(1000, 700);
    bool mapped = false;
    window.signal_map_event().connect([&mapped](GdkEventAny*) {
      mapped = true;
      return false;
    });
    window.show_all();
    ASSERT_TRUE(waitFor([&] { return mapped; }));
    auto xid = gdk_x11_window_get_xid(window.get_window()->gobj());
    ASSERT_TRUE(xdotool("windowfocus --sync " + std::to_string(xid)));
    ASSERT_TRUE(waitFor([&] { return window.has_toplevel_focus(); }));
  }
  void TearDown() override {
    Progress::onChange() = nullptr;
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    delete navigator;
    test::drain();
    if (!folder.empty()) fs::remove_all(folder);
  }

  // Opens the puzzle file on the screen. An untouched puzzle opens with its intro, which
  // is started away unless `keepIntro`.
  SolverPage& open(bool keepIntro = false) {
    openPuzzleFile(*navigator, puzzle);
    auto* page = dynamic_cast<SolverPage*>(&navigator->top()->page());
    EXPECT_NE(page, nullptr);
    EXPECT_TRUE(waitFor([&] {
      return page->get_mapped() && page->clueBar() && page->layout() == SolverPage::Layout::wide &&
             !page->relayoutPending();
    }));
    EXPECT_TRUE(test::waitForFrame(*page));
    if (!keepIntro && puzzleIntroOpen(page->game())) {
      Gtk::Window* intro = nullptr;
      EXPECT_TRUE(waitFor([&] { return (intro = introWindow()) != nullptr; }));
      if (intro) test::named<Gtk::Button>(*intro, "puzzle-intro-start")->clicked();
      EXPECT_TRUE(waitFor([&] { return !puzzleIntroOpen(page->game()); }));
      focusMain();
    }
    return *page;
  }
  // The puzzle intro's window while it is on screen.
  static Gtk::Window* introWindow() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (w->get_name() == "puzzle-intro-route" && w->get_mapped()) return w;
    }
    return nullptr;
  }
  void focusMain() { focus(window); }
  // Gives `w` the keyboard. Without a window manager that is the test's own job; the X
  // server refuses the focus for a window it has not mapped yet, so the display is synced
  // first (GTK's map request may still sit unread in the server's queue), and a refusal
  // is retried while the map goes through.
  static void focus(Gtk::Window& w) {
    ASSERT_TRUE(waitFor([&] { return w.get_window() && w.get_window()->is_viewable(); }));
    gdk_display_sync(gdk_display_get_default());
    const std::string xid = std::to_string(gdk_x11_window_get_xid(w.get_window()->gobj()));
    ASSERT_TRUE(waitFor([&] { return xdotool("windowfocus --sync " + xid + " 2>/dev/null"); }));
    ASSERT_TRUE(waitFor([&] { return w.has_toplevel_focus(); }));
  }
  // A real click in the middle of `cell` of the grid view.
  void tapCell(SolverPage& page, int cell) {
    PuzzleGridView& view = page.gridView();
    const ViewTransform m = view.target();
    const int columns = page.game().puz().width();
    const double sx = (cell % columns) * 48 + 24, sy = (cell / columns) * 48 + 24;
    test::realClick(view.canvas(), static_cast<int>(m.k * sx + m.t.x),
                    static_cast<int>(m.k * sy + m.t.y));
  }
  // Taps `cell` until the cursor is there going across (a tap on the cursor's square
  // turns it).
  void tapAcross(SolverPage& page, int cell) {
    Game& g = page.game();
    const Word* across = g.acrossOf()[static_cast<std::size_t>(cell)];
    tapCell(page, cell);
    ASSERT_TRUE(waitFor([&] { return g.cursor() == cell; }));
    if (g.currentWord() != across) tapCell(page, cell);
    ASSERT_TRUE(waitFor([&] { return g.cursor() == cell && g.currentWord() == across; }));
  }
  // Keys pressed for real; returns when the page has seen them (a sentinel key after them
  // has come), so that a check that they changed nothing holds for all of them.
  void keys(SolverPage& page, const std::string& names) {
    ASSERT_TRUE(test::realKeys(names));
    // Every key ends in a change of the Game, whose listener arms the save timer.
    test::drain();
    (void)page;
  }
  // The letters saved in the progress file.
  std::vector<std::string> saved() {
    Game g(PuzFile::parse(fixtureBytes()));
    EXPECT_TRUE(Progress::load(g));
    return g.fill();
  }
};

TEST_F(SolverPageTest, TypingMovingErasingRebusAndUndoWithRealKeys) {
  SolverPage& page = open();
  Game& g = page.game();
  EXPECT_EQ(page.layout(), SolverPage::Layout::wide);
  EXPECT_EQ(page.clueBar()->labelText(), L10n::current().solverClueLabelAcross("1"));
  EXPECT_EQ(page.clueBar()->clueText(), "Pet");

  keys(page, "c a t");
  ASSERT_TRUE(waitFor([&] { return g.fill()[2] == "T"; }));
  EXPECT_EQ(g.fill()[0], "C");
  EXPECT_EQ(g.fill()[1], "A");

  // Tab steps to the next clue as a step of the list.
  g.selectCell(0);
  ASSERT_TRUE(waitFor([&] { return g.cursor() == 0; }));
  const Word* before = g.currentWord();
  keys(page, "Tab");
  ASSERT_TRUE(waitFor([&] { return g.currentWord() != before; }));
  EXPECT_EQ(page.lastMove(), ClueMove::next);
  EXPECT_EQ(page.clueBar()->clueText(), g.currentWord()->clue);

  // Arrows move the cursor; Down turns an across cursor to down first or moves.
  g.selectCell(4);
  ASSERT_TRUE(waitFor([&] { return g.cursor() == 4; }));
  keys(page, "Right");
  ASSERT_TRUE(waitFor([&] { return g.cursor() == 5; }));
  keys(page, "Left Left");
  ASSERT_TRUE(waitFor([&] { return g.cursor() == 3; }));

  // A letter and Backspace: the square is empty again.
  keys(page, "x");
  ASSERT_TRUE(waitFor([&] { return g.fill()[3] == "X"; }));
  int at = g.cursor();
  keys(page, "BackSpace");
  ASSERT_TRUE(waitFor([&] { return g.fill()[3].empty(); }));
  (void)at;

  // The rebus box opens on Escape, takes several letters and puts them in one square.
  g.selectCell(8);
  ASSERT_TRUE(waitFor([&] { return g.cursor() == 8; }));
  keys(page, "Escape");
  Gtk::Dialog* box = nullptr;
  Gtk::Entry* field = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (auto* w : Gtk::Window::list_toplevels()) {
      auto* d = dynamic_cast<Gtk::Dialog*>(w);
      if (!d || !d->get_mapped()) continue;
      std::vector<Gtk::Widget*> stack{d};
      while (!stack.empty()) {
        Gtk::Widget* x = stack.back();
        stack.pop_back();
        if (auto* e = dynamic_cast<Gtk::Entry*>(x); e && e->get_name() == "rebus-field") {
          field = e;
          box = d;
        }
        if (auto* c = dynamic_cast<Gtk::Container*>(x)) {
          for (auto* child : c->get_children()) stack.push_back(child);
        }
      }
    }
    return field != nullptr;
  }));
  // Without a window manager the new window gets the keyboard only when asked to.
  focus(*box);
  ASSERT_TRUE(waitFor([&] { return field->has_focus(); }));
  // A letter typed while the box is open goes into the box, not the grid.
  keys(page, "h e a r t");
  ASSERT_TRUE(waitFor([&] { return field->get_text() == "HEART"; }));
  EXPECT_EQ(g.fill()[8], "");
  keys(page, "Return");
  ASSERT_TRUE(waitFor([&] { return g.fill()[8] == "HEART"; }));

  // Undo takes the rebus out again.
  focusMain();
  keys(page, "ctrl+z");
  ASSERT_TRUE(waitFor([&] { return g.fill()[8].empty(); }));
}

TEST_F(SolverPageTest, ThePencilHeldAndTappedWithRealModifierKeys) {
  // NYT's keys, where Alt tapped alone toggles the pencil, and Shift held besides.
  auto settings = Settings::live();
  settings->keymap = Keymap(KeyPreset::nyt);
  settings->keymap.behavior.pencilMode = PencilMode::both;
  settings->keymap.bind(KeyAction::pencilHold, *KeyChord::parse("Shift"));
  SolverPage& page = open();
  Game& g = page.game();

  // A letter typed while Shift is held is pencilled; the next one is ink.
  keys(page, "shift+c a");
  ASSERT_TRUE(waitFor([&] { return g.fill()[1] == "A"; }));
  EXPECT_EQ(g.fill()[0], "C");
  EXPECT_TRUE(g.pencil()[0]);
  EXPECT_FALSE(g.pencil()[1]);
  EXPECT_FALSE(g.pencilMode());

  // Alt held for a letter types nothing and leaves the pencil; tapped alone it turns the
  // pencil on, left or right.
  keys(page, "alt+t Alt_L t");
  ASSERT_TRUE(waitFor([&] { return g.fill()[2] == "T"; }));
  EXPECT_TRUE(g.pencilMode());
  EXPECT_TRUE(g.pencil()[2]);
  keys(page, "Alt_R");
  ASSERT_TRUE(waitFor([&] { return !g.pencilMode(); }));
}

TEST_F(SolverPageTest, KeysGoToAnOpenAssistMenuNotToTheGrid) {
  Settings::live()->assistsEnabled = true;
  SolverPage& page = open();
  Game& g = page.game();
  auto* menu = test::named<Gtk::MenuButton>(page, "assist-menu");
  if (!menu) menu = test::named<Gtk::MenuButton>(page, "assist-check-menu");
  ASSERT_NE(menu, nullptr);
  menu->set_active(true);
  Gtk::Popover& popover = *menu->get_popover();
  ASSERT_TRUE(waitFor([&] { return popover.get_mapped(); }));
  keys(page, "x Down");
  EXPECT_EQ(g.fill()[0], "");
  EXPECT_EQ(g.cursor(), 0);
  keys(page, "Escape");
  ASSERT_TRUE(waitFor([&] { return !popover.get_visible(); }));
  EXPECT_EQ(introWindow(), nullptr);
  keys(page, "c");
  ASSERT_TRUE(waitFor([&] { return g.fill()[0] == "C"; }));
}

TEST_F(SolverPageTest, APuzzleSolvedEndToEndWithRealKeysEndsInTheFinishDialogAndConfetti) {
  auto settings = Settings::live();
  settings->assistsEnabled = true;
  settings->assistRules = AssistRules{};
  settings->showHintCount = true;
  // The default keys leave checking and revealing to the menus: bound here.
  settings->keymap.bind(KeyAction::checkWord, *KeyChord::parse("Alt+W"));
  settings->keymap.bind(KeyAction::revealSquare, *KeyChord::parse("Alt+Shift+S"));
  test::PointerTurn turn;
  window.move(600, 0);
  SolverPage& page = open(true);
  Game& g = page.game();

  // The intro greets an untouched puzzle with the clock stopped; Return starts solving.
  Gtk::Window* intro = nullptr;
  ASSERT_TRUE(waitFor([&] { return (intro = introWindow()) != nullptr; }));
  EXPECT_FALSE(g.timerRunning());
  focus(*intro);
  keys(page, "Return");
  ASSERT_TRUE(waitFor([&] { return introWindow() == nullptr && !puzzleIntroOpen(g); }));
  EXPECT_TRUE(g.timerRunning());
  focusMain();

  // Letters go where the grid is tapped; a wrong one is marked by a check of the word.
  tapAcross(page, 0);
  keys(page, "c a x");
  ASSERT_TRUE(waitFor([&] { return g.fill()[2] == "X"; }));
  tapAcross(page, 2);
  keys(page, "alt+w");
  ASSERT_TRUE(waitFor([&] { return page.toastText() == "1 wrong letter marked."; }));
  EXPECT_TRUE(g.showsWrong(2));
  // Revealing the square puts the right letter in.
  keys(page, "alt+shift+s");
  ASSERT_TRUE(waitFor([&] { return g.fill()[2] == "T"; }));
  EXPECT_EQ(g.revealedCount(), 1);

  // The rest of the grid, row by row; the last letter solves the puzzle.
  for (int row : {1, 2}) {
    tapAcross(page, row * 3);
    keys(page, row == 1 ? "a r e" : "t e");
  }
  // The confetti lasts a few seconds: looked for from the last key on.
  ASSERT_TRUE(xdotool("key n"));
  ASSERT_TRUE(waitFor([&] { return test::named<ConfettiRain>(window, "confetti") != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return g.solved(); }));
  ASSERT_TRUE(waitFor([&] { return page.finish().finishDialog() != nullptr; }));
  RateDialog& finish = *page.finish().finishDialog();
  EXPECT_EQ(finish.get_title(), "Solved!");
  const std::string message = test::named<Gtk::Label>(finish, "rate-message")->get_text();
  EXPECT_EQ(message.rfind("You finished “Small” in ", 0), 0u) << message;
  EXPECT_NE(message.find("with 1 hint (11%)"), std::string::npos) << message;
  EXPECT_FALSE(g.timerRunning());
  // The solve is on disk at once, before any save timer.
  EXPECT_EQ(saved(), (std::vector<std::string>{"C", "A", "T", "A", "R", "E", "T", "E", "N"}));
  // Sharing shows the solve's card over the finish dialog, which stays.
  auto* share = test::named<Gtk::Button>(finish, "finish-share");
  ASSERT_NE(share, nullptr);
  share->clicked();
  Gtk::Window* card = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (w->get_name() == "share-card-dialog" && w->get_visible()) card = w;
    }
    return card != nullptr;
  }));
  ASSERT_NE(test::named<Gtk::Widget>(*card, "share-card-picture"), nullptr);
  static_cast<Gtk::Dialog*>(card)->response(Gtk::RESPONSE_CLOSE);
  ASSERT_TRUE(waitFor([&] { return !card->get_visible() || !finish.get_visible(); }));
  ASSERT_EQ(page.finish().finishDialog(), &finish);
  test::named<Gtk::Button>(finish, "rate-done")->clicked();
  ASSERT_TRUE(waitFor([&] { return page.finish().finishDialog() == nullptr; }));

  // Reopened, the solved grid is back and no intro shows.
  navigator->pop();
  test::drain();
  SolverPage& again = open(true);
  EXPECT_TRUE(again.game().solved());
  test::drain();
  EXPECT_EQ(introWindow(), nullptr);
}

// The message bar over the grid takes the clicks on itself and no others: a line that
// wraps when narrow once gave it a window as high as that, whose empty top took the taps
// meant for the squares above the bar.
TEST_F(SolverPageTest, AMessageBarTakesNoClicksMeantForTheGridAboveIt) {
  test::PointerTurn turn;
  window.move(600, 0);
  SolverPage& page = open();
  Game& g = page.game();
  MessageBar& bar = page.messageBar();
  page.toast("1 wrong letter marked.", std::nullopt, std::nullopt, true);
  ASSERT_TRUE(waitFor([&] { return bar.get_child_revealed(); }));
  ASSERT_TRUE(test::waitForFrame(page));

  // Six pixels above the middle of the bar: a square of the grid, not the cursor's.
  PuzzleGridView& view = page.gridView();
  int x = 0, y = 0;
  ASSERT_TRUE(bar.translate_coordinates(view.canvas(), bar.get_allocated_width() / 2, -6, x, y));
  const ViewTransform m = view.target();
  const int column = static_cast<int>(std::floor((x - m.t.x) / m.k / 48));
  const int row = static_cast<int>(std::floor((y - m.t.y) / m.k / 48));
  ASSERT_TRUE(column >= 0 && column < 3 && row >= 0 && row < 3) << x << "," << y;
  const int cell = row * 3 + column;
  ASSERT_NE(cell, g.cursor());
  test::realClick(view.canvas(), x, y);
  EXPECT_TRUE(waitFor([&] { return g.cursor() == cell; }));
  EXPECT_TRUE(bar.showing());

  // The bar itself still takes its clicks.
  Gtk::Button& close = bar.closeButton();
  test::realClick(close, close.get_allocated_width() / 2, close.get_allocated_height() / 2);
  EXPECT_TRUE(waitFor([&] { return !bar.showing(); }));
}

// In a 400-pixel window with twice the text, a message with an action stays inside the
// window: its buttons go under the text.
TEST(MessageBarTest, ANarrowWindowPutsTheButtonsUnderTheText) {
  L10n::setCurrent(L10n::resolve("de"));
  {
    test::TextScale scale(2);
    Gtk::Window window;
    window.set_default_size(400, 800);
    Gtk::Overlay overlay;
    Gtk::Label under("grid");
    overlay.add(under);
    auto* bar = Gtk::make_managed<MessageBar>();
    overlay.add_overlay(*bar);
    overlay.signal_get_child_position().connect(
        [&](Gtk::Widget* child, Gdk::Rectangle& place) {
          if (child != bar) return false;
          place = bar->placeIn(overlay.get_allocated_width(), overlay.get_allocated_height());
          return true;
        },
        false);
    window.add(overlay);
    window.show_all();
    const AppLocalizations& m = L10n::current();
    bar->show(m.solverSolvedTogetherHost(), ToastAction{m.solverBackToMenu(), [] {}});
    ASSERT_TRUE(waitFor([&] { return bar->get_child_revealed(); }));
    ASSERT_TRUE(test::waitForFrame(window));
    EXPECT_EQ(window.get_allocated_width(), 400);
    int x = 0, y = 0;
    for (Gtk::Widget* part : std::vector<Gtk::Widget*>{bar, &bar->actionButton()}) {
      ASSERT_TRUE(part->translate_coordinates(window, 0, 0, x, y));
      EXPECT_GE(x, 0);
      EXPECT_LE(x + part->get_allocated_width(), 400);
    }
  }
  L10n::setCurrent(L10n::resolve("en_US"));
}

// The screen's bar and the window's other message bars share one place, one message at a
// time: while the screen's bar shows, the others wait (one already up steps aside and comes
// back), and a bar that says again what is shown or still to be read never shows.
// A dialog over the window hides the bar: its time does not run out behind the dialog,
// and the rest of it runs once the dialog is closed.
TEST(MessageBarTest, ItsTimeStandsStillWhileADialogCoversTheWindow) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds stay{400};
  Gtk::Window window;
  window.set_default_size(400, 600);
  Gtk::Overlay overlay;
  Gtk::Label under("grid");
  overlay.add(under);
  auto* bar = Gtk::make_managed<MessageBar>();
  overlay.add_overlay(*bar);
  window.add(overlay);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));

  bar->show("3 letters checked.", std::nullopt, stay);
  ASSERT_TRUE(bar->showing());
  Gtk::Dialog dialog("Sure?", window, true);
  dialog.show();
  ASSERT_TRUE(waitFor([&] { return dialog.get_mapped(); }));
  // Four times its time behind the dialog: still there.
  EXPECT_FALSE(waitFor([&] { return !bar->showing(); }, static_cast<int>(4 * stay.count())));
  EXPECT_TRUE(bar->showing());
  dialog.hide();
  const Clock::time_point closed = Clock::now();
  ASSERT_TRUE(waitFor([&] { return !bar->showing(); }, 5000));
  // It stayed on for the rest of its time, not for none of it.
  EXPECT_GE(Clock::now() - closed, stay / 4);
}

TEST(MessageBarTest, TheWindowsOtherBarsTakeTurnsWithItAndRepeatsAreDropped) {
  Gtk::Window window;
  window.set_default_size(600, 500);
  Gtk::Overlay overlay;
  Gtk::Label under("grid");
  overlay.add(under);
  auto* bar = Gtk::make_managed<MessageBar>();
  overlay.add_overlay(*bar);
  window.add(overlay);
  window.show_all();
  ASSERT_TRUE(test::waitForFrame(window));
  // Every bar that asked to show has been looked at once it has had its first turn.
  auto looked = [] {
    bool done = false;
    Glib::signal_idle().connect_once([&done] { done = true; });
    return waitFor([&] { return done; });
  };
  std::vector<std::string> seen;
  auto shown = [&] {
    const std::vector<std::string> texts = test::messageBarTexts();
    for (const std::string& text : texts) {
      if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
    }
    return texts;
  };
  using Texts = std::vector<std::string>;
  const std::string removed = "You were removed from the game.";
  const std::string newHost = "Bea hosts the party now.";

  bar->show(removed + " You can keep solving on your own.");
  ASSERT_TRUE(waitFor([&] { return bar->get_child_revealed(); }));
  showMessageBar(window, removed);
  showMessageBar(window, newHost);
  ASSERT_TRUE(looked());
  EXPECT_EQ(shown(), Texts{}) << "over the screen's bar";

  bar->dismiss();
  ASSERT_TRUE(waitFor([&] { return shown() == Texts{newHost}; })) << testing::PrintToString(seen);
  // Said again while it shows: still one bar.
  showMessageBar(window, newHost);
  ASSERT_TRUE(looked());
  EXPECT_EQ(shown(), Texts{newHost});

  // A new message on the screen's bar: the other one makes way at once, and comes back.
  bar->show("Copied. Paste it to a friend.");
  EXPECT_EQ(shown(), Texts{});
  bar->dismiss();
  ASSERT_TRUE(waitFor([&] { return shown() == Texts{newHost}; }));
  ASSERT_TRUE(waitFor([&] { return shown().empty(); }));
  EXPECT_EQ(seen, Texts{newHost}) << "the repeat of the screen's message showed";
}

TEST_F(SolverPageTest, ProgressIsSavedOnce800MsAfterTheLastKeyAndReadBackOnReopening) {
  SolverPage& page = open();
  Game& g = page.game();
  saves = 0;
  // One run of keys, 20 ms apart: a loaded machine must not stretch it past the quiet time.
  // The quiet time counts from the Game's last change, whenever the test sees it.
  Clock::time_point lastKey{};
  sigc::connection watch = g.signal_changed().connect([&] { lastKey = Clock::now(); });
  keys(page, "c a t");
  ASSERT_TRUE(waitFor([&] { return g.fill()[2] == "T"; }));
  // Right after the keys the save still waits. A machine too loaded to look within the quiet
  // time cannot see that (the timer cannot fire between the clock's reading and the checks:
  // both run in one turn of the loop), and only the checks below apply.
  if (Clock::now() - lastKey < std::chrono::milliseconds(600)) {
    EXPECT_TRUE(page.savePending());
    EXPECT_EQ(saves, 0);
  }
  ASSERT_TRUE(waitFor([&] { return saves > 0; }, 5000));
  watch.disconnect();
  EXPECT_GE(lastSave - lastKey, std::chrono::milliseconds(790));
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved()[2], "T");
  // Nothing more is written while nothing changes.
  bool later = waitFor([&] { return saves > 1; }, 1200);
  EXPECT_FALSE(later);

  // Closing in the middle of a run of keys writes at once, and never again afterwards.
  // A loaded machine may look only after the quiet time, when the timer has written already:
  // then another key is typed, until the test sees the save still waiting.
  for (const char* letter : {"r", "s", "t", "u", "v"}) {
    g.selectCell(4);
    keys(page, letter);
    const std::string upper(1, static_cast<char>(letter[0] - 'a' + 'A'));
    ASSERT_TRUE(waitFor([&] { return g.fill()[4] == upper; }));
    if (page.savePending()) break;
  }
  std::vector<std::string> typed = g.fill();
  ASSERT_TRUE(page.savePending());
  int before = saves;
  navigator->pop();
  // Written as the screen leaves, not by the pending timer.
  test::drain();
  EXPECT_EQ(saves, before + 1);
  EXPECT_EQ(saved(), typed);
  bool afterClose = waitFor([&] { return saves > before + 1; }, 1200);
  EXPECT_FALSE(afterClose);

  // Reopened, the screen shows the letters and the cursor where they were.
  SolverPage& again = open();
  EXPECT_EQ(again.game().fill(), typed);
}

// Opening a played puzzle and going back without playing leaves its progress file as it
// was, bytes and time: account sync takes that time as the age of the progress, and a look
// must not make it newer than letters typed on another device. The clock that ran while
// the puzzle was open is kept, under the file's old time.
TEST_F(SolverPageTest, OpeningAndClosingWithoutPlayLeavesTheProgressFileAsItWas) {
  Game::Clock::time_point clock = Game::Clock::now();
  Game::clock() = [&clock] { return clock; };
  struct RealClockAfter {
    ~RealClockAfter() {
      Game::clock() = [] { return Game::Clock::now(); };
    }
  } realClockAfter;
  const fs::path file = Progress::fileOf(PuzFile::parse(fixtureBytes()).key());
  {
    SolverPage& page = open();
    keys(page, "c a");
    ASSERT_TRUE(waitFor([&] { return page.game().fill()[1] == "A"; }));
    clock += std::chrono::seconds(20);
    navigator->pop();
    test::drain();
  }
  const std::optional<std::string> before = files::readText(file);
  ASSERT_TRUE(before);
  const std::string stamp = Json::parse(*before).at("updated").get<std::string>();
  // Saved a while ago, as a file changed now may share its time with the next write.
  fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
  const auto modified = fs::last_write_time(file);
  saves = 0;

  open();
  // Whatever the screen changes as it opens would be saved 800 ms later.
  EXPECT_FALSE(waitFor([&] { return saves > 0; }, 1200));
  navigator->pop();
  test::drain();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(files::readText(file), before);
  EXPECT_EQ(fs::last_write_time(file), modified);

  open();
  clock += std::chrono::seconds(7);
  navigator->pop();
  test::drain();
  const std::optional<std::string> after = files::readText(file);
  ASSERT_TRUE(after);
  const Json saved = Json::parse(*after);
  EXPECT_EQ(saved.at("updated").get<std::string>(), stamp);
  EXPECT_EQ(saved.at("elapsed").get<int>(), Json::parse(*before).at("elapsed").get<int>() + 7);
  EXPECT_EQ(saved.at("fill"), Json::parse(*before).at("fill"));
}

TEST_F(SolverPageTest, TerminatingTheProgramSavesAtOnce) {
  SolverPage& page = open();
  Game& g = page.game();
  bool quit = false;
  auto oldQuit = termination::quit();
  termination::quit() = [&quit] { quit = true; };
  keys(page, "e");
  ASSERT_TRUE(waitFor([&] { return g.fill()[0] == "E"; }));
  saves = 0;
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(waitFor([&] { return quit; }, 3000));
  termination::quit() = oldQuit;
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(saved()[0], "E");
}

}  // namespace
}  // namespace quillet
