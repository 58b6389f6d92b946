/*
 * Shows a game's puzzle grid and lets the user tap, drag and zoom it. current_ holds the scale and
 * shift from scene units to widget pixels: onDraw applies it, cellAt undoes it and applyTransform
 * changes it. Gestures set it directly between startInteraction and endInteraction, while buttons,
 * later layouts and cursor moves go through animateTo and onTick. Changes in the game arrive in
 * onGame, which repaints what looks different and then follows the cursor. Work that should wait
 * for layout and drawing is put off with afterFrame.
 */
#include "game/grid/grid_view.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/settings.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/model/game.hpp"
#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/theme.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {
namespace {

using namespace readable_zoom;
using namespace std::chrono_literals;

constexpr double S = grid_geometry::square;
// In microseconds, the unit of the frame clock's times.
constexpr double animationUs = 200'000;  // transform animations
constexpr double fadeUs = 300'000;       // the zoom controls' opacity
constexpr int hideControlsMs = 2500;
constexpr int holdMs = 400;
constexpr auto glanceLinger = 2000ms;
constexpr double hoverWidth = 96, hoverHeight = 190;
// The wheel's zoom per notch: e^0.2, about 1.22.
constexpr double wheelZoom = 0.2;

// Fast at first and slow at the end: halfway through the time, 0.5 gives 1 - 0.125 = 0.875 of the
// way.
double easeOutCubic(double p) {
  const double q = 1 - p;
  return 1 - q * q * q;
}

ViewTransform lerp(const ViewTransform& a, const ViewTransform& b, double p) {
  return {a.k + (b.k - a.k) * p, {a.t.x + (b.t.x - a.t.x) * p, a.t.y + (b.t.y - a.t.y) * p}};
}

// The negated comparisons make a NaN size count as empty too.
bool empty(ViewSize v) {
  return !(v.width > 0) || !(v.height > 0);
}

const Palette& currentPalette() {
  return themeColors().dark ? Palette::dark() : Palette::light();
}

void style(Gtk::Widget& widget, const char* css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

int settingInt(const char* name, int fallback) {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return fallback;
  int value = fallback;
  g_object_get(settings, name, &value, nullptr);
  return value;
}

}  // namespace

PuzzleGridView::PuzzleGridView(Game& game, GridViewInputs inputs)
    : game_(&game), in_(std::move(inputs)) {
  set_name("puzzle-grid");
  canvas_.set_hexpand(true);
  canvas_.set_vexpand(true);
  canvas_.set_can_focus(false);
  canvas_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
                     Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::LEAVE_NOTIFY_MASK |
                     Gdk::TOUCH_MASK);
  // Connected before the default handler, as are the scroll handler and the glance button's press
  // and release handlers below.
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &PuzzleGridView::onDraw), false);
  canvas_.signal_size_allocate().connect(sigc::mem_fun(*this, &PuzzleGridView::onAllocate));
  canvas_.signal_scroll_event().connect(sigc::mem_fun(*this, &PuzzleGridView::onScroll), false);
  canvas_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &PuzzleGridView::onMotion));
  canvas_.signal_leave_notify_event().connect([this](GdkEventCrossing*) {
    if (!pointerOverPanel_ && hoveringControls_) hoverControls(false);
    return false;
  });
  add(canvas_);

  // Taps, secondary taps and long presses on squares; dragging pans; pinching zooms.
  tap_ = Gtk::GestureMultiPress::create(canvas_);
  tap_->set_button(GDK_BUTTON_PRIMARY);
  // A new press clears both marks; onTap reads them at the release to tell a tap from a long press
  // or a pan.
  tap_->signal_pressed().connect([this](int, double, double) {
    longPressed_ = false;
    pannedSincePress_ = false;
  });
  tap_->signal_released().connect(sigc::mem_fun(*this, &PuzzleGridView::onTap));
  secondaryTap_ = Gtk::GestureMultiPress::create(canvas_);
  secondaryTap_->set_button(GDK_BUTTON_SECONDARY);
  secondaryTap_->signal_released().connect(sigc::mem_fun(*this, &PuzzleGridView::onSecondaryTap));
  longPress_ = Gtk::GestureLongPress::create(canvas_);
  longPress_->signal_pressed().connect(sigc::mem_fun(*this, &PuzzleGridView::onLongPress));
  drag_ = Gtk::GestureDrag::create(canvas_);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  // A drag begins with any press, so panning_ stays false until onDragUpdate has seen enough
  // movement.
  drag_->signal_drag_begin().connect([this](double, double) { panning_ = false; });
  drag_->signal_drag_update().connect(sigc::mem_fun(*this, &PuzzleGridView::onDragUpdate));
  drag_->signal_drag_end().connect(sigc::mem_fun(*this, &PuzzleGridView::onDragEnd));
  pinch_ = Gtk::GestureZoom::create(canvas_);
  pinch_->signal_begin().connect(sigc::mem_fun(*this, &PuzzleGridView::onZoomBegin));
  pinch_->signal_scale_changed().connect(sigc::mem_fun(*this, &PuzzleGridView::onZoomScale));
  pinch_->signal_end().connect([this](GdkEventSequence*) {
    if (interacting_) endInteraction();
  });

  // The glance button in the top-right corner.
  const AppLocalizations& messages = L10n::current();
  glanceButton_.set_name("grid-glance");
  glanceButton_.set_tooltip_text(messages.solverWholePuzzle());
  glanceButton_.set_size_request(36, 36);
  glanceButton_.set_halign(Gtk::ALIGN_END);
  glanceButton_.set_valign(Gtk::ALIGN_START);
  glanceButton_.set_margin_top(8);
  glanceButton_.set_margin_end(8);
  glanceButton_.set_relief(Gtk::RELIEF_NONE);
  glanceButton_.set_focus_on_click(false);
  style(glanceButton_,
        "button { background: alpha(@quillet_card, 0.92); border-radius: 18px; padding: 0;"
        " min-width: 36px; min-height: 36px; box-shadow: 0 1px 4px alpha(black, 0.3); }");
  // Both handlers return false, so the button still does its own work and emits clicked.
  // glancePressed tells that click from one made with the keyboard by pressing_.
  glanceButton_.signal_button_press_event().connect(
      [this](GdkEventButton* e) {
        if (e->button == GDK_BUTTON_PRIMARY && e->type == GDK_BUTTON_PRESS) glanceDown();
        return false;
      },
      false);
  glanceButton_.signal_button_release_event().connect(
      [this](GdkEventButton* e) {
        if (e->button == GDK_BUTTON_PRIMARY) glanceUp();
        return false;
      },
      false);
  glanceButton_.signal_clicked().connect(sigc::mem_fun(*this, &PuzzleGridView::glancePressed));
  // A show_all on a parent must not reveal the button; updateGlanceButton decides when it is seen.
  glanceButton_.set_no_show_all(true);
  add_overlay(glanceButton_);

  // The zoom controls at the bottom right.
  auto addControl = [this](Gtk::Button& button, const char* name, Glib::ustring tooltip,
                           std::function<void()> action) {
    button.set_name(name);
    button.set_tooltip_text(tooltip);
    button.set_relief(Gtk::RELIEF_NONE);
    button.set_focus_on_click(false);
    // Using a control also restarts the countdown that hides the controls.
    button.signal_clicked().connect([this, action = std::move(action)] {
      action();
      showControls();
    });
    controls_.pack_start(button, false, false);
  };
  // The two factors are inverses, so zooming in and then out gives the same scale again unless a
  // limit was met.
  addControl(zoomIn_, "grid-zoom-in", messages.solverZoomIn(), [this] { zoom(1.35); });
  addControl(zoomOut_, "grid-zoom-out", messages.solverZoomOut(), [this] { zoom(1 / 1.35); });
  addControl(reset_, "grid-zoom-reset", messages.solverZoomReset(), [this] { resetView(); });
  style(controls_,
        "box { background: @quillet_card; border-radius: 16px; padding: 4px;"
        " box-shadow: 0 2px 6px alpha(black, 0.3); }");
  controlsArea_.set_visible_window(false);
  controlsArea_.add(controls_);
  controlsArea_.set_halign(Gtk::ALIGN_END);
  controlsArea_.set_valign(Gtk::ALIGN_END);
  controlsArea_.set_margin_end(16);
  controlsArea_.add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  controlsArea_.signal_enter_notify_event().connect([this](GdkEventCrossing*) {
    pointerOverPanel_ = true;
    if (!hoveringControls_) hoverControls(true);
    return false;
  });
  controlsArea_.signal_leave_notify_event().connect([this](GdkEventCrossing* e) {
    // The pointer went into a child window such as a button's, so it is still over the panel.
    if (e->detail == GDK_NOTIFY_INFERIOR) return false;
    pointerOverPanel_ = false;
    return false;
  });
  // The children are shown once here; from then on showing or hiding controlsArea_ is enough.
  controls_.show_all();
  controlsArea_.set_no_show_all(true);
  add_overlay(controlsArea_);

  // The ink colour is given to the images when they are made, so a theme change has to make them
  // anew.
  auto refreshIcons = [this] {
    const Gdk::RGBA ink = themeColors().ink;
    auto setIcon = [&ink](Gtk::Button& button, std::string_view icon, int size) {
      Gtk::Image* image = glyph(icon, size, ink);
      image->show();
      button.set_image(*image);
    };
    setIcon(glanceButton_, icons::gridOn, 18);
    setIcon(zoomIn_, icons::add, 20);
    setIcon(zoomOut_, icons::remove, 20);
    setIcon(reset_, icons::centerFocus, 20);
  };
  refreshIcons();
  themeChanged_ = signal_theme_changed().connect([this, refreshIcons] {
    refreshIcons();
    rebuildPainter();
  });

  // The view is not mapped yet, so this takes effect at once, without a fade, and hides the
  // controls.
  setControlsOpacity(0);
  listen(game);
  rebuildPainter();
  controlsArea_.set_margin_bottom(static_cast<int>(std::lround(in_.keyboardInset)) + 16);
  readablePx_ = readableSquarePx(in_.squareSize, platformTextScale());
  canvas_.show();
}

