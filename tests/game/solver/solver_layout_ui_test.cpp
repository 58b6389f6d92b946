// The solving screen's layouts for window sizes, its clue bar, card and clue lists. With
// QUILLET_SHOTS naming a folder, pictures of each are saved there for looking at them.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/dialog.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/revealer.h>
#include <gtkmm/separatormenuitem.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <gtkmm/settings.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "game/dialogs/puzzle_intro.hpp"
#include "game/grid/marker_picker.hpp"
#include "game/keys/keyboard.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_motion.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "l10n/l10n.hpp"
#include "puzzle/puz_writer.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "shell/keep_screen_on.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// A 5 × 5 puzzle with blocks, long clues and a clue that refers to another.
PuzFile fixture() {
  PuzContent c{.width = 5, .height = 5};
  for (char ch : std::string("HEART"
                             "OPERA"
                             "UNTIE"
                             "SIR.S"
                             "EC.ET")) {
    c.cells.push_back(ch == '.' ? std::nullopt : std::optional<std::string>(std::string(1, ch)));
  }
  c.circles.assign(25, false);
  // Across: 1 6 7 8 10 11 12; down: 1 2 3 4 5 9.
  c.clues = {"It beats in your chest, or a card suit (5)",
             "Home, for a house",
             "Grand singing on a stage",
             "Opposite of 7-Down? No: Loosen a knot",
             "Untie, then do it again",
             "Knight's title",
             "Where mail goes",
             "The letter S",
             "Little and even smaller letters",
             "Second letter, doubled",
             "Place in the East",
             "Ending of a word",
             "Direction",
             "Compass point",
             "Extra-terrestrial"};
  c.title = "A Small Test of Layouts";
  c.author = "Quill Tester";
  return PuzFile::parse(ipuz::writePuz(c));
}

// A 15 × 15 grid without blocks: in a narrow window its squares are readable above the
// keyboard only at the default square size, not at the larger one.
PuzFile tallFixture() {
  PuzContent c{.width = 15, .height = 15};
  c.cells.assign(225, std::optional<std::string>("A"));
  c.circles.assign(225, false);
  for (int i = 0; i < 30; ++i) c.clues.push_back("Clue " + std::to_string(i + 1));
  c.title = "A Tall Test of Layouts";
  c.author = "Quill Tester";
  return PuzFile::parse(ipuz::writePuz(c));
}

// A 22 × 22 grid without blocks, with long clues: 44 clues in two lists.
PuzFile bigFixture() {
  PuzContent c{.width = 22, .height = 22};
  c.cells.assign(22 * 22, std::optional<std::string>("A"));
  c.circles.assign(22 * 22, false);
  for (int i = 0; i < 44; ++i) {
    c.clues.push_back("A clue long enough to wrap onto a second line, number " +
                      std::to_string(i + 1));
  }
  c.title = "A Big Test of Layouts";
  c.author = "Quill Tester";
  return PuzFile::parse(ipuz::writePuz(c));
}

// The window that takes the input of a widget without a window of its own to draw on.
GdkWindow* inputWindow(Gtk::Widget& widget) {
  for (GList* w = gdk_window_peek_children(widget.get_window()->gobj()); w; w = w->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(w->data), &owner);
    if (owner == widget.gobj()) return GDK_WINDOW(w->data);
  }
  return nullptr;
}

// The on-screen keyboard in the tree under `root`, or none.
OnScreenKeyboard* findKeyboard(Gtk::Widget& root) {
  if (auto* k = dynamic_cast<OnScreenKeyboard*>(&root)) return k;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* k = findKeyboard(*child)) return k;
    }
  }
  return nullptr;
}

struct SolverLayoutTest : ::testing::Test {
  fs::path folder;
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  std::unique_ptr<Gtk::Window> window;
  // Where the window opens, for tests that use the real pointer.
  std::optional<std::pair<int, int>> place;
  Navigator* navigator = nullptr;
  SolverPage* page = nullptr;

