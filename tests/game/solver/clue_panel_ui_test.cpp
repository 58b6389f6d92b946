// The clue lists of the solving screen: the answer under each clue, markers on tiles,
// the marker picker from a tile, line tiles of a line-numbered puzzle and the glide to
// the current clue.
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/dialogs/puzzle_intro.hpp"
#include "game/grid/answer_pattern_view.hpp"
#include "game/grid/marker_picker.hpp"
#include "game/model/game.hpp"
#include "game/solver/solver_page.hpp"
#include "game/solver/solver_widgets.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "net/session/session_messages.hpp"
#include "puzzle/numbering.hpp"
#include "settings/settings.hpp"
#include "shell/back_nav.hpp"
#include "support/game_support.hpp"
#include "support/scoped_env.hpp"
#include "support/ui_test_util.hpp"
#include "theme/player_colors.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

namespace fs = std::filesystem;
using test::waitFor;

// Searches depth first and tries `root` itself before its children, so the outermost match on the
// first matching branch wins. The cast also accepts classes derived from W.
template <typename W>
W* findIn(Gtk::Widget& root) {
  if (auto* w = dynamic_cast<W*>(&root)) return w;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* w = findIn<W>(*child)) return w;
    }
  }
  return nullptr;
}

// The first widget under `root` with the style class `name`, or none.
Gtk::Widget* withClass(Gtk::Widget& root, const char* name) {
  if (root.get_style_context()->has_class(name)) return &root;
  if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) {
      if (auto* w = withClass(*child, name)) return w;
    }
  }
  return nullptr;
}

// The size is asked for in the widget's present style state, since a rule may differ between
// states. The null ends the list of property names and addresses.
double fontSize(Gtk::Widget& w) {
  auto ctx = w.get_style_context();
  double size = 0;
  gtk_style_context_get(ctx->gobj(), gtk_style_context_get_state(ctx->gobj()), "font-size", &size,
                        nullptr);
  return size;
}

// The marker picker open on screen, or none.
MarkerPicker* openPicker() {
  // A picker that has finished but has not yet left the screen does not count, so a wait for the
  // next picker cannot be satisfied by the last one.
  for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
    if (auto* p = dynamic_cast<MarkerPicker*>(w); p && p->get_visible() && !p->finished()) {
      return p;
    }
  }
  return nullptr;
}

// A small grid whose first clue (1 Across, five squares) is two words.
PuzFile smallPuzzle() {
  // The (2,3) has to add up to the five squares of HEART: it puts the word break after the second
  // square, which the answer pattern test looks for.
  std::vector<std::string> clues{"He art (2,3)"};
  for (int i = 0; i < 14; ++i) clues.push_back("Clue " + std::to_string(i));
  return testing::gridPuzzle({"HEART", "OPERA", "UNTIE", "SIR.S", "EC.ET"}, clues);
}

// Each test calls open() to put a solver page in a window of a given size, then works through
// `page` and panel(). A test may take the screen down itself and open another, but it must then
// delete `navigator`, set it to null and reset `window`, in that order. `page` keeps its old
// address until the next open() and must not be used in between.
struct CluePanelTest : ::testing::Test {
  fs::path folder;
  // Optional, so that they can be made in SetUp once the path of the folder is known.
  std::optional<testing_support::ScopedEnv> settingsEnv, testRun;
  // Emplaced before open() by the tests that click with the pointer, and left empty by the others.
  std::optional<test::PointerTurn> turn;
  std::unique_ptr<Gtk::Window> window;
  // Null whenever no screen is up, which makes the delete in TearDown harmless after a test that
  // closed its own.
  Navigator* navigator = nullptr;
  SolverPage* page = nullptr;
  std::optional<int> dpi;  // the desktop's font resolution, while a test changes it