// These callbacks refer to the view, so they are cut off before its members go.
PuzzleGridView::~PuzzleGridView() {
  gameChanged_.disconnect();
  themeChanged_.disconnect();
  hideTimer_.disconnect();
  lingerTimer_.disconnect();
  holdTimer_.disconnect();
  glanceCheck_.disconnect();
}

void PuzzleGridView::configure(Game& game, GridViewInputs inputs) {
  // The comparisons must come before in_ and game_ are replaced. A new game or square size gives
  // up the user's own zoom; other inputs leave the view's scale alone.
  const bool newGame = &game != game_;
  const bool squareChanged = inputs.squareSize != in_.squareSize;
  const bool insetGrew = inputs.keyboardInset > in_.keyboardInset;
  in_ = std::move(inputs);
  if (newGame) {
    game_ = &game;
    listen(game);
  }
  rebuildPainter();
  controlsArea_.set_margin_bottom(static_cast<int>(std::lround(in_.keyboardInset)) + 16);
  if (newGame || squareChanged) {
    userZoomed_ = false;
    readablePx_ = readableSquarePx(in_.squareSize, platformTextScale());
    afterFrame([this] { resetView(); });
  }
  // Queued after the reset above, so that when both are due the cursor is brought into sight in
  // the new view.
  if (insetGrew) afterFrame([this] { reveal(); });
}

