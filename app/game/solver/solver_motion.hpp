#pragma once

// The moving and measured parts of the solving screen's layouts: a value eased over time
// on a widget's frame clock, a box that reports its child's size after layout, a box
// that shows a share of its child's width (cutting the child rather than squeezing it),
// a dock that puts a bottom child under or over a main child, and the sliding sheet of
// the compact layout with its scrim.

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <chrono>
#include <functional>

namespace quillet {

// A value moved towards a target over a fixed time on `owner`'s frame clock. Without
// animations, or while `owner` is not on screen, the value jumps to the target.
class Tween : public sigc::trackable {
 public:
  enum class Ease { linear, outCubic, inCubic };

  Tween(Gtk::Widget& owner, std::chrono::milliseconds duration, Ease ease,
        std::function<void(double)> apply, double value = 0);
  ~Tween();
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Moves from the value shown now towards `target`.
  void to(double target);
  // Shows `value` at once.
  void jump(double value);

  double value() const { return value_; }
  double target() const { return to_; }
  bool running() const { return tick_ != 0; }

 private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void stop();

  Gtk::Widget& owner_;
  std::chrono::milliseconds duration_;
  Ease ease_;
  std::function<void(double)> apply_;
  double value_, from_, to_;
  gint64 start_ = -1;
  guint tick_ = 0;
};

// Holds one child and, after each layout in which the child's allocated size changed,
// calls `onSize(width, height)` once the frame is done. An unchanged size reports
// nothing, so a report that leads to a new layout of the same size ends there.
class SizeReporter : public Gtk::EventBox {
 public:
  SizeReporter(Gtk::Widget& child, std::function<void(int, int)> onSize);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::function<void(int, int)> onSize_;
  int width_ = -1, height_ = -1;
  sigc::connection pending_;
};

// Shows the start-side share `shown` (0 to 1) of a child that always gets its full
// width: the child is anchored at the top-left corner and cut at the box's end edge.
// `slide` moves the share over 220 ms, ease-out cubic.
class WidthSlide : public Gtk::EventBox {
 public:
  WidthSlide(Gtk::Widget& child, int fullWidth, double shown);

  void slide(bool open) { tween_.to(open ? 1 : 0); }
  // The child's full width changes (the row it stands in was resized).
  void setFullWidth(int fullWidth);
  int fullWidth() const { return full_; }
  double shown() const { return shown_; }
  bool animating() const { return tween_.running(); }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void apply(double shown);

  Gtk::Widget& child_;
  int full_;
  double shown_;
  Tween tween_;
};

// A main child and a child pinned to the bottom edge at full width. At each layout
// `column(width, height)` decides, from the box that both share: in the column form the
// main child gets the height above the bottom child; otherwise it fills the whole box and
// the bottom child lies over its lower part.
class BottomDock : public Gtk::Overlay {
 public:
  BottomDock(Gtk::Widget& main, Gtk::Widget& bottom, std::function<bool(int, int)> column);

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Gtk::Widget& main_;
  Gtk::Widget& bottom_;
  std::function<bool(int, int)> column_;
};

// A base layer, a scrim over it and a sheet `sheetWidth` wide at the start edge. Opening
// fades the scrim in over 200 ms and slides the sheet in over 220 ms (ease-out cubic);
// closing runs both back. Closed, both are out of the way and take no pointer.
class SheetOverlay : public Gtk::Overlay {
 public:
  SheetOverlay(Gtk::Widget& base, Gtk::Widget& sheet, int sheetWidth, bool open);

  void setOpen(bool open);
  // The sheet ends this far above the bottom edge.
  void setBottomGap(int gap);
  Gtk::EventBox& scrim() { return scrim_; }
  double sheetShown() const { return slide_.value(); }
  double scrimShown() const { return fade_.value(); }
  bool animating() const { return slide_.running() || fade_.running(); }

 protected:
  bool on_get_child_position(Gtk::Widget* widget, Gdk::Rectangle& allocation) override;
  void show_all_vfunc() override;

 private:
  void update();

  Gtk::EventBox scrim_;
  Gtk::Widget& sheet_;
  int sheetWidth_;
  int gap_ = 0;
  Tween fade_, slide_;
};

}  // namespace quillet
