#include "game/grid/grid_view.hpp"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "support/game_support.hpp"
#include "support/ui_test_util.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using test::waitFor;
using namespace std::chrono_literals;

// A 15 × 15 grid with a few blocks.
std::vector<std::string> rows(int width, int height) {
  std::vector<std::string> out;
  for (int r = 0; r < height; ++r) {
    std::string row;
    for (int c = 0; c < width; ++c) {
      row += (r % 4 == 1 && c % 5 == 2) ? '.' : char('A' + (r + c) % 26);
    }
    out.push_back(row);
  }
  return out;
}

struct GridViewTest : ::testing::Test {
  Gtk::Window window;
  std::unique_ptr<Game> game;
  PuzzleGridView* view = nullptr;
  int refocused = 0, moved = 0;

  void open(int columns, int rowCount, int width, int height, std::string squareSize = "default") {
    game = std::make_unique<Game>(testing::gridPuzzle(rows(columns, rowCount)));
    GridViewInputs in;
    in.squareSize = std::move(squareSize);
    in.onRefocus = [this] { ++refocused; };
    in.onMoved = [this] { ++moved; };
    view = Gtk::make_managed<PuzzleGridView>(*game, in);
    window.add(*view);
    window.set_default_size(width, height);
    window.show_all();
    ASSERT_TRUE(test::waitForFrame(window));
    settle();
  }
  // The areas the canvas paints from now on, one per paint.
  std::vector<Gdk::Rectangle> clips_;
  std::vector<Gdk::Rectangle>& paintedClips() {
    view->canvas().signal_draw().connect(
        [this](const Cairo::RefPtr<Cairo::Context>& cr) {
          GdkRectangle r;
          if (gdk_cairo_get_clip_rectangle(cr->cobj(), &r)) clips_.emplace_back(&r);
          return false;
        },
        false);
    return clips_;
  }
  // Waits until no animation runs and nothing waits for the frame.
  void settle() {
    ASSERT_TRUE(waitFor([&] { return !view->animating(); }));
    test::drain();
    ASSERT_TRUE(waitFor([&] { return !view->animating(); }));
  }
  // Where the centre of a square is on the canvas.
  std::pair<int, int> centreOf(int cell) const {
    const ViewTransform& m = view->transform();
    const int w = game->width();
    return {int(std::lround(m.k * ((cell % w) * 48 + 24) + m.t.x)),
            int(std::lround(m.k * ((cell / w) * 48 + 24) + m.t.y))};
  }
  // The current word lies inside the viewport, or on an axis where it does not fit, the
  // cursor's square.
  bool wordInView() const {
    const ViewTransform& m = view->transform();
    const int w = game->width();
    auto box = [&](const std::vector<int>& cells) {
      double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
      for (int cell : cells) {
        l = std::min(l, m.k * (cell % w) * 48 + m.t.x);
        t = std::min(t, m.k * (cell / w) * 48 + m.t.y);
        r = std::max(r, m.k * ((cell % w) * 48 + 48) + m.t.x);
        b = std::max(b, m.k * ((cell / w) * 48 + 48) + m.t.y);
      }
      return std::array<double, 4>{l, t, r, b};
    };
    auto word = box(game->currentWord()->cells);
    const auto cursor = box({game->cursor()});
    const ViewSize v = view->viewport();
    if (word[2] - word[0] > v.width) word[0] = cursor[0], word[2] = cursor[2];
    if (word[3] - word[1] > v.height) word[1] = cursor[1], word[3] = cursor[3];
    return word[0] >= -0.5 && word[1] >= -0.5 && word[2] <= v.width + 0.5 &&
           word[3] <= v.height + 0.5;
  }
};