// ---- Painting.

void PuzzleGridView::rebuildPainter() {
  const Palette& palette = currentPalette();
  auto next = std::make_unique<GridPainter>(*game_, in_.playerColor, in_.otherWords,
                                            in_.otherCursors, palette);
  auto edges = std::make_unique<EdgeLabels>(*game_, palette, in_.playerColor);
  // Only other players' words and cursors may differ: the squares whose looks changed are
  // repainted, with the texts already laid out.
  const bool sameScene =
      painter_ && &painter_->game() == game_ && &painter_->palette() == &palette &&
      painter_->playerColor() == in_.playerColor && !edges->needsRepaint(*edges_);
  // The painter is asked here because the scene may be the same while other players' words or
  // cursors differ. With neither changed, the present painter and its texts stay.
  if (sameScene && !next->needsRepaint(*painter_)) return;
  // The texts have to be taken over before the next line destroys the old painter.
  if (painter_) next->keepTextsOf(*painter_);
  painter_ = std::move(next);
  // edges_ is left as it is here, since needsRepaint has just found its labels up to date; look_
  // is still the old look, which repaintChanges needs for its comparison.
  if (sameScene) {
    repaintChanges();
    return;
  }
  edges_ = std::move(edges);
  look_ = painter_->look();
  canvas_.queue_draw();
}

bool PuzzleGridView::onDraw(const Cairo::RefPtr<Cairo::Context>& context) {
  cairo_t* cr = context->cobj();
  cairo_save(cr);
  // The shift comes before the scale, so it is in widget pixels: a scene point p lands at p * k +
  // t. cellAt, queueCell and zoomAbout rely on the same formula.
  cairo_translate(cr, current_.t.x, current_.t.y);
  cairo_scale(cr, current_.k, current_.k);
  // Edge labels take a band along the top and left, so the squares start one band further in.
  // cellRect and cellAt allow for the same band and must change along with this.
  if (game_->puz().lines()) {
    edges_->paint(cr);
    cairo_translate(cr, grid_geometry::edgeBand, grid_geometry::edgeBand);
  }
  painter_->paint(cr);
  cairo_restore(cr);
  return false;
}

void PuzzleGridView::repaintChanges() {
  GridLook now = painter_->look();
  // A different number of squares cannot be compared one by one, and word breaks and highlighted
  // edges are not tied to a single square, so these cases redraw the whole canvas.
  const bool whole = now.cells.size() != look_.cells.size() || now.wordBreaks != look_.wordBreaks ||
                     now.highlightedRow != look_.highlightedRow ||
                     now.highlightedColumn != look_.highlightedColumn;
  if (whole) {
    canvas_.queue_draw();
  } else {
    const std::vector<int> changed = GridPainter::changedCells(look_, now);
    // Beyond 64 squares one full redraw replaces the many small areas.
    if (changed.size() > 64) {
      canvas_.queue_draw();
    } else {
      for (int cell : changed) queueCell(cell);
    }
  }
  look_ = std::move(now);
}

