/*
 * Draws a pill with a heart that widens to show its label when the pointer enters or on a first
 * tap, and runs its action on a tap while open. Growing, beating and shining are each a start time
 * and a length, and one tick callback redraws while at least one of them runs. The requested width
 * is computed from the clock, so layout follows the growth. A timer that lives while the button is
 * mapped starts the shine, and the end of the shine starts a beat.
 */
#include "about/support_button.hpp"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>

#include <algorithm>
#include <cmath>

#include "kit/ui_kit.hpp"
#include "l10n/l10n.hpp"
#include "theme/text_scaling.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Closed, the pill is 26 + 2 * 15 = 56 pixels both ways, so a circle; the requested height is 62
// with the shadow's room.
constexpr int padding = 15;
constexpr int heart = 26;
constexpr int gap = 10;
constexpr int shadow = 6;  // room below the pill for its shadow
constexpr auto growTime = std::chrono::milliseconds(260);
constexpr auto beatTime = std::chrono::milliseconds(700);
constexpr auto shineTime = std::chrono::milliseconds(1100);

double easeOutCubic(double t) {
  return 1 - std::pow(1 - t, 3);
}
double easeInOut(double t) {
  return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
}

// Two half circles; cairo adds the straight edges between them. The width must be at least the
// height, or the ends overlap.
void pill(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h) {
  const double r = h / 2;
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, M_PI / 2);
  cr->arc(x + r, y + r, r, M_PI / 2, 3 * M_PI / 2);
  cr->close_path();
}

}  // namespace

// Progress from 0 to 1: 130 ms into growTime gives 0.5. An animation at rest counts as finished,
// which gives the resting button its full target width.
double SupportButton::Animation::value(Clock::time_point now) const {
  if (!running || length.count() <= 0) return 1;
  const double t = std::chrono::duration<double>(now - start) / length;
  return std::clamp(t, 0.0, 1.0);
}

SupportButton::SupportButton(std::function<void()> action) : action_(std::move(action)) {
  set_name("home-support-button");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  set_tooltip_text(L10n::current().aboutSupportSemantics());
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_END);
  label_ = create_pango_layout(L10n::current().aboutSupportButton());
  // Needs label_ to exist already, since it sets the font that openWidth measures.
  on_style_updated();
  widthFrom_ = closedWidth();
}

// The timers' callbacks hold a bare `this`, so they must not outlive the button.
SupportButton::~SupportButton() {
  periodic_.disconnect();
  closeLater_.disconnect();
}

void SupportButton::on_style_updated() {
  Gtk::DrawingArea::on_style_updated();
  Pango::FontDescription font = get_style_context()->get_font();
  font.set_weight(Pango::WEIGHT_ULTRABOLD);
  font.set_absolute_size(TextScaling::app(platformTextScale(), 15.5) * PANGO_SCALE);
  label_->set_font_description(font);
  queue_resize();
}

int SupportButton::closedWidth() const {
  return heart + 2 * padding;
}

int SupportButton::openWidth() const {
  int w = 0, h = 0;
  label_->get_pixel_size(w, h);
  return closedWidth() + gap + w;
}

// With 56 closed and 156 open, half the time gives an eased 0.875, so 56 + 100 * 0.875 = 143.5,
// rounded to 144.
void SupportButton::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const double t = easeOutCubic(grow_.value(Clock::now()));
  const double target = open_ ? openWidth() : closedWidth();
  minimum = natural = static_cast<int>(std::lround(widthFrom_ + (target - widthFrom_) * t));
}

void SupportButton::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = heart + 2 * padding + shadow;
}

void SupportButton::on_realize() {
  Gtk::DrawingArea::on_realize();
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

void SupportButton::on_map() {
  Gtk::DrawingArea::on_map();
  // Every five seconds a shine sweeps over the pill, then the heart beats.
  periodic_ = Glib::signal_timeout().connect_seconds(
      [this] {
        shine();
        return true;
      },
      5);
}

void SupportButton::on_unmap() {
  periodic_.disconnect();
  closeLater_.disconnect();
  // animate() adds no callback while tick_ is set, so without the reset nothing would move after
  // the next map.
  if (tick_) remove_tick_callback(tick_), tick_ = 0;
  grow_.running = beat_.running = shine_.running = false;
  Gtk::DrawingArea::on_unmap();
}

void SupportButton::setOpen(bool open) {
  if (open == open_) return;
  int now = 0, unused = 0;
  // Measured before open_ changes, because the width depends on it. A pill turned back halfway
  // starts from its present width instead of jumping.
  get_preferred_width_vfunc(now, unused);
  widthFrom_ = now;
  open_ = open;
  if (!animationsOn()) {
    // Start and target are now equal, so the width is right even if an earlier growth is still
    // marked as running.
    widthFrom_ = open ? openWidth() : closedWidth();
    queue_resize();
    return;
  }
  grow_ = {Clock::now(), growTime, true};
  animate();
  queue_resize();
}

void SupportButton::beat() {
  if (!animationsOn()) return;
  beat_ = {Clock::now(), beatTime, true};
  animate();
}

void SupportButton::shine() {
  if (!animationsOn() || !get_mapped()) return;
  shine_ = {Clock::now(), shineTime, true};
  animate();
}

// One callback serves all three animations; a nonzero tick_ means it is already installed.
void SupportButton::animate() {
  if (tick_) return;
  tick_ = add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) { return onTick(); });
}