TEST_F(GridViewTest, OpensAtTheReadableDefaultOnTheCurrentWord) {
  open(15, 15, 300, 420);
  EXPECT_EQ(view->viewport(), (ViewSize{300, 420}));
  const double readable = readable_zoom::readableSquarePx("default", platformTextScale());
  EXPECT_DOUBLE_EQ(view->transform().k, readable / 48);
  EXPECT_GT(view->transform().k, view->fitScaleNow());
  EXPECT_TRUE(wordInView());
  EXPECT_FALSE(view->userZoomed());
  EXPECT_TRUE(view->glanceButton().get_visible());  // not fitted
}

TEST_F(GridViewTest, SmallerSquaresOpenFitted) {
  open(15, 15, 300, 420, "smaller");
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
  // Centred: equal gaps left and right.
  const double shown = 720 * view->transform().k;
  EXPECT_NEAR(view->transform().t.x, (300 - shown) / 2, 1e-9);
  EXPECT_FALSE(view->glanceButton().get_visible());
}

TEST_F(GridViewTest, ZoomStopsAtItsLimits) {
  open(15, 15, 300, 420);
  for (int i = 0; i < 12; ++i) view->zoom(1.35);
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, 6);
  EXPECT_TRUE(view->userZoomed());
  EXPECT_TRUE(view->glanceButton().get_visible());
  for (int i = 0; i < 12; ++i) view->zoom(1 / 1.35);
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
  EXPECT_NEAR(view->transform().t.x, (300 - 720 * view->transform().k) / 2, 1e-9);
  EXPECT_FALSE(view->glanceButton().get_visible());
  // Back to the readable default.
  view->resetView();
  settle();
  EXPECT_FALSE(view->userZoomed());
  EXPECT_GT(view->transform().k, view->fitScaleNow());
}

TEST_F(GridViewTest, ATinyGridInALargeViewZoomsNoFurtherThanFitting) {
  open(2, 2, 800, 800);
  const double fit = view->fitScaleNow();
  ASSERT_GT(fit, 6);
  EXPECT_DOUBLE_EQ(view->transform().k, fit);
  view->zoom(1.35);
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, fit);
  view->zoom(1 / 1.35);
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, fit);
}

TEST_F(GridViewTest, FollowsTheCursorToAWordOutOfView) {
  open(15, 15, 300, 420);
  const ViewTransform before = view->transform();
  game->selectCell(15 * 15 - 1);  // the bottom-right square
  settle();
  EXPECT_TRUE(wordInView());
  EXPECT_NE(view->transform().t, before.t);
  EXPECT_DOUBLE_EQ(view->transform().k, before.k);
  // A move inside the view leaves it where it is.
  const ViewTransform now = view->transform();
  game->move(0, -1);
  settle();
  EXPECT_EQ(view->transform(), now);
}

TEST_F(GridViewTest, GlanceShowsTheWholePuzzleAndReturns) {
  open(15, 15, 300, 420);
  const ViewTransform before = view->transform();
  view->glance();
  settle();
  EXPECT_TRUE(view->glancing());
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
  view->endGlance();
  settle();
  EXPECT_FALSE(view->glancing());
  EXPECT_EQ(view->transform(), before);
  // With a linger the glance ends by itself.
  view->glance(50ms);
  EXPECT_TRUE(view->glancing());
  ASSERT_TRUE(waitFor([&] { return !view->glancing(); }));
  settle();
  EXPECT_EQ(view->transform(), before);
  // Zooming cancels a glance where it is.
  view->glance();
  settle();
  view->zoom(1.35);
  EXPECT_FALSE(view->glancing());
}

TEST_F(GridViewTest, ATypedLetterRepaintsOnlyItsSquares) {
  open(15, 15, 300, 420);
  std::vector<Gdk::Rectangle>& clips = paintedClips();
  ASSERT_TRUE(test::waitForFrame(window));
  clips.clear();
  game->type("Q");  // the cursor's square and the next one change
  ASSERT_TRUE(waitFor([&] { return !clips.empty(); }));
  const double square = 48 * view->transform().k;
  for (const auto& r : clips) {
    EXPECT_LE(r.get_width(), 2 * square + 8);
    EXPECT_LE(r.get_height(), square + 8);
  }
}

