/*
 * Draws a player's letter in a filled circle. The widget's on_draw centres the circle in its
 * allocated area and leaves the drawing to drawLetterCircle, which works on the context of any
 * widget and takes its text from avatarLetter.
 */
#include "party/screens/common/player_avatar.hpp"

#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

#include "theme/player_colors.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

PlayerAvatar::PlayerAvatar(std::string letter, std::int64_t color, int radius)
    : letter_(std::move(letter)), color_(color), radius_(radius) {
  set_size_request(2 * radius, 2 * radius);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  set_name("player-avatar");
}

bool PlayerAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  // The circle shrinks to fit a smaller area: a radius of 20 in an area of 30 by 50 is drawn with
  // a radius of 15.
  drawLetterCircle(*this, cr, w / 2, h / 2, std::min({w, h, 2.0 * radius_}) / 2,
                   playerColor(color_), letter_);
  return true;
}

Glib::RefPtr<Pango::Layout> avatarLetter(Gtk::Widget& widget, const std::string& letter,
                                         double radius) {
  auto layout = widget.create_pango_layout(letter);
  Pango::FontDescription font = layout->get_context()->get_font_description();
  font.set_weight(Pango::WEIGHT_BOLD);
  // An absolute size is in Pango units per pixel and ignores the screen's font resolution, so the
  // letter keeps its proportion to the circle: radius 20 gives 18 pixels.
  font.set_absolute_size(radius * 0.9 * PANGO_SCALE);
  layout->set_font_description(font);
  return layout;
}

void drawLetterCircle(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, double cx,
                      double cy, double radius, Argb color, const std::string& letter) {
  const Gdk::RGBA fill = rgba(color);
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  cr->set_source_rgba(fill.get_red(), fill.get_green(), fill.get_blue(), 1);
  cr->fill();
  auto layout = avatarLetter(widget, letter, radius);
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  cr->set_source_rgb(1, 1, 1);
  // Dividing by 2.0 keeps half pixels: a letter 11 pixels wide around 20 starts at 14.5.
  cr->move_to(cx - w / 2.0, cy - h / 2.0);
  layout->show_in_cairo_context(cr);
}

}  // namespace quillet