  void SetUp() override {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillet-panel-XXXXXX";
    folder = mkdtemp(pattern);
    settingsEnv.emplace("QUILLET_SETTINGS", (folder / "settings.json").string());
    testRun.emplace("QUILLET_TEST_RUN", "true");
    Settings::live()->soundEffects = false;
    Settings::live()->answersUnderClues = true;
    applyTheme(false, AppScheme::standard());
  }
  void TearDown() override {
    // A test that failed half-way can leave its picker open. It is finished without a choice, and
    // what that queued is run, while the page it belongs to still exists.
    if (MarkerPicker* p = openPicker()) p->finish(std::nullopt);
    test::drain();
    delete navigator;
    window.reset();
    test::drain();
    turn.reset();
    // These settings are not members of the fixture and outlast it, so they are put back for the
    // tests that run next in this process.
    Settings::live()->answersUnderClues = false;
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    // Set only by tests that change the resolution. The theme is applied again after the old value
    // is back, in the order those tests use themselves.
    if (dpi) {
      Gtk::Settings::get_default()->property_gtk_xft_dpi() = *dpi;
      applyTheme(false, AppScheme::standard());
    }
    fs::remove_all(folder);
  }
  // A window of that size, away from the corner where other tests' windows open (the
  // real pointer reaches it).
  void open(const PuzFile& puzzle, int width, int height) {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(width, height);
    // The size request and the fixed size hold the window to exactly these measures, and the wait
    // below needs the page to reach precisely `width`.
    window->set_size_request(width, height);
    window->set_resizable(false);
    // Places the window 10 pixels from the right edge of a 1920 by 1200 screen, at the top or
    // bottom by the parity of the process id. A 1200 by 800 window goes to x = 710 and y = 10 or
    // 390.
    window->move(1920 - width - 10, getpid() % 2 ? 10 : 1200 - height - 10);
    navigator = Gtk::make_managed<Navigator>();
    Entry entry;
    entry.name = "panel";
    page = Gtk::make_managed<SolverPage>(entry, puzzle, Settings::live());
    navigator->push(*page);
    window->add(*navigator);
    window->show_all();
    // The clue panel exists only after the page has been laid out, and a relayout still pending
    // could replace the tiles a test is about to hold on to.
    ASSERT_TRUE(waitFor([&] {
      return page->get_allocated_width() == width && page->cluePanel() && !page->relayoutPending();
    }));
    ASSERT_TRUE(test::waitForFrame(*page));
    // The introduction is a window of its own that covers the puzzle. Each poll looks for it again
    // and presses its start button, so it does not matter whether it shows at once or later.
    ASSERT_TRUE(waitFor([&] {
      for (Gtk::Window* w : Gtk::Window::list_toplevels()) {
        if (w->get_name() != "puzzle-intro-route" || !w->get_visible()) continue;
        if (auto* start = test::named<Gtk::Button>(*w, "puzzle-intro-start")) start->clicked();
      }
      return !puzzleIntroOpen(page->game());
    }));
    test::drain();
  }
  CluePanel& panel() { return *page->cluePanel(); }
  // The tile is dereferenced without a check, so `w` must be a word that has one in the panel.
  Gtk::Widget& tile(const Word* w) { return *panel().tileOf(w); }
  void shot(const std::string& name) {
    // Without QUILLET_SHOTS this does nothing, so the pictures are never part of what a test
    // checks. The variable names a folder that must already exist, because cairo does not create
    // it.
    const char* dir = std::getenv("QUILLET_SHOTS");
    if (!dir) return;
    ASSERT_TRUE(test::waitForFrame(*page));
    auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window->get_allocated_width(),
                                               window->get_allocated_height());
    auto cr = Cairo::Context::create(surface);
    gtk_widget_draw(GTK_WIDGET(window->gobj()), cr->cobj());
    surface->write_to_png((fs::path(dir) / ("panel-" + name + ".png")).string());
  }
};

// Builds the markup from the game's present letters, so it has to be called after the typing whose
// result it is compared with. `dim` asks for the muted form.
std::string expectedMarkup(const Game& g, const Word& w, bool dim) {
  return answerPatternMarkup(answerPatternRuns(answerSquares(g, w), answerPatternBreaks(g, w)),
                             dim);
}