  void SetUp() override {
    char pattern[] = "/tmp/quillet-layout-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    Settings::live()->soundEffects = false;
    applyTheme(false, AppScheme::standard());
  }
  void TearDown() override {
    close();
    auto settings = Settings::live();
    settings->onScreenKeyboardChoice.reset();
    settings->keyboardHidesOnMoveChoice.reset();
    settings->sidewaysLayout = "auto";
    settings->squareSize = "default";
    settings->cluePanel = true;
    settings->assistsEnabled = false;
    settings->clueLayout = "tabs";
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    L10n::setCurrent(L10n::resolve("en_US"));
    applyTheme(false, AppScheme::standard());
    fs::remove_all(folder);
  }
  void close() {
    for (auto* w : Gtk::Window::list_toplevels()) {
      if (auto* d = dynamic_cast<Gtk::Dialog*>(w); d && d->get_visible()) {
        d->response(Gtk::RESPONSE_DELETE_EVENT);
      }
    }
    if (navigator) delete navigator;
    navigator = nullptr;
    page = nullptr;
    window.reset();
    test::drain();
  }
  // A fixed window of exactly that size, or with `resizable` one the test can shrink.
  void open(int width, int height, bool resizable = false, std::optional<PuzFile> puzzle = {}) {
    close();
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    window->set_resizable(resizable);
    if (!resizable) window->set_size_request(width, height);
    navigator = Gtk::make_managed<Navigator>();
    PuzFile p = puzzle ? *puzzle : fixture();
    Entry entry;
    entry.name = "layout";
    page = Gtk::make_managed<SolverPage>(entry, p, Settings::live());
    navigator->push(*page);
    window->add(*navigator);
    if (place) window->move(place->first, place->second);
    window->show_all();
    ASSERT_TRUE(waitFor([&] {
      return page->get_allocated_width() == width && page->clueBar() && !page->relayoutPending();
    }));
    ASSERT_TRUE(test::waitForFrame(*page));
    test::drain();
    // The intro of the untouched puzzle holds the keys while it shows: solving starts.
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
        if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
      }
      return !puzzleIntroOpen(page->game());
    }));
    test::drain();
  }
  // The page's layout is built, the keyboard measured and the grid told where it is.
  [[nodiscard]] bool settled() {
    return waitFor([&] {
      auto* grid = test::named<Gtk::Widget>(*page, "solver-grid");
      return !page->relayoutPending() && page->keyboardHeight() > 0 && grid &&
             grid->get_allocated_height() > 1 &&
             page->gridView().inputs().keyboardInset ==
                 (page->gridView().inputs().tucksOnMove && !page->keyboardTucked()
                      ? page->keyboardHeight()
                      : 0);
    });
  }
  // The top of `widget` and its bottom, in the page's coordinates.
  std::pair<int, int> span(Gtk::Widget& widget) {
    int x = 0, y = 0;
    EXPECT_TRUE(widget.translate_coordinates(*page, 0, 0, x, y));
    return {y, y + widget.get_allocated_height()};
  }
  // A press on the middle of the grid, from `source` (none: the mouse), moved by `dx`
  // pixels in `steps` motions, and released.
  void pressGrid(GdkDevice* source = nullptr, double dx = 0, int steps = 0) {
    Gtk::DrawingArea& canvas = page->gridView().canvas();
    GdkWindow* window = canvas.get_window()->gobj();
    // In the canvas's own window, or in its parent's at the canvas's place.
    const auto a = canvas.get_allocation();
    const double cx = a.get_width() / 2.0 + (canvas.get_has_window() ? 0 : a.get_x());
    const double cy = a.get_height() / 2.0 + (canvas.get_has_window() ? 0 : a.get_y());
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    auto send = [&](GdkEvent* event) {
      gdk_event_set_device(event, pointer);
      if (source) gdk_event_set_source_device(event, source);
      gtk_main_do_event(event);
      gdk_event_free(event);
    };
    auto button = [&](GdkEventType type, double x) {
      GdkEvent* event = gdk_event_new(type);
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.send_event = TRUE;
      event->button.time = GDK_CURRENT_TIME;
      event->button.button = 1;
      event->button.x = x;
      event->button.y = cy;
      send(event);
    };
    button(GDK_BUTTON_PRESS, cx);
    for (int i = 1; i <= steps; ++i) {
      GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
      event->motion.window = GDK_WINDOW(g_object_ref(window));
      event->motion.send_event = TRUE;
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = cx + dx * i / steps;
      event->motion.y = cy;
      event->motion.state = GDK_BUTTON1_MASK;
      send(event);
      test::drain();
    }
    button(GDK_BUTTON_RELEASE, cx + dx);
    test::drain();
  }
  // A drag across the grid with the mouse.
  void dragGrid() { pressGrid(nullptr, -60, 6); }
  // A device of that kind of pointer, for presses that say where they came from.
  GdkDevice* pointerOf(GdkInputSource source) {
    EXPECT_NE(g_type_from_name("GdkX11DeviceXI2"), G_TYPE_INVALID);
    static int id = 4242;
    return GDK_DEVICE(g_object_new(
        g_type_from_name("GdkX11DeviceXI2"), "display", gdk_display_get_default(), "name",
        "test pointer", "type", GDK_DEVICE_TYPE_SLAVE, "input-source", source, "input-mode",
        GDK_MODE_SCREEN, "has-cursor", FALSE, "device-id", id++, nullptr));
  }
  // A tap on the clue bar's text, which opens the clue card or closes it.
  void tapClueText() {
    Gtk::Widget& text = page->clueBar()->textArea();
    GdkWindow* target = text.get_has_window() ? text.get_window()->gobj() : inputWindow(text);
    ASSERT_NE(target, nullptr);
    test::sendClick(target, 1, 4, text.get_allocated_height() / 2.0);
  }
  // The clue list's button on the clue bar.
  void toggleClueList() {
    auto* toggle = test::named<Gtk::Button>(*page->clueBar(), "clue-list-toggle");
    ASSERT_NE(toggle, nullptr);
    toggle->clicked();
  }
  void shot(const std::string& name) {
    const char* dir = std::getenv("QUILLET_SHOTS");
    if (!dir) return;
    ASSERT_TRUE(test::waitForFrame(*page));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window->get_allocated_width(),
                                               window->get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window->gobj()), cr->cobj());
    surface->write_to_png((fs::path(dir) / ("solver-" + name + ".png")).string());
  }
};

TEST_F(SolverLayoutTest, TheLayoutFollowsTheWindowSize) {
  struct Case {
    int width, height;
    std::optional<bool> keyboard;
    const char* sideways;
    SolverPage::Layout layout;
  };
  using L = SolverPage::Layout;
  for (const Case& c :
       {Case{1200, 800, {}, "auto", L::wide}, Case{720, 800, {}, "auto", L::wide},
        Case{719, 800, {}, "auto", L::compact}, Case{700, 500, true, "auto", L::stacked},
        Case{700, 500, false, "auto", L::compact}, Case{700, 500, true, "beside", L::compact},
        Case{1000, 600, false, "stacked", L::stacked}}) {
    auto settings = Settings::live();
    settings->onScreenKeyboardChoice = c.keyboard;
    settings->sidewaysLayout = c.sideways;
    open(c.width, c.height);
    EXPECT_EQ(page->layout(), c.layout) << c.width << "x" << c.height << " " << c.sideways;
    // The compact header from 719 down, the wide one from 720 up.
    EXPECT_EQ(page->header()->get_style_context()->has_class("compact"), c.width < 720) << c.width;
    EXPECT_EQ(page->header()->get_style_context()->has_class("slim"), c.height < 480);
  }
  Settings::live()->onScreenKeyboardChoice.reset();
  Settings::live()->sidewaysLayout = "auto";
}