void PuzzleGridView::queueCell(int cell) {
  // The square and what its painting reaches beyond its sides (outlines, bars).
  const SceneRect r = cellRect(cell);
  // The reach is 3 scene units, scaled, plus one pixel: at scale 2 it is 7 pixels. Rounding
  // outwards below keeps partly covered pixels inside the area.
  const double k = current_.k, reach = 3 * k + 1;
  const double left = std::floor(r.left * k + current_.t.x - reach);
  const double top = std::floor(r.top * k + current_.t.y - reach);
  const double right = std::ceil(r.right * k + current_.t.x + reach);
  const double bottom = std::ceil(r.bottom * k + current_.t.y + reach);
  canvas_.queue_draw_area(static_cast<int>(left), static_cast<int>(top),
                          static_cast<int>(right - left), static_cast<int>(bottom - top));
}

// ---- Layout and transforms.

ViewSize PuzzleGridView::scene() const {
  return gridSceneSize(*game_);
}

double PuzzleGridView::fitScaleNow() const {
  return fitScale(viewport_, scene());
}

void PuzzleGridView::onAllocate(Gtk::Allocation& allocation) {
  const ViewSize size{double(allocation.get_width()), double(allocation.get_height())};
  const double readable = readableSquarePx(in_.squareSize, platformTextScale());
  const bool readableChanged = readable != readablePx_;
  readablePx_ = readable;
  if (size == viewport_ && !readableChanged) return;
  // Both questions concern the old viewport, so they are answered before viewport_ is replaced.
  // The answers are captured by value, because settle may run later.
  const bool wasEmpty = empty(viewport_);
  const bool wasFitted = wasEmpty || isFitScale(viewport_, scene(), target().k);
  viewport_ = size;
  auto settle = [this, wasEmpty, wasFitted] {
    // Without a zoom of the user's own, the default view is worked out anew. A zoom that showed
    // the whole grid goes on showing it, and another zoom keeps its scale and at most shifts
    // towards the cursor.
    if (!userZoomed_) {
      applyDefault(!wasEmpty);
    } else if (wasFitted) {
      fit(!wasEmpty);
    } else {
      follow();
    }
  };
  // The first layout shows the default view at once, so that no frame shows the grid
  // untransformed; later ones settle after the frame.
  if (wasEmpty) {
    settle();
  } else {
    afterFrame(settle);
  }
}

void PuzzleGridView::afterFrame(std::function<void()> work) {
  // Default idle priority comes after GTK's resizing and redrawing. track_obj drops the callback
  // if the view is destroyed first, and returning false makes it run once.
  Glib::signal_idle().connect(sigc::track_obj(
                                  [work = std::move(work)] {
                                    work();
                                    return false;
                                  },
                                  *this),
                              Glib::PRIORITY_DEFAULT_IDLE);
}

bool PuzzleGridView::reducedMotion() const {
  return !animationsOn();
}

void PuzzleGridView::applyTransform(const ViewTransform& m) {
  if (m == current_) return;
  current_ = m;
  canvas_.queue_draw();
  // The button's visibility changes outside layout: this may run while the view is
  // being allocated.
  if (!glanceCheckPending_) {
    glanceCheckPending_ = true;
    glanceCheck_ = Glib::signal_idle().connect(sigc::track_obj(
        [this] {
          glanceCheckPending_ = false;
          updateGlanceButton();
          return false;
        },
        *this));
  }
}

void PuzzleGridView::setTransform(const ViewTransform& m, bool animate) {
  if (animate) {
    animateTo(m);
  } else {
    stopAnimation();
    applyTransform(m);
  }
}

void PuzzleGridView::animateTo(const ViewTransform& m) {
  // An unmapped canvas gets no ticks, so an animation would not move; the view jumps to its goal
  // instead.
  if (reducedMotion() || !canvas_.get_mapped()) {
    stopAnimation();
    applyTransform(m);
    return;
  }
  // Starting from current_ lets a new goal take over in the middle of an animation without a jump.
  // The -1 means not started: the first tick sets the time, so a late first frame skips nothing.
  anim_ = Animation{current_, m, -1};
  if (!tickId_) tickId_ = canvas_.add_tick_callback(sigc::mem_fun(*this, &PuzzleGridView::onTick));
}

void PuzzleGridView::stopAnimation() {
  anim_.reset();
  if (tickId_) {
    canvas_.remove_tick_callback(tickId_);
    tickId_ = 0;
  }
}

bool PuzzleGridView::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  if (!anim_) {
    // Returning false removes the tick callback, so the id must be cleared with it; otherwise
    // animateTo would take the callback for running and add none.
    tickId_ = 0;
    return false;
  }
  const gint64 now = clock->get_frame_time();
  if (anim_->start < 0) anim_->start = now;
  // After 50 ms of the 200 p is 0.25, which the easing turns into about 0.58 of the way.
  const double p = std::min(1.0, double(now - anim_->start) / animationUs);
  applyTransform(lerp(anim_->from, anim_->to, easeOutCubic(p)));
  if (p >= 1) {
    anim_.reset();
    tickId_ = 0;
    return false;
  }
  return true;
}

