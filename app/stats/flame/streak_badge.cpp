/*
 * Shows a streak's flame, alone or beside its count. The flame keeps its state and height and
 * makes its painter anew for each draw, so a change of state or theme only queues a redraw. The
 * badge marks both its children as redundant for assistive technology and carries the one
 * accessible name itself.
 */
#include "stats/flame/streak_badge.hpp"

#include <atkmm/object.h>
#include <glibmm/markup.h>

#include <cmath>

#include "theme/ui_theme.hpp"

namespace quillet {

StreakFlame::StreakFlame(FlameState state, double size) : state_(state), size_(size) {
  set_size_request(static_cast<int>(std::lround(FlamePainter::widthFor(size))),
                   static_cast<int>(std::lround(size)));
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  if (auto accessible = get_accessible()) accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  // Tied to this widget, so the slot goes away with it and never runs on a destroyed flame.
  signal_theme_changed().connect(sigc::track_obj([this] { queue_draw(); }, *this));
}

void StreakFlame::setState(FlameState state) {
  if (state == state_) return;
  state_ = state;
  queue_draw();
}

FlamePainter StreakFlame::painter() const {
  // Only the ember state uses the muted colour; the painter sets its own opacities, so the alpha
  // of 1 has no effect.
  const Gdk::RGBA& muted = themeColors().onSurfaceVariant;
  return FlamePainter::forState(
      state_, FlameColor{muted.get_red(), muted.get_green(), muted.get_blue(), 1});
}

bool StreakFlame::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The unrounded width is used here, while the size request is in whole pixels: a height of 18
  // asks for 14 but draws 14.4 wide, shifted by −0.2 to stay centred.
  const double width = FlamePainter::widthFor(size_);
  // Centred in whatever room the flame is given.
  cr->translate((get_allocated_width() - width) / 2, (get_allocated_height() - size_) / 2);
  painter().paint(cr->cobj(), width, size_);
  return true;
}

StreakBadge::StreakBadge(const std::string& text, const std::string& label, bool atRisk,
                         double size, const std::string& styleClass)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4),
      flame_(atRisk ? FlameState::resting : FlameState::lit, size) {
  set_halign(Gtk::ALIGN_START);
  set_hexpand(false);
  // The text is escaped because it goes into markup, where a stray & or < would make the whole
  // string fail to parse.
  count_.set_markup("<span weight=\"800\">" + Glib::Markup::escape_text(text) + "</span>");
  if (!styleClass.empty()) count_.get_style_context()->add_class(styleClass);
  if (auto accessible = count_.get_accessible()) accessible->set_role(Atk::ROLE_REDUNDANT_OBJECT);
  pack_start(flame_, Gtk::PACK_SHRINK);
  pack_start(count_, Gtk::PACK_SHRINK);
  set_tooltip_text(label);
  if (auto accessible = get_accessible()) accessible->set_name(label);
  show_all_children();
}

}  // namespace quillet