TEST_F(GridViewTest, AnotherPlayersMoveRepaintsOnlyTheSquaresItChanges) {
  open(15, 15, 300, 420);
  // Another player's cursor on `cell` (row 2, clear of blocks) and its word to the right.
  auto othersAt = [&](int cell) {
    GridViewInputs in = view->inputs();
    in.otherCursors =
        std::make_shared<const std::map<int, Argb>>(std::map<int, Argb>{{cell, 0xFF00AA00u}});
    in.otherWords = std::make_shared<const std::map<int, Argb>>(
        std::map<int, Argb>{{cell, 0xFF00AA00u}, {cell + 1, 0xFF00AA00u}});
    view->configure(*game, std::move(in));
  };
  std::vector<Gdk::Rectangle>& clips = paintedClips();
  othersAt(30);
  ASSERT_TRUE(waitFor([&] { return !clips.empty(); }));
  ASSERT_TRUE(test::waitForFrame(window));
  clips.clear();
  othersAt(31);  // squares 30, 31 and 32 change
  ASSERT_TRUE(waitFor([&] { return !clips.empty(); }));
  const double square = 48 * view->transform().k;
  for (const auto& r : clips) {
    EXPECT_LE(r.get_width(), 3 * square + 8);
    EXPECT_LE(r.get_height(), square + 8);
  }
  // The same marks in new maps paint nothing.
  ASSERT_TRUE(test::waitForFrame(window));
  clips.clear();
  othersAt(31);
  ASSERT_TRUE(test::waitForFrame(window));
  ASSERT_TRUE(test::waitForFrame(window));
  EXPECT_TRUE(clips.empty());
}

TEST_F(GridViewTest, ClicksMoveTheCursorAndRightClicksPencil) {
  test::PointerTurn turn;
  window.move(400, 300);
  open(15, 15, 320, 420, "smaller");
  const int start = game->cursor();
  const int target = 2 * 15 + 3;  // row 2, column 3
  auto [x, y] = centreOf(target);
  test::realClick(view->canvas(), x, y);
  ASSERT_TRUE(waitFor([&] { return game->cursor() == target; }));
  EXPECT_GE(refocused, 1);
  // A second click on the cursor swaps the direction.
  const bool across = game->across();
  test::realClick(view->canvas(), x, y);
  ASSERT_TRUE(waitFor([&] { return game->across() != across; }));
  // With the keyboard tucked, it only refocuses.
  GridViewInputs tucked = view->inputs();
  tucked.keyboardTucked = true;
  view->configure(*game, tucked);
  const int taps = refocused;
  test::realClick(view->canvas(), x, y);
  ASSERT_TRUE(waitFor([&] { return refocused > taps; }));
  EXPECT_NE(game->across(), across);
  tucked.keyboardTucked = false;
  view->configure(*game, tucked);
  // A block moves nothing but still refocuses.
  const int before = refocused;
  auto [bx, by] = centreOf(1 * 15 + 2);
  test::realClick(view->canvas(), bx, by);
  ASSERT_TRUE(waitFor([&] { return refocused > before; }));
  EXPECT_EQ(game->cursor(), target);
  // A right click on a filled square moves there and pencils it.
  game->selectCell(start);
  game->type("Z");
  const int filled = start;
  game->selectCell(target);
  auto [fx, fy] = centreOf(filled);
  test::realClick(view->canvas(), fx, fy, 3);
  ASSERT_TRUE(waitFor([&] { return game->cursor() == filled && game->pencil()[filled]; }));
  // On an empty square it only moves the cursor.
  auto [ex, ey] = centreOf(target);
  test::realClick(view->canvas(), ex, ey, 3);
  ASSERT_TRUE(waitFor([&] { return game->cursor() == target; }));
  EXPECT_FALSE(game->pencil()[target]);
}

