#include "game/solver/solver_motion.hpp"

#include <glibmm/main.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>

#include "game/solver/animation.hpp"
#include "kit/ui_kit.hpp"

namespace quillet {

// ---- Tween.

Tween::Tween(Gtk::Widget& owner, std::chrono::milliseconds duration, Ease ease,
             std::function<void(double)> apply, double value)
    : owner_(owner),
      duration_(duration),
      ease_(ease),
      apply_(std::move(apply)),
      value_(value),
      from_(value),
      to_(value) {}

Tween::~Tween() {
  stop();
}

void Tween::stop() {
  // A widget on its way out has dropped its tick callbacks already.
  if (tick_ && owner_.gobj()) owner_.remove_tick_callback(tick_);
  tick_ = 0;
}

void Tween::jump(double value) {
  stop();
  from_ = to_ = value_ = value;
  apply_(value);
}

void Tween::to(double target) {
  if (target == to_ && (running() || value_ == target)) return;
  if (!animationsOn() || !owner_.get_mapped() || duration_.count() <= 0) {
    jump(target);
    return;
  }
  from_ = value_;
  to_ = target;
  start_ = -1;
  if (!tick_) tick_ = owner_.add_tick_callback(sigc::mem_fun(*this, &Tween::onTick));
}

bool Tween::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  if (start_ < 0) start_ = now;
  const double t =
      static_cast<double>(now - start_) / 1000.0 / static_cast<double>(duration_.count());
  double e = std::min(t, 1.0);
  if (ease_ == Ease::outCubic) e = easeOutCubic(e);
  if (ease_ == Ease::inCubic) e = easeInCubic(e);
  value_ = t >= 1 ? to_ : from_ + (to_ - from_) * e;
  const bool done = t >= 1;
  if (done) tick_ = 0;
  apply_(value_);
  return !done;
}

// ---- SizeReporter.

SizeReporter::SizeReporter(Gtk::Widget& child, std::function<void(int, int)> onSize)
    : onSize_(std::move(onSize)) {
  set_visible_window(false);
  add(child);
}

void SizeReporter::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  const int w = allocation.get_width(), h = allocation.get_height();
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  // After the frame: the report may lay the screen out again.
  pending_.disconnect();
  pending_ = Glib::signal_idle().connect(sigc::track_obj(
      [this] {
        if (onSize_) onSize_(width_, height_);
        return false;
      },
      *this));
}

// ---- WidthSlide.

WidthSlide::WidthSlide(Gtk::Widget& child, int fullWidth, double shown)
    : child_(child),
      full_(fullWidth),
      shown_(shown),
      tween_(
          *this, std::chrono::milliseconds(220), Tween::Ease::outCubic,
          [this](double v) { apply(v); }, shown) {
  // A window of its own cuts the child at the box's edge.
  set_visible_window(true);
  add(child);
  child_.set_child_visible(shown_ > 0);
}

void WidthSlide::apply(double shown) {
  shown_ = std::clamp(shown, 0.0, 1.0);
  child_.set_child_visible(shown_ > 0);
  queue_resize();
}

void WidthSlide::setFullWidth(int fullWidth) {
  if (fullWidth == full_) return;
  full_ = fullWidth;
  queue_resize();
}

Gtk::SizeRequestMode WidthSlide::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void WidthSlide::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = static_cast<int>(std::lround(full_ * shown_));
}

void WidthSlide::get_preferred_width_for_height_vfunc(int, int& minimum, int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void WidthSlide::get_preferred_height_vfunc(int& minimum, int& natural) const {
  child_.get_preferred_height_for_width(full_, minimum, natural);
}

void WidthSlide::get_preferred_height_for_width_vfunc(int, int& minimum, int& natural) const {
  get_preferred_height_vfunc(minimum, natural);
}

void WidthSlide::on_size_allocate(Gtk::Allocation& allocation) {
  // Not the event box's own allocation, which would squeeze the child first. The window is
  // moved only when its place or size changed: a window moved, even to where it is, is
  // painted again whole, and a clue tile laid out again passes through here.
  const Gtk::Allocation before = get_allocation();
  set_allocation(allocation);
  if (get_realized() &&
      (before.get_x() != allocation.get_x() || before.get_y() != allocation.get_y() ||
       before.get_width() != allocation.get_width() ||
       before.get_height() != allocation.get_height())) {
    get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                              allocation.get_height());
  }
  if (!child_.get_visible()) return;
  // The box has its own window: the child sits at the window's origin, at full width.
  Gtk::Allocation whole(0, 0, full_, allocation.get_height());
  child_.size_allocate(whole);
}

// ---- BottomDock.

BottomDock::BottomDock(Gtk::Widget& main, Gtk::Widget& bottom, std::function<bool(int, int)> column)
    : main_(main), bottom_(bottom), column_(std::move(column)) {
  add(main);
  bottom.set_halign(Gtk::ALIGN_FILL);
  bottom.set_valign(Gtk::ALIGN_END);
  add_overlay(bottom);
}

void BottomDock::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  if (!column_(allocation.get_width(), allocation.get_height())) return;
  const int under = bottom_.get_visible() ? bottom_.get_allocated_height() : 0;
  Gtk::Allocation above(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                        std::max(0, allocation.get_height() - under));
  main_.size_allocate(above);
}

// ---- SheetOverlay.

SheetOverlay::SheetOverlay(Gtk::Widget& base, Gtk::Widget& sheet, int sheetWidth, bool open)
    : sheet_(sheet),
      sheetWidth_(sheetWidth),
      fade_(
          *this, std::chrono::milliseconds(200), Tween::Ease::linear, [this](double) { update(); },
          open ? 1 : 0),
      slide_(
          *this, std::chrono::milliseconds(220), Tween::Ease::outCubic,
          [this](double) { update(); }, open ? 1 : 0) {
  add(base);
  // The scrim paints its style's background at the fade's strength itself: a window of
  // its own with an opacity would be drawn over the sheet.
  scrim_.set_visible_window(false);
  scrim_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->push_group();
        scrim_.get_style_context()->render_background(cr, 0, 0, scrim_.get_allocated_width(),
                                                      scrim_.get_allocated_height());
        cr->pop_group_to_source();
        cr->paint_with_alpha(fade_.value());
        return true;
      },
      false);
  add_overlay(scrim_);
  add_overlay(sheet);
  scrim_.show();
  update();
}

void SheetOverlay::setOpen(bool open) {
  fade_.to(open ? 1 : 0);
  slide_.to(open ? 1 : 0);
  update();
}

void SheetOverlay::setBottomGap(int gap) {
  if (gap == gap_) return;
  gap_ = gap;
  queue_resize();
}

void SheetOverlay::update() {
  // Closed and still, neither shows, so pointers reach the base.
  scrim_.set_visible(fade_.value() > 0 || fade_.target() > 0);
  sheet_.set_visible(slide_.value() > 0 || slide_.target() > 0);
  scrim_.queue_draw();
  queue_resize();
}

void SheetOverlay::show_all_vfunc() {
  Gtk::Overlay::show_all_vfunc();
  update();
}

bool SheetOverlay::on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) {
  if (widget != &sheet_) return Gtk::Overlay::on_get_child_position(widget, allocation);
  // Fully open at the start edge, fully closed one width and its shadow outside it.
  const double hidden = -(sheetWidth_ + 8.0);
  allocation.set_x(static_cast<int>(std::lround(hidden * (1 - slide_.value()))));
  allocation.set_y(0);
  allocation.set_width(sheetWidth_);
  allocation.set_height(std::max(0, get_allocated_height() - gap_));
  return true;
}

}  // namespace quillet