SceneRect PuzzleGridView::cellRect(int cell) const {
  // At least 1, as the width is a divisor. With 15 columns, cell 17 lies in column 2 of row 1.
  const int w = std::max(1, game_->width());
  const double band = game_->puz().lines() ? grid_geometry::edgeBand : 0;
  const double left = (cell % w) * S + band, top = (cell / w) * S + band;
  return {left, top, left + S, top + S};
}

// The box around the current word, grown square by square, or the cursor's square when there is no
// word.
SceneRect PuzzleGridView::focusRect() const {
  const Word* word = game_->currentWord();
  if (!word || word->cells.empty()) return cellRect(game_->cursor());
  SceneRect box = cellRect(word->cells.front());
  for (int cell : word->cells) {
    const SceneRect r = cellRect(cell);
    box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
           std::max(box.bottom, r.bottom)};
  }
  return box;
}

std::optional<ViewTransform> PuzzleGridView::followed(const ViewTransform& m) const {
  // S * m.k is a square's side on screen, and half of it is passed as the last argument. An empty
  // result leaves the choice to the caller: follow() stays put, while applyDefault() and
  // endGlance() keep their own transform.
  const auto t = followTranslation(viewport_, scene(), m.t, focusRect(), cellRect(game_->cursor()),
                                   m.k, in_.keyboardInset, S * m.k * 0.5);
  if (!t) return std::nullopt;
  return ViewTransform{m.k, *t};
}

void PuzzleGridView::fit(bool animate) {
  if (empty(viewport_)) return;
  const ViewSize s = scene();
  const double k = fitScaleNow();
  const double left = (viewport_.width - s.width * k) / 2;
  double top = (viewport_.height - s.height * k) / 2;
  // Where the top may not exceed 8, a grid that centring would put 100 pixels down moves up to 8,
  // while a top of 5 stays.
  if (in_.tucksOnMove) top = std::min(top, 8.0);
  setTransform({k, {left, top}}, animate);
}

void PuzzleGridView::zoom(double factor) {
  userZoomed_ = true;
  cancelGlance();
  const ViewTransform from = target();
  const double least = fitScaleNow();
  const double n = std::clamp(factor * from.k, least, maxScale(viewport_, scene()));
  // Within a thousandth of the smallest scale the view counts as fitted, so it is centred as a
  // whole instead of keeping its middle point.
  if (n <= 1.001 * least) {
    fit(true);
    return;
  }
  // About the viewport's centre: the point in the middle stays put.
  const double cx = viewport_.width / 2, cy = viewport_.height / 2, r = n / from.k;
  // With a middle of 400, a shift of 100 and a ratio of 1.35, the new shift is 400 - 300 * 1.35 =
  // -5.
  animateTo({n, {cx - (cx - from.t.x) * r, cy - (cy - from.t.y) * r}});
}

void PuzzleGridView::resetView() {
  // With this cleared, later size changes return to the default view as well.
  userZoomed_ = false;
  cancelGlance();
  applyDefault(true);
}

void PuzzleGridView::applyDefault(bool animate) {
  if (empty(viewport_)) return;
  const ViewSize s = scene();
  const double k = defaultScale(s, viewport_, readablePx_);
  // When the readable scale is hardly larger than the fitted one, there is nothing to gain from
  // cropping, and the whole grid is shown.
  if (k <= 1.001 * fitScaleNow()) {
    fit(animate);
    return;
  }
  Translation t = centeredOn(viewport_, s, focusRect(), k);
  if (in_.tucksOnMove && t.y > 8) t.y = 8;
  const ViewTransform m{k, t};
  // Centring on the word takes no account of the keyboard inset, so followed() gets the last word
  // on the shift.
  setTransform(followed(m).value_or(m), animate);
}

void PuzzleGridView::follow() {
  // A gesture or a glance has charge of the view for now, and moving it here would pull it away
  // from the user.
  if (empty(viewport_) || interacting_ || glancing()) return;
  const ViewTransform m = target();
  // At the fitted scale the grid is in view as a whole, so a shift is considered there only when
  // the keyboard takes up part of the height.
  if (isFitScale(viewport_, scene(), m.k) && !(in_.keyboardInset > 0)) return;
  if (auto next = followed(m)) animateTo(*next);
}

void PuzzleGridView::reveal() {
  if (empty(viewport_) || interacting_ || glancing()) return;
  const ViewTransform m = target();
  const SceneRect cursor = cellRect(game_->cursor());
  // The cursor's square stands in for the word here, and the fitted scale is no reason to stop,
  // since the keyboard may cover the cursor in that view too.
  if (auto t = followTranslation(viewport_, scene(), m.t, cursor, cursor, m.k, in_.keyboardInset,
                                 S * m.k * 0.25)) {
    animateTo({m.k, *t});
  }
}

