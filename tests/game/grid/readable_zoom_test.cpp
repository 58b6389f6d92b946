/*
 * Pins down, with worked numbers, the arithmetic that picks a grid's scale and its translation in
 * a view. Scene sizes are unscaled at 48 units a square, so 15 squares make 720, and a scene point
 * p appears at p * scale + translation. The fitted scale is the lower bound for both the default
 * and the greatest scale. Centring and following first work out a wanted translation and then keep
 * it within the limits that the clamping test sets out.
 */
#include "game/grid/readable_zoom.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillet {
namespace {

using namespace readable_zoom;

// The square size in pixels that "default" gives at text scale 1; the other expected sizes are
// multiples of it.
constexpr double base = 24.566929133858267;

// The text scale is held between 1 and 1.3 and multiplies the setting's own factor, so "larger" at
// 2.0 gives base * 1.69, about 41.5. "smaller" gives 0 at either text scale, which defaultScale
// takes as no minimum.
TEST(ReadableZoom, ReadableSquareSizes) {
  struct Case {
    std::string setting;
    double textScale;
    double px;
  };
  const Case cases[] = {
      {"smaller", 2.0, 0},
      {"smaller", 1.0, 0},
      {"default", 1.0, base},
      {"default", 0.8, base},  // the text scale never shrinks the square
      {"default", 1.2, base * 1.2},
      {"larger", 1.0, base * 1.3},
      {"larger", 2.0, base * 1.3 * 1.3},  // text scale capped at 1.3
      {"Larger", 1.0, base},              // anything else counts as default
      {"", 1.0, base},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(readableSquarePx(c.setting, c.textScale), c.px)
        << c.setting << " " << c.textScale;
  }
}

// The fit is 0.94 of the tighter axis ratio: 400 x 800 over 720 x 720 is limited by width and
// gives about 0.522. A zero or negative side would make the ratio useless, so 0.25 is returned
// instead.
TEST(ReadableZoom, FitScaleFallsBackForEmptySizes) {
  struct Case {
    ViewSize viewport, scene;
    double scale;
  };
  const Case cases[] = {
      {{0, 800}, {720, 720}, 0.25},
      {{400, 0}, {720, 720}, 0.25},
      {{400, 800}, {0, 720}, 0.25},
      {{400, 800}, {720, -1}, 0.25},
      {{400, 800}, {720, 720}, 0.94 * 400 / 720},
      {{1600, 300}, {720, 720}, 0.94 * 300 / 720},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(fitScale(c.viewport, c.scene), c.scale)
        << c.viewport.width << "x" << c.viewport.height;
  }
}

// The tolerance is one-sided: a scale may exceed the fit by 1%, while half the fit still counts as
// fitted.
TEST(ReadableZoom, FittedToleranceIsOnePercent) {
  const ViewSize view{400, 800}, scene{720, 720};
  const double f = fitScale(view, scene);
  EXPECT_TRUE(isFitScale(view, scene, f));
  EXPECT_TRUE(isFitScale(view, scene, 1.01 * f));
  EXPECT_FALSE(isFitScale(view, scene, 1.0101 * f));
  EXPECT_TRUE(isFitScale(view, scene, 0.5 * f));
}

// The scale is readable / 48 capped at 6, but never below the fit. For "larger" squares 31.94 / 48
// is about 0.665, which beats the fit of 0.522; a readable size of 1000 would ask for 20.8 and
// gets 6.
TEST(ReadableZoom, DefaultScales) {
  const double larger = readableSquarePx("larger", 1.0);
  struct Case {
    const char* what;
    ViewSize scene, viewport;
    double readable;
    double scale;
  };
  const Case cases[] = {
      // 15 × 15 in 400 × 800: the fitted square (25.07 px) is readable enough.
      {"fits readably", {720, 720}, {400, 800}, base, 0.94 * 400 / 720},
      {"larger squares", {720, 720}, {400, 800}, larger, larger / 48},
      {"no minimum", {2880, 2880}, {400, 400}, 0, 0.94 * 400 / 2880},
      {"60 x 60 small window", {2880, 2880}, {400, 400}, base, base / 48},
      {"capped at 6", {2880, 2880}, {400, 400}, 1000, 6},
      // A tiny grid in a large view fits above 6; fitting wins.
      {"fit above 6", {144, 144}, {2000, 2000}, 1000, 0.94 * 2000 / 144},
  };
  for (const Case& c : cases) {
    // The scene comes before the viewport here, the reverse of fitScale and maxScale. Both are
    // ViewSize, so the compiler accepts a swap.
    EXPECT_DOUBLE_EQ(defaultScale(c.scene, c.viewport, c.readable), c.scale) << c.what;
  }
}

TEST(ReadableZoom, GreatestScaleIsSixUnlessFittingIsLarger) {
  EXPECT_DOUBLE_EQ(maxScale({400, 800}, {720, 720}), 6);
  // An empty view makes the fit 0.25, which leaves the limit at 6.
  EXPECT_DOUBLE_EQ(maxScale({0, 0}, {720, 720}), 6);
  const double fit = fitScale({2000, 2000}, {144, 144});
  ASSERT_GT(fit, 6);
  EXPECT_DOUBLE_EQ(maxScale({2000, 2000}, {144, 144}), fit);
}

// On each axis a scene that fits is centred, and a larger one may move only between view - scene *
// k and 0, so no gap opens at its edges: 400 - 720 = -320. The inset lowers the bottom limit on y,
// as in 400 - 100 - 720 = -420. A scene that fits but would reach into the inset when centred may
// slide between just clearing it, 900 - 300 - 400 = 200, and the centred 250.
TEST(ReadableZoom, ClampedTranslations) {
  struct Case {
    const char* what;
    ViewSize viewport, scene;
    Translation asked;
    double k, inset;
    Translation result;
  };
  const Case cases[] = {
      {"narrow scene centred", {800, 600}, {200, 200}, {-500, 7}, 1, 0, {300, 200}},
      {"narrow scene, any ask", {800, 600}, {200, 200}, {900, 900}, 1, 0, {300, 200}},
      {"wide scene, past the start", {400, 400}, {720, 720}, {50, 10}, 1, 0, {0, 0}},
      {"wide scene, past the end", {400, 400}, {720, 720}, {-500, -400}, 1, 0, {-320, -320}},
      {"wide scene, inside", {400, 400}, {720, 720}, {-100, -200}, 1, 0, {-100, -200}},
      {"scale counts", {400, 400}, {720, 720}, {-500, 0}, 0.5, 0, {20, 20}},
      // Bottom inset 300 of a 900 tall view; a 400 tall scene may sit from 200 to 250.
      {"inset, asked above", {400, 900}, {100, 400}, {0, 100}, 1, 300, {150, 200}},
      {"inset, asked below", {400, 900}, {100, 400}, {0, 300}, 1, 300, {150, 250}},
      {"inset, asked inside", {400, 900}, {100, 400}, {0, 230}, 1, 300, {150, 230}},
      // A 200 tall scene clears the inset when centred.
      {"inset, short scene", {400, 900}, {100, 200}, {0, 100}, 1, 300, {150, 350}},
      {"inset, short scene 2", {400, 900}, {100, 200}, {0, 500}, 1, 300, {150, 350}},
      // The inset never applies to x.
      {"inset only on y", {400, 400}, {720, 720}, {-500, -500}, 1, 100, {-320, -420}},
  };
  for (const Case& c : cases) {
    const Translation t = clampTranslation(c.viewport, c.scene, c.asked, c.k, c.inset);
    EXPECT_DOUBLE_EQ(t.x, c.result.x) << c.what;
    EXPECT_DOUBLE_EQ(t.y, c.result.y) << c.what;
  }
}

// Rectangles are left, top, right and bottom. The first one's centre is 504, so the translation is
// 200 - 504 = -304; the last one's is 264 * 2 = 528, which gives -328. The far corner asks for 200
// - 936 = -736 and is clamped to 400 - 960 = -560.
TEST(ReadableZoom, CentredOnARectangle) {
  // A 20 × 20 grid at scale 1 in a 400 × 400 view.
  const ViewSize view{400, 400}, scene{960, 960};
  EXPECT_EQ(centeredOn(view, scene, {480, 480, 528, 528}, 1), (Translation{-304, -304}));
  // Near the corner the clamp keeps the grid against its edge.
  EXPECT_EQ(centeredOn(view, scene, {0, 0, 48, 48}, 1), (Translation{0, 0}));
  EXPECT_EQ(centeredOn(view, scene, {912, 912, 960, 960}, 1), (Translation{-560, -560}));
  // At scale 2 the rectangle's centre lands on the view's centre.
  EXPECT_EQ(centeredOn(view, scene, {240, 240, 288, 288}, 2), (Translation{-328, -328}));
}

// The focus must stay a margin inside the view, and no value comes back when the clamped move is
// under half a pixel. With a margin of 24 the right limit is 376, so a word ending at 624 needs
// -248. A word 380 wide leaves only 20 to share, so its margin becomes 10 and the move is 390 -
// 428 = -38. Above the keyboard the lower limit is 500 - 24 = 476, which gives 476 - 528 = -52.
TEST(ReadableZoom, FollowMovesTheLeastNeeded) {
  const ViewSize view{400, 400}, scene{960, 960};
  struct Case {
    const char* what;
    ViewSize viewport;
    Translation t;
    SceneRect focus, fallback;
    double inset;
    std::optional<Translation> result;
  };
  const Case cases[] = {
      {"inside with margin", view, {0, 0}, {96, 96, 240, 144}, {96, 96, 144, 144}, 0, std::nullopt},
      {"move clamped away", view, {0, 0}, {0, 96, 240, 144}, {0, 96, 48, 144}, 0, std::nullopt},
      {"word off the right",
       view,
       {0, 0},
       {480, 96, 624, 144},
       {480, 96, 528, 144},
       0,
       Translation{-248, 0}},
      {"word off the left",
       view,
       {-400, 0},
       {240, 96, 384, 144},
       {240, 96, 288, 144},
       0,
       Translation{-216, 0}},
      // A word wider than the view: only the cursor's square horizontally; vertically the
      // word still counts.
      {"word too wide",
       view,
       {0, 0},
       {0, 480, 960, 528},
       {480, 480, 528, 528},
       0,
       Translation{-152, -152}},
      // A word nearly as wide as the view is centred instead of pushed to one side.
      {"margin shrinks", view, {0, 0}, {48, 0, 428, 48}, {48, 0, 96, 48}, 0, Translation{-38, 0}},
      {"less than half a pixel",
       view,
       {0, 0},
       {200, 96, 376.3, 144},
       {200, 96, 248, 144},
       0,
       std::nullopt},
      // A 300 px keyboard over an 800 px view leaves 500 px.
      {"above the keyboard",
       {400, 800},
       {0, 0},
       {0, 480, 48, 528},
       {0, 480, 48, 528},
       300,
       Translation{0, -52}},
  };
  for (const Case& c : cases) {
    const auto got =
        followTranslation(c.viewport, scene, c.t, c.focus, c.fallback, 1, c.inset, 48 * 0.5);
    // Stops here on a mismatch, because c.result is dereferenced below whenever got holds a value.
    ASSERT_EQ(got.has_value(), c.result.has_value()) << c.what;
    if (got) {
      EXPECT_DOUBLE_EQ(got->x, c.result->x) << c.what;
      EXPECT_DOUBLE_EQ(got->y, c.result->y) << c.what;
    }
  }
}

// Columns come before rows: 21 by 13 gives 1008 by 624. The band adds the same 29.76 to both
// sides, whatever the number of squares.
TEST(ReadableZoom, SceneSizes) {
  EXPECT_EQ(gridSceneSize(15, 15, false), (ViewSize{720, 720}));
  EXPECT_EQ(gridSceneSize(21, 13, false), (ViewSize{1008, 624}));
  const ViewSize banded = gridSceneSize(15, 10, true);
  EXPECT_DOUBLE_EQ(banded.width, 720 + 29.76);
  EXPECT_DOUBLE_EQ(banded.height, 480 + 29.76);
}

}  // namespace
}  // namespace quillet