TEST_F(SolverLayoutTest, AWindowShrinkingFromWideReachesTheCompactLayoutAndBack) {
  // The wide layout needs more than 720 pixels; the window must still be able to shrink
  // past it, or the compact layout could never be reached by resizing.
  open(1200, 800, true);
  ASSERT_EQ(page->layout(), SolverPage::Layout::wide);
  auto resizeTo = [&](int w, int h, SolverPage::Layout expected) {
    window->resize(w, h);
    EXPECT_TRUE(waitFor([&] {
      return window->get_allocated_width() == w && page->get_allocated_width() == w &&
             page->layout() == expected && !page->relayoutPending();
    })) << w
        << "x" << h << ": window " << window->get_allocated_width() << ", page "
        << page->get_allocated_width();
  };
  resizeTo(640, 800, SolverPage::Layout::compact);
  resizeTo(400, 700, SolverPage::Layout::compact);
  resizeTo(1200, 800, SolverPage::Layout::wide);
  // The content never ends up narrower than what it asks for: at 400 it fits the page.
  resizeTo(400, 700, SolverPage::Layout::compact);
  int minimum = 0, natural = 0;
  page->clueBar()->get_preferred_width(minimum, natural);
  EXPECT_LE(minimum, 400);
}

TEST_F(SolverLayoutTest, ClueBarCardAndListsFollowTheCursor) {
  open(1200, 800);
  Game& g = page->game();
  const auto& m = L10n::current();
  ClueBar& bar = *page->clueBar();
  EXPECT_EQ(bar.labelText(), m.solverClueLabelAcross("1"));
  EXPECT_EQ(bar.clueText(), "It beats in your chest, or a card suit (5)");
  EXPECT_EQ(bar.crossingText(), m.solverClueLabelDown("1") + "  Home, for a house");
  CluePanel& panel = *page->cluePanel();
  const Word* first = g.acrossWords()[0];
  auto state = panel.tileState(first);
  EXPECT_EQ(state, std::vector<std::string>{"current"});
  EXPECT_EQ(panel.tileState(g.downWords()[0]), std::vector<std::string>{"crossing"});
  EXPECT_EQ(page->listIndex(), 0);
  shot("wide-light");

  // A down word moves the tab to the down list, with the move of a list change.
  g.selectWord(g.downWords()[1]);
  ASSERT_TRUE(waitFor([&] { return page->listIndex() == 1; }));
  EXPECT_EQ(panel.shownList(), 1);
  EXPECT_EQ(page->lastMove(), ClueMove::down);
  EXPECT_EQ(bar.clueText(), g.downWords()[1]->clue);

  // A filled word that is not current looks done.
  g.selectWord(g.acrossWords()[0]);
  g.type("H");
  g.type("E");
  g.type("A");
  g.type("R");
  g.type("T");
  g.selectWord(g.acrossWords()[1]);
  ASSERT_TRUE(waitFor([&] { return panel.tileState(first) == std::vector<std::string>{"done"}; }));

  // The clue card: a click on the clue text opens it with the whole clue; a key closes it.
  tapClueText();
  ASSERT_TRUE(waitFor([&] {
    auto* card = page->card();
    return card && card->get_mapped() && card->presence() == 1;
  }));
  shot("card");
  test::tapKey(*window, GDK_KEY_F12);
  EXPECT_EQ(page->cardWord(), nullptr);
  ASSERT_TRUE(waitFor([&] { return page->card() == nullptr && page->cardShown() == nullptr; }));
}

TEST_F(SolverLayoutTest, TheClueCardOpensUnderTheClueBarInEveryLayout) {
  struct Case {
    int width, height;
    const char* sideways;
    SolverPage::Layout layout;
    int margin;  // the bar's frame: 16 on wide screens, 8 on compact ones
  };
  using L = SolverPage::Layout;
  for (const Case& c : {Case{1200, 800, "auto", L::wide, 16}, Case{600, 800, "auto", L::compact, 8},
                        Case{1000, 600, "stacked", L::stacked, 16}}) {
    Settings::live()->sidewaysLayout = c.sideways;
    open(c.width, c.height);
    ASSERT_EQ(page->layout(), c.layout);
    tapClueText();
    ASSERT_TRUE(waitFor([&] { return page->card() && page->card()->get_mapped(); }));
    ASSERT_TRUE(test::waitForFrame(*page));
    ClueBar& bar = *page->clueBar();
    int barX = 0, barY = 0, cardX = 0, cardY = 0;
    ASSERT_TRUE(bar.translate_coordinates(*page, 0, 0, barX, barY));
    ASSERT_TRUE(page->card()->translate_coordinates(*page, 0, 0, cardX, cardY));
    const int barWidth = bar.get_allocated_width();
    EXPECT_EQ(cardX, barX + c.margin) << c.width << "x" << c.height;
    EXPECT_EQ(page->card()->get_allocated_width(), barWidth - 2 * c.margin) << c.width;
    EXPECT_EQ(cardY, barY + bar.get_allocated_height() + 4) << c.width;
    // A one-line clue takes a short card, not all the room it could have.
    EXPECT_LT(page->card()->get_allocated_height(), c.height * 3 / 10) << c.width;
  }
  Settings::live()->sidewaysLayout = "auto";
}

// The animations of the clue bar and card go by a clock the test moves by hand.
struct AnimationTest : SolverLayoutTest {
  Animation::Micros now = 1'000'000;
  void openAnimated(int width, int height) {
    open(width, height);
    page->setAnimationClock([this] { return now; });
  }
  // Moves the clock once the animations have taken their start from it.
  [[nodiscard]] bool advance(Animation::Micros by) {
    if (!test::waitForFrame(*page)) return false;
    now += by;
    return true;
  }
  // Lets the clue text's change run to its end and be painted.
  [[nodiscard]] bool settle() {
    return advance(1'000'000) && waitFor([&] { return !page->clueBar()->slide().animating(); }) &&
           test::waitForFrame(*page);
  }
};

bool near(double a, double b) {
  return std::abs(a - b) < 1e-6;
}

