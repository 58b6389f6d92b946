/*
 * Draws the life ring in a square widget, 24 px a side unless another size is given. Each draw
 * works out the colour anew, decides whether the palette's ring colours apply, and hands both to
 * the painter with the allocated size. A theme change queues a redraw, so the icon follows a
 * switch between light and dark.
 */
#include "game/assist/life_ring_icon.hpp"

#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

#include "game/assist/life_ring.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

namespace {

// Packs the colour as 0xAARRGGBB. Clamping to 0..1 first keeps a channel from spilling into its
// neighbour: opaque red gives 0xFFFF0000.
Argb argbOf(const Gdk::RGBA& c) {
  auto byte = [](double v) {
    return static_cast<Argb>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return byte(c.get_alpha()) << 24 | byte(c.get_red()) << 16 | byte(c.get_green()) << 8 |
         byte(c.get_blue());
}

}  // namespace

LifeRingIcon::LifeRingIcon(std::optional<int> size, std::optional<Gdk::RGBA> colour, bool colored)
    : colour_(std::move(colour)), colored_(colored) {
  const int side = size.value_or(24);
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  signal_theme_changed().connect(sigc::mem_fun(*this, &LifeRingIcon::queue_draw));
}

Gdk::RGBA LifeRingIcon::colour() const {
  if (colour_) return *colour_;
  return get_style_context()->get_color(get_state_flags());
}

bool LifeRingIcon::paintsColored() const {
  const std::optional<Argb> given =
      colour_ ? std::optional<Argb>(argbOf(*colour_)) : std::optional<Argb>(argbOf(colour()));
  return life_ring::paintsColored(colored_, given, get_opacity());
}

bool LifeRingIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Argb colour = argbOf(this->colour());
  std::optional<LifeRingColors> ring;
  if (paintsColored()) {
    const Palette& palette = themeColors().dark ? Palette::dark() : Palette::light();
    ring = life_ring::ringColors(palette.lifeRing, colour);
  }
  LifeRingPainter(colour, ring).paint(cr, get_allocated_width(), get_allocated_height());
  return true;
}

}  // namespace quillet
