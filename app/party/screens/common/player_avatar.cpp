#include "party/screens/common/player_avatar.hpp"

#include <pangomm/layout.h>

#include <cmath>

#include "theme/player_colors.hpp"

namespace quillet {

PlayerAvatar::PlayerAvatar(std::string letter, std::int64_t color, int radius)
    : letter_(std::move(letter)), color_(color), radius_(radius) {
  set_size_request(2 * radius, 2 * radius);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_name("player-avatar");
}

bool PlayerAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Argb argb = playerColor(color_);
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  const double r = std::min({w, h, 2.0 * radius_}) / 2;
  cr->set_source_rgb(((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                     (argb & 0xFF) / 255.0);
  cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
  cr->fill();
  auto layout = create_pango_layout(letter_);
  Pango::FontDescription font = get_style_context()->get_font();
  font.set_weight(Pango::WEIGHT_BOLD);
  font.set_absolute_size(r * 0.9 * PANGO_SCALE);
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  cr->set_source_rgb(1, 1, 1);
  cr->move_to((w - tw) / 2, (h - th) / 2);
  layout->show_in_cairo_context(cr);
  return true;
}

}  // namespace quillet
