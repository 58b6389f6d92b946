#pragma once

// The arithmetic of the grid's view transform. The grid is drawn once in scene pixels
// (one square is 48 of them, at every zoom) and shown through a uniform scale `k`
// followed by a translation `t`: a scene point p appears at k × p + t (logical pixels).
// Everything here is plain arithmetic without state.

#include <optional>
#include <string_view>

namespace quillet {

class Game;

namespace grid_geometry {
// One square of the grid, in scene pixels.
inline constexpr double square = 48;
// The band along the top and left of a line-numbered grid that holds its labels.
inline constexpr double edgeBand = 0.62 * square;
}  // namespace grid_geometry

struct ViewSize {
  double width = 0;
  double height = 0;
  bool operator==(const ViewSize&) const = default;
};

// A rectangle in scene pixels: left, top, right, bottom.
struct SceneRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const SceneRect&) const = default;
};

// A translation in logical pixels.
struct Translation {
  double x = 0;
  double y = 0;
  bool operator==(const Translation&) const = default;
};

namespace readable_zoom {

inline constexpr double readableBase = 6.5 / 25.4 * 96;  // 6.5 mm at 96 pixels per inch
inline constexpr double largerFactor = 1.3;
inline constexpr double fitMargin = 0.94;
inline constexpr double emptyScale = 0.25;
inline constexpr double fittedTolerance = 1.01;
inline constexpr double readableThreshold = 0.9;
inline constexpr double maxDefaultScale = 6;
inline constexpr double followDeadZone = 0.5;

// The smallest on-screen square size (logical px) that counts as readable under the
// square-size setting ("smaller", "default", "larger"; anything else is "default") and
// the platform's text scale; 0 for "smaller", which always opens the grid fitted.
double readableSquarePx(std::string_view squareSize, double textScale);

// The scale at which the whole scene fits the viewport with a thin margin; 0.25 when
// either size is empty.
double fitScale(ViewSize viewport, ViewSize scene);

// Whether `scale` shows the grid fitted (at most 1 % above the fit scale).
bool isFitScale(ViewSize viewport, ViewSize scene, double scale);

// The greatest scale the user may zoom to: 6, or the fit scale when a small grid in a
// large view fits above that.
double maxScale(ViewSize viewport, ViewSize scene);

// The scale at which a puzzle opens: fitted when a fitted square is readable enough,
// else large enough to read (never above 6 unless fitting is).
double defaultScale(ViewSize scene, ViewSize viewport, double readable);

// The translation that centres `rect` at scale `k`, clamped.
Translation centeredOn(ViewSize viewport, ViewSize scene, SceneRect rect, double k);

// The translation kept in range: an axis on which the scene is smaller than the view
// is centred, else the scene may slide until its far edge meets the view's edge. With a
// bottom inset the scene may also slide up until its bottom meets the inset's top.
Translation clampTranslation(ViewSize viewport, ViewSize scene, Translation t, double k,
                             double bottomInset = 0);

// The smallest move that shows `focus` with `margin` around it (the `fallback` on an
// axis where `focus` is wider than the view), clamped; nothing when the view need not
// move by half a pixel or more.
std::optional<Translation> followTranslation(ViewSize viewport, ViewSize scene, Translation t,
                                             SceneRect focus, SceneRect fallback, double k,
                                             double bottomInset, double margin);

}  // namespace readable_zoom

// The scene size of the game's grid: its squares plus the edge band of a line-numbered
// puzzle.
ViewSize gridSceneSize(const Game& game);
// The same from the grid's dimensions.
ViewSize gridSceneSize(int columns, int rows, bool lineNumbered);

}  // namespace quillet
