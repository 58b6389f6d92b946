#pragma once

// The flame as a widget, and the badge that puts it beside a streak's count: in the
// library's feed headers, the finish dialog and the stats page.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <string>

#include "stats/flame/streak_flame.hpp"

namespace quillet {

// A flame of `size` logical pixels high, 0.8 × size wide. Screen readers skip it.
class StreakFlame : public Gtk::DrawingArea {
 public:
  StreakFlame(FlameState state, double size);
  void setState(FlameState state);
  FlameState state() const { return state_; }
  // The painter for the current state and theme.
  FlamePainter painter() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  FlameState state_;
  double size_;
};

// A lit flame (resting while the streak is at risk), a gap of 4 pixels and the count in
// `styleClass` at weight 800; `label` is the tooltip and the one accessible name.
class StreakBadge : public Gtk::Box {
 public:
  StreakBadge(const std::string& text, const std::string& label, bool atRisk, double size,
              const std::string& styleClass = "");
  StreakFlame& flame() { return flame_; }
  Gtk::Label& count() { return count_; }

 private:
  StreakFlame flame_;
  Gtk::Label count_;
};

}  // namespace quillet