TEST_F(CluePanelTest, AnswersUnderCluesShowWordBreaksAndMuteFilledWords) {
  open(smallPuzzle(), 1200, 800);
  Game& g = page->game();
  const Word* heart = g.acrossWords()[0];
  const Word* other = g.acrossWords()[1];
  ASSERT_EQ(heart->label(), "1A");
  // Looked up at each call rather than kept, so that no check rests on a widget from before the
  // last update.
  auto pattern = [&](const Word* w) {
    return test::named<AnswerPattern>(tile(w), "answer-" + w->label());
  };
  ASSERT_NE(pattern(heart), nullptr);
  // Squares are one space apart and words three, so (2,3) shows two blanks, a gap and three
  // blanks.
  EXPECT_EQ(pattern(heart)->get_text(), "_ _   _ _ _");

  // Filled while current: full colour; once left, muted.
  g.selectWord(heart);
  for (const char* c : {"H", "E", "A", "R", "T"}) g.type(c);
  // Selected again because typing the last letter may have moved the cursor on, and the full
  // colour is due only to the current word.
  g.selectWord(heart);
  test::drain();
  ASSERT_NE(pattern(heart), nullptr);
  EXPECT_EQ(pattern(heart)->get_text(), "H E   A R T");
  EXPECT_EQ(pattern(heart)->markup(), expectedMarkup(g, *heart, false));
  g.selectWord(other);
  test::drain();
  ASSERT_NE(pattern(heart), nullptr);
  EXPECT_EQ(pattern(heart)->markup(), expectedMarkup(g, *heart, true));
  // Without a difference between the two forms, the comparisons above would pass even if nothing
  // were ever muted.
  EXPECT_NE(expectedMarkup(g, *heart, true), expectedMarkup(g, *heart, false));
  // An unfilled word that is not current stays in full colour.
  g.selectWord(g.downWords()[2]);
  test::drain();
  ASSERT_NE(pattern(other), nullptr);
  EXPECT_EQ(pattern(other)->markup(), expectedMarkup(g, *other, false));
  g.selectWord(other);
  const Word* marked = g.acrossWords()[2];
  // One mark is the player's own and the other comes from somebody else; both belong in the same
  // row on the tile.
  g.toggleMarker(*marked, ClueMarker::idea, "Q");
  g.applyMarker(marked->label(), ClueMarker::stuck, true, "friend", "F");
  test::drain();
  ASSERT_TRUE(test::waitForFrame(*page));
  // Two marks sit side by side; five wrap within 96 pixels.
  auto* two = findIn<MarkerRow>(tile(marked));
  ASSERT_NE(two, nullptr);
  // A row as high as one badge has a single line.
  EXPECT_EQ(two->get_allocated_height(), two->badge(0).get_allocated_height());
  const Word* crowded = g.acrossWords()[3];
  for (const char* by : {"a", "b", "c", "d", "e"}) {
    g.applyMarker(crowded->label(), ClueMarker::onIt, true, by, "X");
  }
  ASSERT_TRUE(test::waitForFrame(*page));
  auto* five = findIn<MarkerRow>(tile(crowded));
  ASSERT_NE(five, nullptr);
  EXPECT_LE(five->get_allocated_width(), 96);
  // More than two badge heights rules out a single line, and also two lines set without a gap
  // between them.
  EXPECT_GT(five->get_allocated_height(), 2 * five->badge(0).get_allocated_height());
  shot("answers-light");
  applyTheme(true, AppScheme::standard());
  test::drain();
  shot("answers-dark");
}