bool SupportButton::onTick() {
  const auto now = Clock::now();
  if (grow_.running) {
    queue_resize();
    if (grow_.value(now) >= 1) {
      grow_.running = false;
      widthFrom_ = open_ ? openWidth() : closedWidth();
    }
  }
  if (beat_.running && beat_.value(now) >= 1) beat_.running = false;
  if (shine_.running && shine_.value(now) >= 1) {
    shine_.running = false;
    // The heart beats once the shine has passed.
    beat();
  }
  queue_draw();
  if (grow_.running || beat_.running || shine_.running) return true;
  // Returning false removes the callback; the cleared id lets animate() add a new one.
  tick_ = 0;
  return false;
}

// The easing covers both beats as a whole: at half time t is 2.5, on the second rise, and the
// scale is 1 + 0.14 * 0.5 = 1.07.
double SupportButton::heartScale(Clock::time_point now) const {
  if (!beat_.running) return 1;
  // Two beats, the second smaller and slower to fall: 1 → 1.22 → 1 → 1.14 → 1 over
  // segments of relative length 1, 1, 1, 2.
  const double t = easeInOut(beat_.value(now)) * 5;
  if (t < 1) return 1 + 0.22 * t;
  if (t < 2) return 1.22 - 0.22 * (t - 1);
  if (t < 3) return 1 + 0.14 * (t - 2);
  return 1.14 - 0.14 * (t - 3) / 2;
}

// Without a pointer to hover, the first tap shows the label for four seconds and a second one
// acts. With a mouse, entering has already opened the pill, so one click is enough.
void SupportButton::tap() {
  if (!open_) {
    setOpen(true);
    beat();
    closeLater_.disconnect();
    closeLater_ = Glib::signal_timeout().connect_seconds(
        [this] {
          setOpen(false);
          return false;
        },
        4);
    return;
  }
  closeLater_.disconnect();
  setOpen(false);
  // Runs a copy, so that the callable lasts to its end even if the action destroys this button.
  if (auto action = action_) action();
}

bool SupportButton::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  tap();
  return true;
}

bool SupportButton::on_enter_notify_event(GdkEventCrossing*) {
  if (!open_) {
    setOpen(true);
    beat();
  }
  return false;
}

bool SupportButton::on_leave_notify_event(GdkEventCrossing* event) {
  // Crossing into a child window of the pill is no leaving.
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    // Leaving closes at once, so a tap's pending close must not fire later on a newly opened pill.
    closeLater_.disconnect();
    setOpen(false);
  }
  return false;
}

bool SupportButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const auto now = Clock::now();
  const double w = get_allocated_width();
  const double h = heart + 2 * padding;
  // The pill at the right edge: it grows to the left.
  cr->save();
  pill(cr, 1, 3, w - 2, h);
  cr->set_source_rgba(0, 0, 0, 0.18);
  cr->fill();
  pill(cr, 0, 0, w, h);
  auto warm = Cairo::LinearGradient::create(0, 0, w, h);
  warm->add_color_stop_rgb(0, 0.93, 0.28, 0.55);
  warm->add_color_stop_rgb(0.55, 0.98, 0.52, 0.24);
  warm->add_color_stop_rgb(1, 0.99, 0.78, 0.24);
  cr->set_source(warm);
  // The path is kept for the clip, which holds the gloss and the shine inside the pill until the
  // restore below.
  cr->fill_preserve();
  cr->clip();
  // The gloss over the upper half.
  auto gloss = Cairo::LinearGradient::create(0, 0, 0, h / 2);
  gloss->add_color_stop_rgba(0, 1, 1, 1, 0.28);
  gloss->add_color_stop_rgba(1, 1, 1, 1, 0.04);
  cr->set_source(gloss);
  cr->rectangle(0, 0, w, h / 2);
  cr->fill();
  if (shine_.running) {
    // A band sweeping from beyond the left edge to beyond the right one.
    const double v = shine_.value(now);
    // Maps -1 to the left edge and 1 to the right. The band runs from -w to -w/2 at the start and
    // from 2w to 2.5w at the end; its clear end colours extend outwards, so painting everything
    // tints just the band.
    auto at = [w](double alignment) { return (alignment + 1) / 2 * w; };
    auto band = Cairo::LinearGradient::create(at(6 * v - 3), 0, at(6 * v - 2), h);
    band->add_color_stop_rgba(0, 1, 1, 1, 0);
    band->add_color_stop_rgba(0.5, 1, 1, 1, 0.55);
    band->add_color_stop_rgba(1, 1, 1, 1, 0);
    cr->set_source(band);
    cr->paint();
  }
  cr->restore();

  // The heart, at the pill's left end, and the label beside it while open.
  const double scale = heartScale(now);
  if (auto pixbuf = glyphPixbuf("favorite-fill", heart, Gdk::RGBA("#FFFFFF"))) {
    cr->save();
    // The origin moves to the heart's centre, so that it scales about its middle and not its
    // corner.
    cr->translate(padding + heart / 2.0, padding + heart / 2.0);
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, pixbuf, -heart / 2.0, -heart / 2.0);
    cr->paint();
    cr->restore();
  }
  // Closed, this is 56 - 56 - 10 = -10 and no label is drawn; while the pill grows, the clip
  // uncovers the text from the left.
  const double labelRoom = w - closedWidth() - gap;
  if (labelRoom > 4) {
    int lw = 0, lh = 0;
    label_->get_pixel_size(lw, lh);
    cr->save();
    cr->rectangle(padding + heart + gap, 0, labelRoom, h);
    cr->clip();
    cr->set_source_rgb(1, 1, 1);
    cr->move_to(padding + heart + gap, (h - lh) / 2);
    label_->show_in_cairo_context(cr);
    cr->restore();
  }
  return true;
}

}  // namespace quillet