TEST_F(GridViewTest, TheWheelZoomsAndStopsAtTheLimits) {
  test::PointerTurn turn;
  window.move(400, 300);
  open(15, 15, 320, 420, "smaller");
  const double fit = view->fitScaleNow();
  const auto centre = std::pair{160, 210};
  test::realClick(view->canvas(), centre.first, centre.second, 4);
  ASSERT_TRUE(waitFor([&] { return view->transform().k > fit * 1.1; }));
  EXPECT_TRUE(view->userZoomed());
  EXPECT_EQ(moved, 0);  // a wheel is no move of the grid
  for (int i = 0; i < 20; ++i) test::realClick(view->canvas(), centre.first, centre.second, 4);
  ASSERT_TRUE(waitFor([&] { return view->transform().k == 6; }));
  for (int i = 0; i < 30; ++i) test::realClick(view->canvas(), centre.first, centre.second, 5);
  // Under load the server may still be delivering the wheel clicks; wait for the floor.
  ASSERT_TRUE(waitFor([&] { return view->transform().k == fit; }));
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, fit);
  EXPECT_FALSE(view->glanceButton().get_visible());
}

TEST_F(GridViewTest, ResizesKeepTheChosenView) {
  open(15, 15, 300, 420);
  auto resizeTo = [&](int w, int h) {
    window.resize(w, h);
    ASSERT_TRUE(waitFor([&] { return view->viewport() == ViewSize{double(w), double(h)}; }));
    settle();
  };
  // Not zoomed by the user: the default view again (fitted, in a window this large).
  resizeTo(600, 800);
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
  // Zoomed in: the scale stays and the word stays in view.
  view->zoom(1.35 * 1.35);
  settle();
  const double zoomed = view->transform().k;
  resizeTo(320, 420);
  EXPECT_DOUBLE_EQ(view->transform().k, zoomed);
  EXPECT_TRUE(wordInView());
  // Zoomed out to fit: fitted again after the resize.
  view->zoom(0.1);
  settle();
  resizeTo(500, 520);
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
}

TEST_F(GridViewTest, TheRisingKeyboardUncoversTheCursor) {
  open(15, 15, 300, 420);
  game->selectCell(12 * 15 + 7);  // the third row from the bottom
  settle();
  GridViewInputs in = view->inputs();
  in.keyboardInset = 200;
  view->configure(*game, in);
  settle();
  const ViewTransform& m = view->transform();
  const double cursorBottom = m.k * (12 * 48 + 48) + m.t.y;
  EXPECT_NEAR(cursorBottom, 420 - 200 - 48 * m.k * 0.25, 0.5);
}

TEST_F(GridViewTest, ZoomControlsHideAfterAWhile) {
  open(15, 15, 300, 420);
  EXPECT_FALSE(view->controlsShown());
  view->zoomInButton().clicked();
  EXPECT_TRUE(view->controlsShown());
  EXPECT_TRUE(view->userZoomed());
  ASSERT_TRUE(waitFor([&] { return !view->controlsShown(); }, 6000));
}

TEST_F(GridViewTest, AClickOnTheGlanceButtonShowsThePuzzleForAWhile) {
  test::PointerTurn turn;
  window.move(400, 300);
  open(15, 15, 300, 420);
  const ViewTransform before = view->transform();
  Gtk::Button& button = view->glanceButton();
  ASSERT_TRUE(button.get_visible());
  // The click goes through the X server: the button must be on screen where it is drawn.
  ASSERT_TRUE(waitFor([&] { return button.get_mapped() && button.get_allocated_width() > 18; }));
  settle();
  test::realClick(button, 18, 18);
  ASSERT_TRUE(waitFor([&] { return view->glancing(); }));
  settle();
  EXPECT_DOUBLE_EQ(view->transform().k, view->fitScaleNow());
  ASSERT_TRUE(waitFor([&] { return !view->glancing(); }, 6000));
  settle();
  EXPECT_EQ(view->transform(), before);
}

}  // namespace
}  // namespace quillet