TEST_F(AnimationTest, TheClueTextSlidesWithTheMoveAndTheTextDirection) {
  struct Case {
    const char* what;
    ClueMove move;
    bool rtl;
    bool reduced;
    // Where the entering and the leaving text are half-way, in widths (x) or heights (y)
    // of the text area.
    double enterX, enterY, leaveX, leaveY;
  };
  // Half-way, the entering text is at 0.875 of its ease-out curve and the leaving one at
  // 0.125 of its ease-in curve.
  const double in = 1 - 0.875, out = 1 - 0.125;
  using M = ClueMove;
  openAnimated(1200, 800);
  Game& g = page->game();
  ClueBar& bar = *page->clueBar();
  ClueSlide& slide = bar.slide();
  auto settings = Gtk::Settings::get_default();
  for (const Case& c : {
           Case{"next", M::next, false, false, 0.3 * in, 0, -0.3 * out, 0},
           Case{"previous", M::previous, false, false, -0.3 * in, 0, 0.3 * out, 0},
           Case{"next right to left", M::next, true, false, -0.3 * in, 0, 0.3 * out, 0},
           Case{"previous right to left", M::previous, true, false, 0.3 * in, 0, -0.3 * out, 0},
           Case{"down", M::down, false, false, 0, 0.6 * in, 0, -0.6 * out},
           Case{"up", M::up, true, false, 0, -0.6 * in, 0, 0.6 * out},
           Case{"next, reduced motion", M::next, false, true, 0, 0, 0, 0},
       }) {
    SCOPED_TRACE(c.what);
    slide.set_direction(c.rtl ? Gtk::TEXT_DIR_RTL : Gtk::TEXT_DIR_LTR);
    settings->property_gtk_enable_animations() = !c.reduced;
    // Each case starts from an across word in the middle of the list.
    g.selectWord(g.acrossWords()[2]);
    ASSERT_TRUE(settle());
    const std::string before = bar.clueText();
    switch (c.move) {
      case M::next:
        bar.nextButton()->clicked();
        break;
      case M::previous:
        bar.previousButton()->clicked();
        break;
      case M::down:
        g.selectWord(g.downWords()[1]);
        break;
      case M::up:
        g.selectWord(g.downWords()[1]);
        ASSERT_TRUE(settle());
        g.selectWord(g.acrossWords()[0]);
        break;
      case M::none:
        break;
    }
    ASSERT_EQ(page->lastMove(), c.move);
    ASSERT_NE(bar.clueText(), before);
    ASSERT_TRUE(slide.animating());
    const double total = c.reduced ? 90'000 : 200'000;
    EXPECT_EQ(slide.duration(), total);
    const double w = slide.get_allocated_width(), h = slide.get_allocated_height();
    // At the start the new text is all the way out, invisible, the old one still at rest.
    auto layers = slide.layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_FALSE(layers[0].entering);
    EXPECT_TRUE(layers[1].entering);
    EXPECT_DOUBLE_EQ(layers[0].look.alpha, 1);
    EXPECT_DOUBLE_EQ(layers[1].look.alpha, 0);
    EXPECT_TRUE(near(layers[1].look.dx, c.enterX / in * w)) << layers[1].look.dx;
    EXPECT_TRUE(near(layers[1].look.dy, c.enterY / in * h)) << layers[1].look.dy;

    ASSERT_TRUE(advance(total / 2));
    ASSERT_TRUE(waitFor([&] {
      layers = slide.layers();
      return layers.size() == 2 && near(layers[1].look.alpha, 0.875);
    }));
    EXPECT_TRUE(near(layers[1].look.dx, c.enterX * w)) << layers[1].look.dx;
    EXPECT_TRUE(near(layers[1].look.dy, c.enterY * h)) << layers[1].look.dy;
    EXPECT_TRUE(near(layers[0].look.alpha, 0.125)) << layers[0].look.alpha;
    EXPECT_TRUE(near(layers[0].look.dx, c.leaveX * w)) << layers[0].look.dx;
    EXPECT_TRUE(near(layers[0].look.dy, c.leaveY * h)) << layers[0].look.dy;
    if (c.move == M::next && !c.rtl && !c.reduced) shot("clue-slide-half");

    // At the end only the new text is left, at rest.
    now += total / 2;
    ASSERT_TRUE(waitFor([&] { return !slide.animating(); }));
    layers = slide.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_DOUBLE_EQ(layers[0].look.alpha, 1);
    EXPECT_DOUBLE_EQ(layers[0].look.dx, 0);
    EXPECT_DOUBLE_EQ(layers[0].look.dy, 0);
  }
  settings->property_gtk_enable_animations() = true;
  slide.set_direction(Gtk::TEXT_DIR_LTR);

  // Two changes in one go: the text in between was never painted, so only the first one
  // leaves; the newest enters with the last move.
  ASSERT_TRUE(settle());
  bar.nextButton()->clicked();
  bar.nextButton()->clicked();
  auto layers = slide.layers();
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(page->lastMove(), ClueMove::next);
  ASSERT_TRUE(settle());
}