TEST_F(CluePanelTest, ASecondaryClickOrALongPressOnATileOpensTheMarkerPickerForItsWord) {
  turn.emplace();
  open(smallPuzzle(), 1200, 800);
  Game& g = page->game();
  struct Case {
    const Word* word;
    bool longPress;
    ClueMarker marker;
  };
  for (const Case& c : {Case{g.acrossWords()[2], false, ClueMarker::question},
                        Case{g.acrossWords()[3], true, ClueMarker::niceOne}}) {
    const Word* current = g.currentWord();
    // If the clicked word were already the current one, the check that the cursor stayed where it
    // was would prove nothing.
    ASSERT_NE(current, c.word);
    if (c.longPress) {
      // Only the press is sent. The button then counts as held until the release further down,
      // which is what lets the long press be recognised.
      test::sendButton(tile(c.word).get_window()->gobj(), GDK_BUTTON_PRESS, 1, 40, 10);
    } else {
      test::realClick(tile(c.word), 40, 10, 3);
    }
    ASSERT_TRUE(waitFor([] { return openPicker() != nullptr; })) << c.longPress;
    openPicker()->finish(c.marker);
    ASSERT_TRUE(waitFor([&] { return !g.myMarkers(*c.word).empty(); }));
    EXPECT_EQ(g.myMarkers(*c.word), std::set<ClueMarker>{c.marker});
    if (c.longPress) {
      // The press that opened the picker ends without selecting the clue.
      test::sendButton(tile(c.word).get_window()->gobj(), GDK_BUTTON_RELEASE, 1, 40, 10);
      test::drain();
    }
    // Neither moves the cursor.
    EXPECT_EQ(g.currentWord(), current) << c.longPress;
    EXPECT_TRUE(g.myMarkers(*current).empty());
  }
}

TEST_F(CluePanelTest, AMarkerOnATileGoesWhenTapped) {
  struct Case {
    const char* by;  // the player who set it
  };
  turn.emplace();
  open(smallPuzzle(), 1200, 800);
  Game& g = page->game();
  const Word* w = g.acrossWords()[3];
  // A tap removes the mark whoever set it, the player or somebody else. The first case has to
  // leave the game without markers, or the second would find two badges where it expects one.
  for (const Case& c : {Case{"me"}, Case{"friend"}}) {
    ASSERT_TRUE(g.applyMarker(w->label(), ClueMarker::bookmark, true, c.by, "F"));
    test::drain();
    auto* row = findIn<MarkerRow>(tile(w));
    ASSERT_NE(row, nullptr) << c.by;
    ASSERT_EQ(row->marks().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return row->badge(0).get_mapped(); }));
    // The badge where a frame has put it, and the pointer coming to it from off the tile
    // (the last case's click left it on the place where this badge now shows).
    ASSERT_TRUE(test::waitForFrame(*page));
    test::movePointer(tile(w), tile(w).get_allocated_width() - 2,
                      tile(w).get_allocated_height() - 2);
    test::realClick(row->badge(0), 5, 5);
    // Asks the game and not the tile, so that a badge merely hidden would not pass.
    ASSERT_TRUE(waitFor([&] { return g.markers().empty(); })) << c.by;
    test::drain();
    EXPECT_EQ(findIn<MarkerRow>(tile(w)), nullptr) << c.by;
  }
}

// Row I: two words, a line clue in two parts; row II: one word.
PuzFile linePuzzle() {
  std::map<int, ClueLine> rows{{0, ClueLine{"First part. Second part.", std::nullopt}},
                               {1, ClueLine{"Whole row.", std::nullopt}}};
  GridExtras x{.lines = LineNumbering::styled({}, 2, rows, 5)};
  // The seven clues follow the numbering of the squares, across before down: AB is 1 Across, the
  // columns under A and B are 1 and 2 Down, CD is 3 Across, the columns under C and D are 3 and 4
  // Down, and EFGHI is 5 Across.
  return testing::gridPuzzle({"AB.CD", "EFGHI"}, {"a1", "d1", "d2", "a3", "d3", "d4", "a5"}, x);
}

// The colour a tile paints at a point, straight (not premultiplied) 0xAARRGGBB.
std::uint32_t paintedAt(Gtk::Widget& tile, int x, int y) {
  // The new surface is fully transparent and only the tile is drawn on it, so alpha 0 means that
  // the tile itself painted nothing there. The point is in the tile's own coordinates and must lie
  // inside it.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, tile.get_allocated_width(),
                                             tile.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(tile.gobj(), cr->cobj());
  // Cairo may hold drawing back, so it has to be flushed before the bytes are read directly.
  surface->flush();
  // A row takes `stride` bytes, which can be more than four times the width. Each pixel is a
  // native 32-bit word, so on a little-endian machine its bytes run blue, green, red, alpha.
  const unsigned char* p = surface->get_data() + y * surface->get_stride() + x * 4;
  const unsigned a = p[3];
  // Returning here also keeps the division below from dividing by zero.
  if (a == 0) return 0;
  // Undoes the premultiplication, rounding to the nearest: a stored 64 at alpha 128 gives (64 *
  // 255 + 64) / 128 = 128.
  auto straight = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
  return a << 24 | straight(p[2]) << 16 | straight(p[1]) << 8 | straight(p[0]);
}

