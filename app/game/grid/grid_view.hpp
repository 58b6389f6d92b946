#pragma once

// The interactive grid of the solving screen: the grid painter's picture shown through
// a pan-and-zoom transform. It opens a puzzle at a readable zoom centred on the word
// being solved, follows the cursor, keeps the cursor above the on-screen keyboard,
// offers a glance at the whole puzzle and turns taps into cursor moves. It listens to
// the Game itself and repaints only the squares a change touches.

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturelongpress.h>
#include <gtkmm/gesturemultipress.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/grid/grid_painter.hpp"
#include "game/grid/readable_zoom.hpp"

namespace quillet {

class Game;
struct Word;

// What the solver screen hands the grid view at each rebuild, besides the Game.
struct GridViewInputs {
  Argb playerColor = 0xFF1443FF;       // the local player's colour
  CellColors otherWords{};             // squares of other players' words (none outside a party)
  CellColors otherCursors{};           // squares of other players' cursors
  std::function<void()> onRefocus{};   // after every tap on the grid
  std::function<void()> onMoved{};     // once per pan or zoom gesture, at its first movement
  double keyboardInset = 0;            // height of the on-screen keyboard over the view's bottom
  bool keyboardTucked = false;         // a tap on the cursor's square then keeps the direction
  std::string squareSize = "default";  // the square-size setting
  bool tucksOnMove = false;            // the fitted and default views keep the top gap at most 8 px
};

// A uniform scale followed by a translation: scene point p is shown at k × p + t.
struct ViewTransform {
  double k = 1;
  Translation t{};
  bool operator==(const ViewTransform&) const = default;
};

class PuzzleGridView : public Gtk::Overlay {
 public:
  PuzzleGridView(Game& game, GridViewInputs inputs);
  ~PuzzleGridView() override;

  // A new configuration from the solver's rebuild.
  void configure(Game& game, GridViewInputs inputs);

  // Zooms about the viewport's centre, between the fit scale and the greatest scale;
  // at or below the fit scale the grid is fitted.
  void zoom(double factor);
  // Shows the whole grid, centred.
  void fit(bool animate = true);
  // Back to the readable default view.
  void resetView();
  // A look at the whole puzzle; with `linger` it ends by itself after that time.
  void glance(std::optional<std::chrono::milliseconds> linger = std::nullopt);
  void endGlance();

  // The transform on screen now, and the one the running animation ends on.
  const ViewTransform& transform() const { return current_; }
  ViewTransform target() const { return anim_ ? anim_->to : current_; }
  bool animating() const { return anim_.has_value(); }
  ViewSize viewport() const { return viewport_; }
  ViewSize scene() const;
  double fitScaleNow() const;
  bool glancing() const { return glanceFrom_.has_value(); }
  bool userZoomed() const { return userZoomed_; }
  bool controlsShown() const { return controlsShown_; }
  const GridViewInputs& inputs() const { return in_; }

  Gtk::DrawingArea& canvas() { return canvas_; }
  Gtk::Button& glanceButton() { return glanceButton_; }
  Gtk::Button& zoomInButton() { return zoomIn_; }
  Gtk::Button& zoomOutButton() { return zoomOut_; }
  Gtk::Button& resetButton() { return reset_; }

  // The cell under a point of the canvas, or −1 (outside the grid or on a block).
  int cellAt(double x, double y) const;

 private:
  struct Animation {
    ViewTransform from, to;
    gint64 start = -1;  // frame time in µs, set at the first frame
  };

  // painting
  bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  void rebuildPainter();
  void repaintChanges();
  void queueCell(int cell);

  // layout and transforms
  void onAllocate(Gtk::Allocation& allocation);
  void setTransform(const ViewTransform& m, bool animate);
  void animateTo(const ViewTransform& m);
  void stopAnimation();
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void applyTransform(const ViewTransform& m);
  void applyDefault(bool animate);
  SceneRect cellRect(int cell) const;
  SceneRect focusRect() const;
  std::optional<ViewTransform> followed(const ViewTransform& m) const;
  void follow();
  void reveal();
  void afterFrame(std::function<void()> work);
  ViewTransform panClamped(ViewTransform m) const;

  // game
  void listen(Game& game);
  void onGame();

  // input
  void onTap(int presses, double x, double y);
  void onSecondaryTap(int presses, double x, double y);
  void onLongPress(double x, double y);
  void toggleUnsureAt(double x, double y);
  void startInteraction();
  void updateInteraction(bool withPointer, bool movedOrScaled);
  void endInteraction();
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  void onZoomBegin(GdkEventSequence* sequence);
  void onZoomScale(double scale);
  bool onScroll(GdkEventScroll* event);
  void zoomAbout(double x, double y, double scale);

  // glance and zoom controls
  void cancelGlance();
  void updateGlanceButton();
  void glanceDown();
  void glanceUp();
  void glancePressed();
  void showControls();
  void hoverControls(bool hovering);
  void setControlsOpacity(double opacity);
  bool onMotion(GdkEventMotion* event);
  bool reducedMotion() const;

  Game* game_;
  GridViewInputs in_;
  std::unique_ptr<GridPainter> painter_;
  std::unique_ptr<EdgeLabels> edges_;
  GridLook look_;
  sigc::connection gameChanged_;
  sigc::connection themeChanged_;

  Gtk::DrawingArea canvas_;
  Gtk::Button glanceButton_;
  Gtk::EventBox controlsArea_;
  Gtk::Box controls_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Button zoomIn_, zoomOut_, reset_;
  Glib::RefPtr<Gtk::GestureMultiPress> tap_, secondaryTap_;
  Glib::RefPtr<Gtk::GestureLongPress> longPress_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  Glib::RefPtr<Gtk::GestureZoom> pinch_;

  ViewTransform current_{};
  std::optional<Animation> anim_;
  guint tickId_ = 0;
  ViewSize viewport_{};
  int lastCursor_ = -1;
  const Word* lastWord_ = nullptr;
  double readablePx_ = 0;
  bool userZoomed_ = false;
  bool interacting_ = false;
  bool panning_ = false;
  bool longPressed_ = false;
  bool pannedSincePress_ = false;
  double startScale_ = 1;
  bool moved_ = false;
  ViewTransform gestureStart_{};
  double pinchX_ = 0, pinchY_ = 0;

  std::optional<ViewTransform> glanceFrom_;
  sigc::connection glanceCheck_;
  bool glanceCheckPending_ = false;
  sigc::connection lingerTimer_, holdTimer_;
  bool heldLong_ = false;
  bool glanceStartedHere_ = false;
  bool pressing_ = false;

  bool controlsShown_ = false;
  bool hoveringControls_ = false;
  bool pointerOverPanel_ = false;
  sigc::connection hideTimer_;
  double controlsOpacity_ = 0;
  guint fadeId_ = 0;
};

}  // namespace quillet
