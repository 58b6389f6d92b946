/*
 * Computes the scale and translation for showing the grid, from the arguments alone. fitScale is
 * the base of the other scale decisions: whether a view counts as fitted, how far it may zoom and
 * how a puzzle opens. centeredOn and followTranslation each propose a translation and pass it
 * through clampTranslation, which treats the two axes separately.
 */
#include "game/grid/readable_zoom.hpp"

#include <algorithm>
#include <cmath>

#include "game/model/game.hpp"

namespace quillet {
namespace readable_zoom {
namespace {

// The range of one axis's translation: [low, high].
double clampAxis(double view, double extent, double current, double k, double inset) {
  const double shown = extent * k;
  double low, high;
  if (shown <= view) {
    // A scene that fits has a single allowed position, the centre, unless the inset below widens
    // the range.
    low = high = (view - shown) / 2;
  } else {
    low = view - shown;
    high = 0;
  }
  // With view 100, shown 60 and inset 50, low drops from the centred 20 to -10, so the scene may
  // slide up until it ends at 50.
  if (inset > 0) low = std::min(low, view - inset - shown);
  if (low >= high) return high;
  return std::clamp(current, low, high);
}

// How far one axis must move so that [start, end] lies inside [0, view] with `margin`
// (less when the span nearly fills the view); the fallback span is used when the focus
// does not fit.
double followAxis(double view, double start, double end, double fallbackStart, double fallbackEnd,
                  double margin) {
  if (end - start > view) {
    start = fallbackStart;
    end = fallbackEnd;
  }
  // The padding shrinks so that both ends can keep it: a span of 90 in a view of 100 gets 5 even
  // if the margin is 20.
  const double pad = std::min(margin, std::max(0.0, (view - (end - start)) / 2));
  if (start < pad) return pad - start;
  if (end > view - pad) return -(end - (view - pad));
  return 0;
}

double distance(Translation a, Translation b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

double readableSquarePx(std::string_view squareSize, double textScale) {
  // Zero makes the threshold test in defaultScale succeed for any fit scale.
  if (squareSize == "smaller") return 0;
  const double larger = squareSize == "larger" ? largerFactor : 1.0;
  // The base is about 24.6 pixels; "larger" with a text scale of 1.3 or more gives about 41.5.
  return readableBase * larger * std::clamp(textScale, 1.0, 1.3);
}

double fitScale(ViewSize viewport, ViewSize scene) {
  // Written so that NaN counts as empty too.
  if (!(viewport.width > 0) || !(viewport.height > 0) || !(scene.width > 0) ||
      !(scene.height > 0)) {
    return emptyScale;
  }
  return fitMargin * std::min(viewport.width / scene.width, viewport.height / scene.height);
}

bool isFitScale(ViewSize viewport, ViewSize scene, double scale) {
  return scale <= fittedTolerance * fitScale(viewport, scene);
}

double maxScale(ViewSize viewport, ViewSize scene) {
  return std::max(maxDefaultScale, fitScale(viewport, scene));
}

double defaultScale(ViewSize scene, ViewSize viewport, double readable) {
  const double f = fitScale(viewport, scene);
  // With readable 24.6 the limit is about 22.1: a fit scale of 0.5 gives squares of 24 and is
  // kept, while 0.4 gives 19.2 and is raised to about 0.51.
  if (grid_geometry::square * f >= readableThreshold * readable) return f;
  return std::max(f, std::min(readable / grid_geometry::square, maxDefaultScale));
}

Translation centeredOn(ViewSize viewport, ViewSize scene, SceneRect rect, double k) {
  // Solves k × centre + t = half the view for t on each axis.
  const Translation t{viewport.width / 2 - k * (rect.left + rect.right) / 2,
                      viewport.height / 2 - k * (rect.top + rect.bottom) / 2};
  return clampTranslation(viewport, scene, t, k);
}

Translation clampTranslation(ViewSize viewport, ViewSize scene, Translation t, double k,
                             double bottomInset) {
  return {clampAxis(viewport.width, scene.width, t.x, k, 0),
          clampAxis(viewport.height, scene.height, t.y, k, bottomInset)};
}

std::optional<Translation> followTranslation(ViewSize viewport, ViewSize scene, Translation t,
                                             SceneRect focus, SceneRect fallback, double k,
                                             double bottomInset, double margin) {
  Translation next = t;
  next.x += followAxis(viewport.width, focus.left * k + t.x, focus.right * k + t.x,
                       fallback.left * k + t.x, fallback.right * k + t.x, margin);
  const double visible = std::max(0.0, viewport.height - bottomInset);
  next.y += followAxis(visible, focus.top * k + t.y, focus.bottom * k + t.y, fallback.top * k + t.y,
                       fallback.bottom * k + t.y, margin);
  // Tested before clamping, so a view that already shows the focus stays put even if its
  // translation is out of range.
  if (distance(next, t) < followDeadZone) return std::nullopt;
  const Translation clamped = clampTranslation(viewport, scene, next, k, bottomInset);
  // Clamping can undo the move, so the distance is tested again.
  if (distance(clamped, t) < followDeadZone) return std::nullopt;
  return clamped;
}

}  // namespace readable_zoom

ViewSize gridSceneSize(int columns, int rows, bool lineNumbered) {
  // The band lies on one side of each axis, so it counts once: 15 numbered columns are 15 × 48 +
  // 29.76 = 749.76 wide.
  const double band = lineNumbered ? grid_geometry::edgeBand : 0;
  return {columns * grid_geometry::square + band, rows * grid_geometry::square + band};
}

ViewSize gridSceneSize(const Game& game) {
  return gridSceneSize(game.width(), game.height(), game.puz().lines().has_value());
}

}  // namespace quillet