ViewTransform PuzzleGridView::panClamped(ViewTransform m) const {
  // The grid may be dragged beyond the viewport by a margin on every side.
  double margin = 0.6 * std::max(viewport_.width, viewport_.height);
  if (in_.keyboardInset > 0) margin = std::max(margin, in_.keyboardInset + S);
  const ViewSize s = scene();
  auto axis = [margin](double view, double extent, double t) {
    const double low = view - extent - margin, high = margin;
    // std::clamp requires low not to exceed high, so the reversed case is answered by centring.
    return low > high ? (view - extent) / 2 : std::clamp(t, low, high);
  };
  m.t = {axis(viewport_.width, s.width * m.k, m.t.x),
         axis(viewport_.height, s.height * m.k, m.t.y)};
  return m;
}

// ---- The game.

void PuzzleGridView::listen(Game& game) {
  // The former game's signal must be let go first, or its changes would go on reaching onGame.
  gameChanged_.disconnect();
  gameChanged_ = game.signal_changed().connect(sigc::mem_fun(*this, &PuzzleGridView::onGame));
  // These are the starting point for onGame, which moves the view when either of them differs.
  lastCursor_ = game.cursor();
  lastWord_ = game.currentWord();
}

void PuzzleGridView::onGame() {
  repaintChanges();
  const Word* word = game_->currentWord();
  // The repaint above happens on every change, but one that leaves cursor and word alone, such as
  // a mark on the current square, does not move the view.
  if (game_->cursor() == lastCursor_ && word == lastWord_) return;
  lastCursor_ = game_->cursor();
  lastWord_ = word;
  afterFrame([this] { follow(); });
}

// ---- Taps.

int PuzzleGridView::cellAt(double x, double y) const {
  const double band = game_->puz().lines() ? grid_geometry::edgeBand : 0;
  const double px = (x - current_.t.x) / current_.k - band;
  const double py = (y - current_.t.y) / current_.k - band;
  // floor and not a plain cast: -0.5 must become -1 and fall outside, where a cast would make it
  // column 0.
  const double column = std::floor(px / S), row = std::floor(py / S);
  // The negated tests turn away NaN as well, before the casts below. Black squares give -1 like
  // points outside, so callers need a single check.
  if (!(column >= 0) || !(row >= 0) || column >= game_->width() || row >= game_->height()) {
    return -1;
  }
  const int cell = static_cast<int>(row) * game_->width() + static_cast<int>(column);
  return game_->isBlack(cell) ? -1 : cell;
}

void PuzzleGridView::onTap(int, double x, double y) {
  // A press that became a pan or a long press is no tap.
  if (longPressed_ || pannedSincePress_) return;
  const int cell = cellAt(x, y);
  // While the keyboard is tucked, a tap on the cursor's own square leaves the selection alone and
  // goes straight to onRefocus, which also runs for taps outside the grid.
  if (cell >= 0 && !(in_.keyboardTucked && cell == game_->cursor())) game_->selectCell(cell);
  if (in_.onRefocus) in_.onRefocus();
}

void PuzzleGridView::onSecondaryTap(int, double x, double y) {
  toggleUnsureAt(x, y);
}

void PuzzleGridView::onLongPress(double x, double y) {
  // Marks the press as used, so that its release is not taken for a tap by onTap.
  longPressed_ = true;
  toggleUnsureAt(x, y);
}

void PuzzleGridView::toggleUnsureAt(double x, double y) {
  const int cell = cellAt(x, y);
  if (cell >= 0) {
    if (cell != game_->cursor()) game_->selectCell(cell);
    game_->toggleUnsure(cell);
  }
  if (in_.onRefocus) in_.onRefocus();
}

// ---- Pan and zoom gestures.

void PuzzleGridView::startInteraction() {
  // The animation has to stop first, or its next tick would overwrite what the gesture sets.
  // startScale_ lets endInteraction see whether the scale has changed.
  stopAnimation();
  interacting_ = true;
  startScale_ = current_.k;
  moved_ = false;
  cancelGlance();
  showControls();
}

void PuzzleGridView::updateInteraction(bool withPointer, bool movedOrScaled) {
  showControls();
  // onMoved is called at most once in an interaction, at the first real movement made with a
  // pointer.
  if (!moved_ && withPointer && movedOrScaled) {
    moved_ = true;
    if (in_.onMoved) in_.onMoved();
  }
}

void PuzzleGridView::endInteraction() {
  interacting_ = false;
  showControls();
  // A pan alone leaves userZoomed_ as it was; a scale change of more than 0.001 makes the zoom the
  // user's own.
  if (std::abs(current_.k - startScale_) > 0.001) userZoomed_ = true;
  const ViewSize s = scene();
  if (!isFitScale(viewport_, s, current_.k)) return;
  // A fitted grid does not stay where it was dragged: it glides back to the centre or, above an
  // open keyboard, just to within the permitted shifts.
  if (!(in_.keyboardInset > 0)) {
    fit(true);
  } else {
    const double f = fitScaleNow();
    animateTo({f, clampTranslation(viewport_, s, current_.t, f, in_.keyboardInset)});
  }
}