TEST_F(CluePanelTest, OtherPlayersOnAWordShowAsCirclesThatFollowThem) {
  open(smallPuzzle(), 1200, 800);
  Game& g = page->game();
  const Word* word = g.acrossWords()[1];
  // The circles shown on the word's tile: first letter, colour number and tooltip of each.
  auto circles = [&] { return panel().tileAvatars(word); };
  auto player = [](std::string id, std::string name, int color) {
    Player p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.color = color;
    return p;
  };
  auto circle = [](const std::string& shown, const std::string& name) {
    return shown + " " + L10n::current().solverPlayerHere(name);
  };
  using Here = std::vector<Player>;
  struct Case {
    Here here;
    std::vector<std::string> shown;
  };
  // The colour of the last circle drawn, kept for the case with nobody there, which must not find
  // it at the same spot.
  int gone = 0;
  // The cases run on one panel, so each also has to clear away the circles of the one before. A
  // player without a name shows "?", and the first letter is made a capital beyond ASCII as well.
  for (const Case& c : {Case{{player("a", "ada", 1), player("b", "bea", 3)},
                             {circle("A1", "ada"), circle("B3", "bea")}},
                        Case{{player("c", "", 5)}, {circle("?5", "")}},
                        Case{{player("b", "bea", 3), player("d", "dot", 1)},
                             {circle("B3", "bea"), circle("D1", "dot")}},
                        Case{{}, {}}, Case{{player("e", "émile", 7)}, {circle("É7", "émile")}}}) {
    std::unordered_map<const Word*, std::vector<Player>> players;
    // A word with nobody on it is left out of the map rather than given an empty list.
    if (!c.here.empty()) players[word] = c.here;
    panel().update(players);
    EXPECT_EQ(circles(), c.shown);
    ASSERT_TRUE(test::waitForFrame(*page));
    // The last circle ends 12 px before the tile's right edge, 20 px wide from 8 px down:
    // its colour fills it beside the letter.
    Gtk::Widget& t = tile(word);
    // The circle spans from 32 to 12 pixels before the right edge, so 15 before it is three pixels
    // inside its rim. Its middle is at 8 + 10 = 18 down.
    const std::uint32_t seen = paintedAt(t, t.get_allocated_width() - 15, 18);
    if (c.here.empty()) {
      // Nothing of the circle that was there is left.
      EXPECT_NE(seen & 0xFFFFFF, playerColor(gone) & 0xFFFFFF) << std::hex << seen;
    } else {
      // The last player in the list has the rightmost circle. The colour is compared as fully
      // opaque, so a half-transparent circle would fail.
      EXPECT_EQ(seen, playerColor(c.here.back().color) | 0xFF000000u)
          << std::hex << seen << " for " << c.here.back().name;
      gone = c.here.back().color;
    }
  }
}