TEST_F(AnimationTest, TheClueTextStillTakesTapsWhenItHasComeIn) {
  test::PointerTurn turn;
  place = std::pair{600, 200};
  openAnimated(1200, 800);
  ClueBar& bar = *page->clueBar();
  bar.nextButton()->clicked();
  ASSERT_TRUE(bar.slide().animating());
  ASSERT_TRUE(advance(200'000));
  ASSERT_TRUE(waitFor([&] { return !bar.slide().animating(); }));
  // A tap on the clue itself (the line under it is the crossing clue's).
  auto* text = test::named<Gtk::Label>(bar, "clue-text");
  ASSERT_NE(text, nullptr);
  test::realClick(*text, 4, text->get_allocated_height() / 2);
  ASSERT_TRUE(waitFor([&] { return page->cardWord() == page->game().currentWord(); }));
  EXPECT_NE(page->card(), nullptr);
}

TEST_F(AnimationTest, TheClueCardGrowsInAndClosesThroughItsAnimation) {
  test::PointerTurn turn;
  place = std::pair{600, 200};
  openAnimated(1200, 800);
  const Word* word = page->game().currentWord();
  tapClueText();
  EXPECT_EQ(page->cardWord(), word);
  EXPECT_EQ(page->cardShown(), word);
  ASSERT_NE(page->cardAnimation(), nullptr);
  EXPECT_EQ(page->cardAnimation()->duration(), 180'000);
  ClueCard* card = page->card();
  ASSERT_NE(card, nullptr);
  EXPECT_DOUBLE_EQ(card->presence(), 0);

  // Half-way through its opening: faded in and grown along the ease-out curve, from the
  // top edge, under the bar.
  ASSERT_TRUE(advance(90'000));
  ASSERT_TRUE(waitFor([&] { return near(card->presence(), 0.875); }));
  EXPECT_TRUE(card->fromTop());
  shot("card-half-open");
  now += 90'000;
  ASSERT_TRUE(waitFor([&] { return card->presence() == 1 && !page->cardAnimation()->running(); }));
  ASSERT_TRUE(test::waitForFrame(*page));

  // A tap on the open card's text reaches it, and closes it.
  int presses = 0;
  card->signal_button_press_event().connect(
      [&](GdkEventButton*) {
        ++presses;
        return false;
      },
      false);
  Gtk::Widget* text = test::named<Gtk::Widget>(*card, "clue-card-clue");
  ASSERT_NE(text, nullptr);
  test::realClick(*text, 4, text->get_allocated_height() / 2);
  ASSERT_TRUE(waitFor([&] { return page->cardWord() == nullptr; }));
  EXPECT_EQ(presses, 1);
  // Closing, it is still shown, and the same tap goes through it.
  EXPECT_EQ(page->cardShown(), word);
  EXPECT_EQ(page->card(), card);
  ASSERT_TRUE(advance(90'000));
  ASSERT_TRUE(waitFor([&] { return near(card->presence(), 0.125); }));
  test::realClick(*text, 4, text->get_allocated_height() / 2);
  test::drain();
  EXPECT_EQ(presses, 1);

  // Opened again while closing (for the word under the cursor, which the tap that went
  // through may have moved): the new card stays when the closing would have ended.
  word = page->game().currentWord();
  tapClueText();
  ClueCard* again = page->card();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(page->cardWord(), word);
  ASSERT_TRUE(advance(500'000));
  ASSERT_TRUE(waitFor([&] { return !page->cardAnimation()->running(); }));
  ASSERT_TRUE(test::waitForFrame(*page));
  EXPECT_EQ(page->card(), again);
  EXPECT_EQ(page->cardShown(), word);
  EXPECT_DOUBLE_EQ(again->presence(), 1);

  // A closing that runs to its end takes the card away: a key closes it.
  test::tapKey(*window, GDK_KEY_F12);
  ASSERT_TRUE(advance(180'000));
  ASSERT_TRUE(waitFor([&] { return page->card() == nullptr; }));
  EXPECT_EQ(page->cardShown(), nullptr);
  EXPECT_EQ(page->cardWord(), nullptr);

  // Reduced motion: the card is there at once, and gone at once.
  auto settings = Gtk::Settings::get_default();
  settings->property_gtk_enable_animations() = false;
  tapClueText();
  EXPECT_EQ(page->cardAnimation()->duration(), 0);
  ASSERT_NE(page->card(), nullptr);
  EXPECT_DOUBLE_EQ(page->card()->presence(), 1);
  test::tapKey(*window, GDK_KEY_F12);
  EXPECT_EQ(page->card(), nullptr);
  EXPECT_EQ(page->cardShown(), nullptr);
  settings->property_gtk_enable_animations() = true;
}

TEST_F(SolverLayoutTest, AHardwareKeyPutsTheOnScreenKeyboardAwayAndAButtonBringsItBack) {
  Settings::live()->onScreenKeyboardChoice = true;
  Settings::live()->sidewaysLayout = "beside";
  open(600, 800);
  ASSERT_NE(findKeyboard(*page), nullptr);
  EXPECT_EQ(test::named<Gtk::Button>(*page, "show-keyboard"), nullptr);
  test::tapKey(*window, GDK_KEY_h);
  ASSERT_TRUE(waitFor([&] { return page->game().fill()[0] == "H" && !page->relayoutPending(); }));
  EXPECT_EQ(findKeyboard(*page), nullptr);
  auto* show = test::named<Gtk::Button>(*page, "show-keyboard");
  ASSERT_NE(show, nullptr);
  show->clicked();
  ASSERT_TRUE(waitFor([&] { return !page->relayoutPending() && findKeyboard(*page) != nullptr; }));
  EXPECT_EQ(test::named<Gtk::Button>(*page, "show-keyboard"), nullptr);
  Settings::live()->onScreenKeyboardChoice.reset();
  Settings::live()->sidewaysLayout = "auto";
}

TEST_F(SolverLayoutTest, AMouseDragAcrossTheClueBarIsNoSwipe) {
  test::PointerTurn turn;
  open(1000, 700);
  Gtk::Widget& text = page->clueBar()->textArea();
  const Word* before = page->game().currentWord();
  ASSERT_NE(before, nullptr);
  const int y = text.get_allocated_height() / 2;
  const int x = text.get_allocated_width() / 2;
  bool textMoved = false;
  test::realDrag(text, x, y, x - 150, y, 6, [&] {
    textMoved = textMoved || text.get_margin_start() != 0 || text.get_margin_end() != 0;
  });
  test::drain();
  EXPECT_FALSE(textMoved);
  EXPECT_EQ(page->game().currentWord(), before);
}

TEST_F(SolverLayoutTest, APressOutsideTheClueCardClosesIt) {
  test::PointerTurn turn;
  open(1000, 700);
  auto* text = test::named<Gtk::Label>(*page->clueBar(), "clue-text");
  ASSERT_NE(text, nullptr);
  test::realClick(*text, 4, text->get_allocated_height() / 2);
  ASSERT_TRUE(waitFor([&] { return page->cardWord() != nullptr && page->card(); }));
  ASSERT_TRUE(waitFor([&] { return page->card()->get_mapped(); }));
  // A press on one of the card's own actions keeps it open: the marker picker comes up
  // over it.
  auto* markers = test::named<Gtk::Widget>(*page->card(), "card-flag");
  ASSERT_NE(markers, nullptr);
  test::realClick(*markers, markers->get_allocated_width() / 2,
                  markers->get_allocated_height() / 2);
  test::drain();
  EXPECT_NE(page->cardWord(), nullptr);
  MarkerPicker* picker = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
      if (auto* p = dynamic_cast<MarkerPicker*>(w); p && p->get_mapped()) picker = p;
    }
    return picker != nullptr;
  }));
  picker->finish(std::nullopt);
  test::drain();
  EXPECT_NE(page->cardWord(), nullptr);
  // A press on the header, which does nothing of its own, closes it.
  test::realClick(*page->header(), page->header()->get_allocated_width() / 2, 4);
  ASSERT_TRUE(waitFor([&] { return page->cardWord() == nullptr; }));
  ASSERT_TRUE(waitFor([&] { return page->card() == nullptr; }));
}

TEST_F(SolverLayoutTest, TheKeyboardLiesOverAGridThatWouldNotStayReadableAboveIt) {
  struct Case {
    int width, height;
    const char* square;
    bool tall;
    std::optional<bool> hidesOnMove;
    bool over;
  };
  // 420 wide: the keyboard hides on move unless the user says otherwise; at 1200 × 800
  // only when the user asks for it.
  for (const Case& c :
       {Case{420, 800, "larger", true, {}, true}, Case{420, 800, "default", true, {}, false},
        Case{420, 800, "smaller", true, {}, false}, Case{420, 800, "larger", false, {}, false},
        Case{420, 800, "larger", true, false, false}, Case{1200, 800, "larger", true, {}, false},
        Case{1200, 500, "larger", true, true, true}}) {
    auto settings = Settings::live();
    settings->onScreenKeyboardChoice = true;
    settings->sidewaysLayout = "beside";
    settings->squareSize = c.square;
    settings->keyboardHidesOnMoveChoice = c.hidesOnMove;
    open(c.width, c.height, false, c.tall ? tallFixture() : fixture());
    const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                              c.square + (c.tall ? " tall" : " small");
    ASSERT_TRUE(settled()) << label;
    EXPECT_EQ(page->keyboardOverGrid(), c.over) << label;
    const GridViewInputs& in = page->gridView().inputs();
    EXPECT_EQ(in.tucksOnMove, c.over) << label;
    EXPECT_EQ(static_cast<bool>(in.onMoved), c.over) << label;
    EXPECT_EQ(in.keyboardInset, c.over ? page->keyboardHeight() : 0) << label;
    EXPECT_FALSE(in.keyboardTucked) << label;
    // Over: the grid takes the whole box and the keyboard lies over its bottom. In the
    // column form the grid ends where the keyboard starts.
    auto* keyboard = findKeyboard(*page);
    ASSERT_NE(keyboard, nullptr) << label;
    auto grid = span(*test::named<Gtk::Widget>(*page, "solver-grid"));
    auto keys = span(*keyboard);
    EXPECT_EQ(keys.second, page->get_allocated_height()) << label;
    EXPECT_EQ(page->keyboardHeight(), keyboard->get_allocated_height()) << label;
    if (c.over) {
      EXPECT_EQ(grid.second, page->get_allocated_height()) << label;
    } else {
      EXPECT_EQ(grid.second, keys.first) << label;
    }
    if (c.width == 420 && c.over) shot("keyboard-over");
  }
}

TEST_F(SolverLayoutTest, MovingTheGridTucksTheKeyboardAwayAndATapOrTheCardBringsItBack) {
  auto settings = Settings::live();
  settings->onScreenKeyboardChoice = true;
  settings->squareSize = "larger";
  open(420, 800, false, tallFixture());
  ASSERT_TRUE(settled());
  ASSERT_FALSE(page->gridFitsAbove());
  const int reports = page->keyboardSizeReports();
  auto tucked = [&](bool away) {
    auto* slide = test::named<Gtk::Revealer>(*page, away ? "keyboard-tucked" : "keyboard");
    const GridViewInputs& in = page->gridView().inputs();
    return page->keyboardTucked() == away && slide && slide->get_reveal_child() == !away &&
           !slide->get_child_revealed() == away && in.keyboardTucked == away &&
           in.keyboardInset == (away ? 0 : page->keyboardHeight());
  };

  // The first movement of a drag.
  dragGrid();
  ASSERT_TRUE(waitFor([&] { return tucked(true); }));
  shot("keyboard-tucked");
  // Moving again changes nothing.
  page->gridView().inputs().onMoved();
  EXPECT_TRUE(tucked(true));

  // A tap on the grid gives the keyboard back.
  pressGrid();
  ASSERT_TRUE(waitFor([&] { return tucked(false); }));

  // So does opening the clue card.
  page->gridView().inputs().onMoved();
  ASSERT_TRUE(waitFor([&] { return tucked(true); }));
  tapClueText();
  ASSERT_TRUE(waitFor([&] { return tucked(false); }));

  // Sliding away and back never changes the keyboard's own size: nothing more was
  // reported, however often the screen is laid out again.
  for (int i = 0; i < 3; ++i) {
    page->queue_resize();
    ASSERT_TRUE(test::waitForFrame(*page));
    test::drain();
  }
  EXPECT_EQ(page->keyboardSizeReports(), reports);
  EXPECT_EQ(page->keyboardHeight(), findKeyboard(*page)->get_allocated_height());

  // Under the grid (the grid fits), moving the grid leaves the keyboard alone.
  settings->squareSize = "default";
  open(420, 800, false, tallFixture());
  ASSERT_TRUE(settled());
  ASSERT_TRUE(page->gridFitsAbove());
  EXPECT_FALSE(page->gridView().inputs().onMoved);
  dragGrid();
  test::drain();
  EXPECT_FALSE(page->keyboardTucked());
}

TEST_F(SolverLayoutTest, ATouchBringsTheKeyboardBackTwentySecondsAfterHardwareTypingAMouseNever) {
  Settings::live()->onScreenKeyboardChoice = true;
  Settings::live()->sidewaysLayout = "beside";
  open(600, 800);
  using Clock = std::chrono::steady_clock;
  Clock::time_point now = Clock::now();
  page->setClock([&] { return now; });
  auto dismiss = [&] {
    test::tapKey(*window, GDK_KEY_h);
    ASSERT_TRUE(waitFor([&] {
      return page->keyboardDismissed() && !page->relayoutPending() && !findKeyboard(*page);
    }));
  };
  struct Case {
    GdkInputSource source;
    int seconds;
    bool returns;
  };
  for (const Case& c : {Case{GDK_SOURCE_MOUSE, 60, false}, Case{GDK_SOURCE_TOUCHSCREEN, 19, false},
                        Case{GDK_SOURCE_TOUCHSCREEN, 20, true}, Case{GDK_SOURCE_PEN, 25, true},
                        Case{GDK_SOURCE_TOUCHPAD, 30, true}}) {
    dismiss();
    now += std::chrono::seconds(c.seconds);
    GdkDevice* device = c.source == GDK_SOURCE_MOUSE ? nullptr : pointerOf(c.source);
    pressGrid(device);
    if (device) g_object_unref(device);
    EXPECT_EQ(page->keyboardDismissed(), !c.returns) << c.source << " " << c.seconds;
    if (c.returns) {
      ASSERT_TRUE(waitFor([&] { return !page->relayoutPending() && findKeyboard(*page); }));
    }
  }

  // A mouse press long after typing still leaves it away; a touch brings it back.
  dismiss();
  now += std::chrono::seconds(60);
  pressGrid();
  EXPECT_TRUE(page->keyboardDismissed());
  GdkDevice* touchscreen = pointerOf(GDK_SOURCE_TOUCHSCREEN);
  pressGrid(touchscreen);
  EXPECT_FALSE(page->keyboardDismissed());
  ASSERT_TRUE(waitFor([&] { return !page->relayoutPending() && findKeyboard(*page); }));
  g_object_unref(touchscreen);
}

TEST_F(SolverLayoutTest, TheScreenKeepsTheDisplayAwakeAndStillGetsEveryKeyAndPress) {
  open(1200, 800);
  KeepScreenOn& keep = page->keepScreenOn();
  EXPECT_EQ(page->get_child(), &keep);
  EXPECT_TRUE(keep.awake().isOpen());
  test::tapKey(*window, GDK_KEY_h);
  ASSERT_TRUE(waitFor([&] { return page->game().fill()[0] == "H"; }));
  // A press on the grid still reaches the grid view, which moves the cursor there.
  page->game().selectCell(0);
  pressGrid();
  EXPECT_NE(page->game().cursor(), 0);
}

TEST_F(SolverLayoutTest, TheCluePanelSlidesInAndOutAndTheCompactSheetFadesItsScrim) {
  for (bool animations : {true, false}) {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = animations;
    Settings::live()->cluePanel = true;
    open(1200, 800);
    WidthSlide* slot = page->panelSlot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->get_allocated_width(), 360);
    toggleClueList();
    // The same box moves: it is cut, not built anew.
    ASSERT_EQ(page->panelSlot(), slot);
    EXPECT_EQ(slot->animating(), animations);
    ASSERT_TRUE(waitFor([&] {
      return !slot->animating() && slot->shown() == 0 && slot->get_allocated_width() <= 1 &&
             page->clueBar()->get_allocated_width() >= 1199;
    })) << animations;
    // The panel inside keeps its full width all along.
    EXPECT_FALSE(page->cluePanel()->get_child_visible());
    toggleClueList();
    EXPECT_EQ(slot->animating(), animations);
    ASSERT_TRUE(waitFor([&] {
      return !slot->animating() && slot->get_allocated_width() == 360 &&
             page->cluePanel()->get_allocated_width() == 360;
    })) << animations;

    open(400, 800);
    SheetOverlay* sheet = page->clueSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->scrim().get_visible());
    toggleClueList();
    EXPECT_EQ(sheet->animating(), animations);
    ASSERT_TRUE(waitFor([&] {
      return !sheet->animating() && sheet->scrimShown() == 1 && sheet->sheetShown() == 1;
    }));
    EXPECT_EQ(page->clueSheet(), sheet);
    ASSERT_TRUE(test::waitForFrame(*page));
    int x = 0, y = 0;
    ASSERT_TRUE(page->cluePanel()->translate_coordinates(*sheet, 0, 0, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(page->cluePanel()->get_allocated_width(), 352);
    // A press on the scrim closes the sheet.
    test::sendClick(inputWindow(sheet->scrim()), 1, 380, 400);
    EXPECT_FALSE(page->overlayOpen());
    ASSERT_TRUE(waitFor([&] {
      return !sheet->animating() && sheet->sheetShown() == 0 && !sheet->scrim().get_visible();
    }));
  }
}

TEST_F(SolverLayoutTest, TheIntroOpensOverTheLayoutThatSolvingGoesOnIn) {
  for (auto [width, height] : {std::pair{420, 800}, std::pair{1000, 700}}) {
    open(width, height);
    EXPECT_EQ(page->introOverWidth(), width);
    EXPECT_EQ(page->header()->get_style_context()->has_class("compact"), width < 720);
  }
}

TEST_F(SolverLayoutTest, TheCluePanelWidthFollowsTheWindowAndTheGridIsNeverClipped) {
  // Both lists side by side where the row leaves 420 pixels beside them, else tabs.
  Settings::live()->clueLayout = "both";
  open(1600, 900, true, bigFixture());
  ASSERT_EQ(page->layout(), SolverPage::Layout::wide);
  struct Case {
    int width, height, panel;
    bool sideBySide;
  };
  for (const Case& c : {Case{1600, 900, 600, true}, Case{1000, 700, 360, false},
                        Case{1300, 800, 600, true}, Case{760, 600, 360, false}}) {
    window->resize(c.width, c.height);
    auto* grid = test::named<Gtk::Widget>(*page, "solver-grid");
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(waitFor([&] {
      return page->get_allocated_width() == c.width && !page->relayoutPending() &&
             page->panelSlot() && page->panelSlot()->get_allocated_width() == c.panel &&
             page->cluePanel()->sideBySide() == c.sideBySide;
    })) << c.width
        << ": panel " << page->panelSlot()->get_allocated_width();
    ASSERT_TRUE(test::waitForFrame(*page));
    // The grid has the rest of the row, inside the page.
    int x = 0, y = 0;
    ASSERT_TRUE(grid->translate_coordinates(*page, 0, 0, x, y));
    EXPECT_EQ(x, c.panel) << c.width;
    EXPECT_EQ(x + grid->get_allocated_width(), c.width) << c.width;
    EXPECT_LE(y + grid->get_allocated_height(), c.height) << c.width;
    // The clue bar above it is no wider than the grid's column either, and its text keeps
    // clear of the bar's edges, on the bar's row or (760 wide) on a row of its own.
    ClueBar& bar = *page->clueBar();
    EXPECT_EQ(bar.get_allocated_width(), c.width - c.panel) << c.width;
    EXPECT_TRUE(waitFor([&] { return bar.modes().twoRows == (c.width == 760); })) << c.width;
    ASSERT_TRUE(test::waitForFrame(*page));
    int tx = 0, ty = 0;
    ASSERT_TRUE(bar.textArea().translate_coordinates(bar, 0, 0, tx, ty));
    EXPECT_GE(tx, 8) << c.width;
    EXPECT_LE(tx + bar.textArea().get_allocated_width(), bar.get_allocated_width() - 8) << c.width;
  }
  Settings::live()->clueLayout = "tabs";
}

// The contrast ratio of two colours (1 to 21), by their relative luminance.
double contrast(const Gdk::RGBA& a, const Gdk::RGBA& b) {
  auto luminance = [](const Gdk::RGBA& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.get_red()) + 0.7152 * channel(c.get_green()) +
           0.0722 * channel(c.get_blue());
  };
  double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

Gdk::RGBA backgroundOf(Gtk::Widget& widget) {
  GdkRGBA* color = nullptr;
  auto* context = widget.get_style_context()->gobj();
  gtk_style_context_get(context, gtk_style_context_get_state(context), "background-color", &color,
                        nullptr);
  Gdk::RGBA result(color, true);
  gdk_rgba_free(color);
  return result;
}

TEST_F(SolverLayoutTest, TheCompactHeadersOverflowMenuIsReadableAndStaysInTheWindow) {
  // Checking and revealing on: in 420 pixels every optional button goes to the menu.
  Settings::live()->assistsEnabled = true;
  test::PointerTurn turn;
  place = std::make_pair(300, 40);
  for (bool dark : {false, true}) {
    applyTheme(dark, AppScheme::standard());
    open(420, 800);
    auto* button = test::named<Gtk::MenuButton>(*page->header(), "header-menu");
    ASSERT_NE(button, nullptr);
    Gtk::Menu* menu = button->get_popup();
    ASSERT_NE(menu, nullptr);
    test::realClick(*button, button->get_allocated_width() / 2, button->get_allocated_height() / 2);
    ASSERT_TRUE(waitFor([&] { return menu->get_mapped() && menu->get_allocated_width() > 1; }));
    ASSERT_TRUE(test::waitForFrame(*menu));
    const Gdk::RGBA background = backgroundOf(*menu);
    EXPECT_GT(background.get_alpha(), 0.99) << dark;
    int items = 0;
    for (Gtk::Widget* child : menu->get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      if (!item || dynamic_cast<Gtk::SeparatorMenuItem*>(child)) continue;
      auto* label = dynamic_cast<Gtk::Label*>(item->get_child());
      ASSERT_NE(label, nullptr);
      ++items;
      const auto context = label->get_style_context();
      EXPECT_GE(contrast(context->get_color(context->get_state()), background), 4.5)
          << label->get_text() << (dark ? " dark" : " light");
    }
    EXPECT_GE(items, 3);
    // The menu opens inside the window, whatever room the screen has beside it.
    int wx = 0, wy = 0, mx = 0, my = 0;
    window->get_window()->get_origin(wx, wy);
    menu->get_toplevel()->get_window()->get_origin(mx, my);
    EXPECT_GE(mx, wx);
    EXPECT_LE(mx + menu->get_toplevel()->get_allocated_width(), wx + window->get_allocated_width());
    menu->popdown();
    test::drain();
  }
}

TEST_F(SolverLayoutTest, PicturesInBothThemesWidthsAndLanguages) {
  if (!std::getenv("QUILLET_SHOTS")) GTEST_SKIP() << "pictures only with QUILLET_SHOTS";
  for (const char* lang : {"en_US", "de"}) {
    L10n::setCurrent(L10n::resolve(lang));
    for (bool dark : {false, true}) {
      applyTheme(dark, AppScheme::standard());
      Settings::live()->answersUnderClues = dark;
      std::string tag = std::string(lang) + (dark ? "-dark" : "-light");
      open(1400, 900);
      page->game().type("H");
      page->game().type("E");
      test::drain();
      shot("wide-" + tag);
      open(400, 800);
      shot("narrow-" + tag);
      toggleClueList();
      ASSERT_TRUE(waitFor([&] { return page->overlayOpen() && !page->relayoutPending(); }));
      test::drain();
      shot("narrow-lists-" + tag);
      toggleClueList();
      ASSERT_TRUE(waitFor([&] { return !page->overlayOpen(); }));
      open(1400, 900);
      tapClueText();
      ASSERT_TRUE(waitFor([&] { return page->card() && page->card()->presence() == 1; }));
      shot("card-" + tag);
    }
  }
  Settings::live()->answersUnderClues = false;
}

}  // namespace
}  // namespace quillet