void PuzzleGridView::onDragUpdate(double dx, double dy) {
  if (!panning_) {
    // A press that moves less than a double click may is still a tap. Once panning, the
    // point that was pressed follows the pointer (motions may arrive merged, so the
    // distance covered before this update counts too).
    const int threshold = settingInt("gtk-double-click-distance", 5);
    // With a distance of 5, moving by (3, 3) is about 4.2 and still a tap, while (3, 4) is exactly
    // 5 and starts the pan.
    if (std::hypot(dx, dy) < threshold) return;
    panning_ = true;
    pannedSincePress_ = true;
    if (!interacting_) startInteraction();
    gestureStart_ = current_;
  }
  // dx and dy count from the press, so they are added to the view at the start of the pan; adding
  // them to current_ would count earlier movement again.
  applyTransform(panClamped({gestureStart_.k, {gestureStart_.t.x + dx, gestureStart_.t.y + dy}}));
  updateInteraction(true, true);
}

void PuzzleGridView::onDragEnd(double, double) {
  if (!panning_) return;
  panning_ = false;
  if (interacting_) endInteraction();
}

void PuzzleGridView::onZoomBegin(GdkEventSequence*) {
  // A pan under way turns into the pinch: with panning_ cleared, onDragEnd does not end the
  // interaction that the pinch continues.
  panning_ = false;
  if (!interacting_) startInteraction();
  gestureStart_ = current_;
  // Without a centre for the touches, the zoom is about the middle of the viewport.
  if (!pinch_->get_bounding_box_center(pinchX_, pinchY_)) {
    pinchX_ = viewport_.width / 2;
    pinchY_ = viewport_.height / 2;
  }
}

void PuzzleGridView::onZoomScale(double scale) {
  if (!interacting_) return;
  // `scale` is relative to the start of the pinch, so it multiplies the scale saved then and not
  // the current one.
  const double k = std::clamp(gestureStart_.k * scale, fitScaleNow(), maxScale(viewport_, scene()));
  zoomAbout(pinchX_, pinchY_, k);
  updateInteraction(true, scale != 1);
}

void PuzzleGridView::zoomAbout(double x, double y, double k) {
  // The scene point under (x, y) at the gesture's start stays under it.
  const double px = (x - gestureStart_.t.x) / gestureStart_.k;
  const double py = (y - gestureStart_.t.y) / gestureStart_.k;
  applyTransform(panClamped({k, {x - k * px, y - k * py}}));
}

bool PuzzleGridView::onScroll(GdkEventScroll* event) {
  double dy = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      dy = -1;
      break;
    case GDK_SCROLL_DOWN:
      dy = 1;
      break;
    case GDK_SCROLL_SMOOTH:
      dy = event->delta_y;
      break;
    default:
      // Sideways scrolling is left for other handlers.
      return false;
  }
  if (dy == 0 || empty(viewport_)) return true;
  // One scroll event is a whole interaction, from start to end, so the snap back to a fitted grid
  // applies to it too.
  startInteraction();
  gestureStart_ = current_;
  // The exponential makes opposite notches cancel out: one up multiplies by about 1.22 and one
  // down by about 0.82. Smooth scrolling passes fractions of a notch.
  const double k = std::clamp(current_.k * std::exp(-wheelZoom * dy), fitScaleNow(),
                              maxScale(viewport_, scene()));
  zoomAbout(event->x, event->y, k);
  // A wheel has no pointer down: it never counts as a move of the grid.
  updateInteraction(false, true);
  endInteraction();
  return true;
}

// ---- The glance.

void PuzzleGridView::glance(std::optional<std::chrono::milliseconds> linger) {
  if (empty(viewport_)) return;
  // A second call during a glance keeps the saved view and just replaces the time limit. Without
  // `linger` the glance lasts until something ends it.
  lingerTimer_.disconnect();
  if (!glancing()) {
    // With the whole grid already in view there is nothing to glance at.
    if (isFitScale(viewport_, scene(), target().k)) return;
    // The view to return to has to be saved before fit() moves away from it.
    glanceFrom_ = target();
    updateGlanceButton();
    fit(true);
  }
  if (linger) {
    lingerTimer_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                      [this] {
                                                        endGlance();
                                                        return false;
                                                      },
                                                      *this),
                                                  static_cast<unsigned>(linger->count()));
  }
}

void PuzzleGridView::endGlance() {
  lingerTimer_.disconnect();
  if (!glancing()) return;
  const ViewTransform from = *glanceFrom_;
  glanceFrom_.reset();
  updateGlanceButton();
  // follow() does nothing during a glance, so the saved view is corrected here in case the cursor
  // has moved meanwhile.
  animateTo(followed(from).value_or(from));
}