TEST_F(CluePanelTest, TheWordOfAnotherPlayerIsTintedAndBarredInTheirColour) {
  open(smallPuzzle(), 1200, 800);
  Game& g = page->game();
  g.selectWord(g.acrossWords()[0]);
  const Word* word = g.acrossWords()[2];
  const Word* current = g.acrossWords()[0];
  Player other;
  other.id = "b";
  other.name = "bea";
  other.color = 3;
  const std::uint32_t own = playerColor(Settings::live()->playerColor) | 0xFF000000u;
  const std::uint32_t theirs = playerColor(3) | 0xFF000000u;
  // The left bar's colour and the tint's alpha and colour at the tile's right end, where
  // nothing of its contents is drawn.
  struct Look {
    std::uint32_t bar;
    unsigned tintAlpha;
    std::uint32_t tint;
  };
  auto look = [&](const Word* w) {
    Gtk::Widget& t = tile(w);
    const int middle = t.get_allocated_height() / 2;
    const std::uint32_t end = paintedAt(t, t.get_allocated_width() - 2, middle);
    return Look{paintedAt(t, 1, middle), end >> 24, end & 0xFFFFFF};
  };
  // Lets each channel differ by 6. At alpha 36 one step in a premultiplied channel is about 255 /
  // 36 = 7 in the straight one, so rounding alone can shift a colour by 3 or 4.
  auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 6) {
        return false;
      }
    }
    return true;
  };
  // There, gone and there again: the bar and tint must disappear with the player and also come
  // back.
  for (bool there : {true, false, true}) {
    std::unordered_map<const Word*, std::vector<Player>> players;
    if (there) players[word] = {other};
    panel().update(players);
    ASSERT_TRUE(test::waitForFrame(*page));
    const Look seen = look(word);
    if (there) {
      EXPECT_EQ(seen.bar, theirs);
      EXPECT_NEAR(seen.tintAlpha, 36, 2);
      EXPECT_TRUE(near(seen.tint, theirs)) << std::hex << seen.tint;
    } else {
      EXPECT_EQ(seen.bar >> 24, 0u) << std::hex << seen.bar;
      EXPECT_EQ(seen.tintAlpha, 0u);
    }
    // The current word keeps the own colour's bar and no tint, whoever else is there.
    EXPECT_EQ(look(current).bar, own);
  }
}

TEST_F(CluePanelTest, ClosingTheScreenWhileAListGlidesEndsCleanly) {
  // Fifteen across clues in a window 560 pixels high make a list longer than its view, without
  // which there would be nothing to glide over.
  std::vector<std::string> rows(15, "ABCDEFGHIJKLMNO");
  Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
  open(testing::gridPuzzle(rows), 1200, 560);
  Game& g = page->game();
  auto* scroll = test::named<Gtk::ScrolledWindow>(panel(), "clue-list-0");
  ASSERT_NE(scroll, nullptr);
  auto adj = scroll->get_vadjustment();
  ASSERT_TRUE(waitFor([&] { return adj->get_upper() > adj->get_page_size(); }));
  g.selectWord(g.acrossWords().back());
  // The screen has to be closed during the run, so the wait ends as soon as the glide is under
  // way.
  ASSERT_TRUE(waitFor([&] { return panel().scrolling(); }));
  // The navigator takes the screen, its clue panel and the gliding list down with it.
  delete navigator;
  // TearDown deletes `navigator` as well, so it must be null by then.
  navigator = nullptr;
  window.reset();
  // Anything the glide left queued runs now, after the widgets are gone. A callback that still
  // reached for them would fail here, and getting past this line is the whole test.
  test::drain();
  SUCCEED();
}

TEST_F(CluePanelTest, LineTilesPickOutThePartInHand) {
  turn.emplace();
  open(linePuzzle(), 1200, 800);
  Game& g = page->game();
  const Word* first = g.acrossWords()[0];
  const Word* second = g.acrossWords()[1];
  const Word* rowTwo = g.acrossWords()[2];
  ASSERT_EQ(panel().tileOf(first), panel().tileOf(second));
  auto* text = test::named<Gtk::Label>(tile(first), "line-row-0");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->get_text(), "First part. Second part.");
  EXPECT_EQ(test::named<AnswerPattern>(tile(first), "answer-" + first->label()), nullptr);
  // A line of one word shows the line's text.
  EXPECT_EQ(test::named<Gtk::Label>(tile(rowTwo), "line-row-1")->get_text(), "Whole row.");

  // Takes the picked-out part from the tile's markup: the text between the end of the first tag
  // with a bgalpha attribute and the next closing span. No such tag means that no part is picked
  // out, which gives an empty string.
  auto picked = [&]() -> std::string {
    std::string m = panel().tileText(first);
    auto at = m.find("bgalpha");
    if (at == std::string::npos) return "";
    auto from = m.find('>', at) + 1;
    return m.substr(from, m.find("</span>", from) - from);
  };
  struct Case {
    const Word* select;
    std::string part;
  };
  // Column 1 crosses row I in its first word, column 4 in its second (the cursor starts
  // in row I); row II leaves row I unmarked.
  for (const Case& c : {Case{first, "First part."}, Case{second, "Second part."},
                        Case{g.downWords().front(), "First part."},
                        Case{g.downWords().back(), "Second part."}, Case{rowTwo, ""}}) {
    g.selectWord(c.select);
    test::drain();
    EXPECT_EQ(picked(), c.part) << c.select->label();
  }
  g.selectWord(second);
  test::drain();
  shot("lines");

  // A tap on the current line steps to its next word; a secondary click marks the
  // current word, not the line's first.
  g.selectWord(first);
  test::drain();
  // The line's first word is current at this point, so the tap has the second one to step to. That
  // in turn leaves the second word current for the secondary click.
  test::realClick(tile(first), 40, 10);
  ASSERT_TRUE(waitFor([&] { return g.currentWord() == second; }));
  test::realClick(tile(first), 40, 10, 3);
  ASSERT_TRUE(waitFor([] { return openPicker() != nullptr; }));
  openPicker()->finish(ClueMarker::gotIt);
  ASSERT_TRUE(waitFor([&] { return !g.myMarkers(*second).empty(); }));
  EXPECT_TRUE(g.myMarkers(*first).empty());
}

TEST_F(CluePanelTest, TheListGlidesToTheCurrentClueOrJumpsWithoutAnimations) {
  std::vector<std::string> rows(15, "ABCDEFGHIJKLMNO");
  for (bool animations : {true, false}) {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = animations;
    open(testing::gridPuzzle(rows), 1200, 560);
    Game& g = page->game();
    auto* scroll = test::named<Gtk::ScrolledWindow>(panel(), "clue-list-0");
    ASSERT_NE(scroll, nullptr);
    auto adj = scroll->get_vadjustment();
    ASSERT_TRUE(waitFor([&] { return adj->get_upper() > adj->get_page_size(); }));
    g.selectWord(g.acrossWords().front());
    // Starts from a list at rest at its top, so that any glide seen later comes from the selection
    // of the last clue.
    ASSERT_TRUE(waitFor([&] { return !panel().scrolling() && adj->get_value() == 0; }));
    // Remembers whether any poll saw the list moving, because the glide is over by the time the
    // wait ends. Without animations it has to stay false throughout.
    bool glided = false;
    const Word* last = g.acrossWords().back();
    g.selectWord(last);
    auto inView = [&] {
      int x = 0, y = 0;
      // The scrolled window's child is a viewport, and the column inside it is what moves.
      // Measured against the column, the tile's position is in the same units as the adjustment's
      // value.
      auto* column = dynamic_cast<Gtk::Bin&>(*scroll->get_child()).get_child();
      if (!tile(last).translate_coordinates(*column, 0, 0, x, y)) return false;
      return y >= adj->get_value() &&
             y + tile(last).get_allocated_height() <= adj->get_value() + adj->get_page_size();
    };
    ASSERT_TRUE(waitFor([&] {
      glided = glided || panel().scrolling();
      return !panel().scrolling() && inView();
    })) << animations;
    EXPECT_GT(adj->get_value(), 0);
    EXPECT_EQ(glided, animations);
    // The next round opens a new window with the other setting, so this one is taken down here and
    // not left to TearDown.
    delete navigator;
    navigator = nullptr;
    window.reset();
    test::drain();
  }
}