// Unlike endGlance, this forgets the saved view and leaves the grid where it is, for callers that
// are about to move it themselves.
void PuzzleGridView::cancelGlance() {
  lingerTimer_.disconnect();
  if (!glancing()) return;
  glanceFrom_.reset();
  updateGlanceButton();
}

void PuzzleGridView::updateGlanceButton() {
  const bool shown =
      glancing() || (!empty(viewport_) && !isFitScale(viewport_, scene(), current_.k));
  if (shown != glanceButton_.get_visible()) glanceButton_.set_visible(shown);
}

void PuzzleGridView::glanceDown() {
  pressing_ = true;
  holdTimer_.disconnect();
  heldLong_ = false;
  // Remembers whether this press began the glance. If it ended one instead, the release must not
  // start or prolong anything.
  glanceStartedHere_ = !glancing();
  if (glanceStartedHere_) {
    holdTimer_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                    [this] {
                                                      heldLong_ = true;
                                                      return false;
                                                    },
                                                    *this),
                                                holdMs);
    glance();
  } else {
    endGlance();
  }
}

void PuzzleGridView::glanceUp() {
  // The click that follows this release must still see the button pressed.
  afterFrame([this] { pressing_ = false; });
  holdTimer_.disconnect();
  if (!glancing() || !glanceStartedHere_) return;
  // A hold of 400 ms or more ends with the release; a shorter press leaves the whole grid up for
  // two more seconds.
  if (heldLong_) {
    endGlance();
  } else {
    glance(glanceLinger);
  }
}

void PuzzleGridView::glancePressed() {
  // A pointer click was already handled by glanceDown and glanceUp. Activation from the keyboard
  // comes without a press, so it toggles the glance here.
  if (pressing_) return;
  if (!glancing()) {
    glance(glanceLinger);
  } else {
    endGlance();
  }
}

// ---- The zoom controls.

void PuzzleGridView::showControls() {
  if (!controlsShown_) {
    controlsShown_ = true;
    setControlsOpacity(1);
  }
  // Each call starts the 2.5 seconds afresh, so the controls stay while they are in use and fade
  // after the last call.
  hideTimer_.disconnect();
  hideTimer_ = Glib::signal_timeout().connect(sigc::track_obj(
                                                  [this] {
                                                    if (!hoveringControls_ && controlsShown_) {
                                                      controlsShown_ = false;
                                                      setControlsOpacity(0);
                                                    }
                                                    return false;
                                                  },
                                                  *this),
                                              hideControlsMs);
}

void PuzzleGridView::hoverControls(bool hovering) {
  hoveringControls_ = hovering;
  if (hovering) {
    // No countdown runs while the pointer hovers; the end of the hover starts one through
    // showControls.
    hideTimer_.disconnect();
    if (!controlsShown_) {
      controlsShown_ = true;
      setControlsOpacity(1);
    }
  } else {
    showControls();
  }
}

bool PuzzleGridView::onMotion(GdkEventMotion* event) {
  const double w = canvas_.get_allocated_width(), h = canvas_.get_allocated_height();
  const double bottom = h - in_.keyboardInset;
  // The zone is the bottom right corner above the keyboard: on a canvas of 800 by 600 without an
  // inset, x from 704 and y from 410.
  const bool inside = event->x >= w - hoverWidth && event->x <= w && event->y <= bottom &&
                      event->y >= bottom - hoverHeight;
  if (inside != hoveringControls_) hoverControls(inside || pointerOverPanel_);
  return false;
}

void PuzzleGridView::setControlsOpacity(double opacity) {
  // Two fades at once would both set the opacity, so the running one is removed first.
  if (fadeId_) {
    controlsArea_.remove_tick_callback(fadeId_);
    fadeId_ = 0;
  }
  const double from = controlsOpacity_;
  controlsOpacity_ = opacity;
  // The area must be visible before a fade in can be seen. After a fade out it is hidden for good
  // measure below, since a fully transparent widget would still take the pointer's events.
  if (opacity > 0) controlsArea_.show();
  if (reducedMotion() || !get_mapped()) {
    controlsArea_.set_opacity(opacity);
    if (opacity == 0) controlsArea_.hide();
    return;
  }
  // Set by the first tick, as in onTick; the shared pointer lets the callback change it although a
  // lambda's own copies are const.
  auto start = std::make_shared<gint64>(-1);
  fadeId_ = controlsArea_.add_tick_callback(
      [this, from, opacity, start](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        if (*start < 0) *start = now;
        const double p = std::min(1.0, double(now - *start) / fadeUs);
        controlsArea_.set_opacity(from + (opacity - from) * p);
        if (p < 1) return true;
        // The callback removes itself by returning false, so the id is cleared to keep the next
        // fade from removing it again.
        fadeId_ = 0;
        if (opacity == 0) controlsArea_.hide();
        return false;
      });
}

}  // namespace quillet