TEST_F(CluePanelTest, ThePanelsTextGrowsUpToTwiceWhereTheScreensStopsAtOnePointThree) {
  auto settings = Gtk::Settings::get_default();
  // Kept before the first change, so that TearDown can restore it even if an assertion ends the
  // test early.
  dpi = settings->property_gtk_xft_dpi().get_value();
  struct Case {
    double factor;
    double ratio;  // a 14-pixel tile text against the bar's 14-pixel crossing clue
  };
  // At factor 2 the panel's 14 pixels become 28 while the bar's stop at 14 * 1.3 = 18.2, a ratio
  // of about 1.54. At 2.6 both have reached their limits, so the ratio stays the same.
  for (const Case& c : {Case{1, 1}, Case{2, 2 / 1.3}, Case{2.6, 2 / 1.3}}) {
    // GTK takes the resolution in 1024ths of a dot per inch, so 96 * 1024 is the plain size and
    // factor 2 gives 196608.
    settings->property_gtk_xft_dpi() = static_cast<int>(c.factor * 96 * 1024);
    applyTheme(false, AppScheme::standard());
    open(smallPuzzle(), 1200, 800);
    Gtk::Widget* text = withClass(tile(page->game().acrossWords()[1]), "solver-tile-text");
    Gtk::Widget* crossing = withClass(*page->clueBar(), "solver-crossing");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(crossing, nullptr);
    EXPECT_NEAR(fontSize(*text) / fontSize(*crossing), c.ratio, 0.01) << c.factor;
    delete navigator;
    navigator = nullptr;
    window.reset();
    test::drain();
  }
}

// The texts under `root` as drawn: each label's or one-line text's whole text, and
// whether any of them is cut (ellipsized, or wider than its place).
struct ShownTexts {
  std::string text;
  bool cut = false;
};
// Appends the texts in widget order with nothing between them, so callers should search for a
// piece and not compare the whole. `out` is only added to: once `cut` is set it stays set.
void collectTexts(Gtk::Widget& root, ShownTexts& out) {
  if (auto* line = dynamic_cast<OneLine*>(&root)) {
    int minimum = 0, natural = 0;
    line->get_preferred_width(minimum, natural);
    out.text += line->text();
    // The natural width is for unshrunk text, so it is scaled first: 120 pixels at scale 0.75 need
    // 90. Half a pixel is allowed for rounding.
    out.cut = out.cut || natural * line->scale() > line->get_allocated_width() + 0.5;
  } else if (auto* label = dynamic_cast<Gtk::Label*>(&root)) {
    out.text += label->get_text();
    out.cut = out.cut || label->get_layout()->is_ellipsized();
  } else if (auto* c = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : c->get_children()) collectTexts(*child, out);
  }
}

TEST_F(CluePanelTest, TabsShrinkTheirTextToFitRatherThanCutIt) {
  auto settings = Gtk::Settings::get_default();
  dpi = settings->property_gtk_xft_dpi().get_value();
  for (double factor : {1.0, 2.0}) {
    settings->property_gtk_xft_dpi() = static_cast<int>(factor * 96 * 1024);
    applyTheme(false, AppScheme::standard());
    open(smallPuzzle(), 1000, 800);
    // At 1000 pixels wide the two lists take turns behind tabs; a window wide enough to show them
    // side by side would not test the tabs at all.
    ASSERT_FALSE(panel().sideBySide());
    const Game& g = page->game();
    for (int i = 0; i < 2; ++i) {
      auto* tab = test::named<Gtk::Button>(panel(), "clue-tab-" + std::to_string(i));
      ASSERT_NE(tab, nullptr);
      ShownTexts shown;
      collectTexts(*tab, shown);
      const std::string name = i == 0 ? "Across" : "Down";
      const auto count = std::to_string((i == 0 ? g.acrossWords() : g.downWords()).size());
      EXPECT_NE(shown.text.find(name), std::string::npos) << shown.text;
      EXPECT_NE(shown.text.find(count), std::string::npos) << shown.text;
      // The name and the count were found above in the whole text, which an ellipsized label still
      // reports in full, so cutting needs this check of its own.
      EXPECT_FALSE(shown.cut) << name << " at " << factor;
    }
    shot("tabs-" + std::to_string(static_cast<int>(factor)));
    delete navigator;
    navigator = nullptr;
    window.reset();
    test::drain();
  }
}

}  // namespace
}  // namespace quillet
