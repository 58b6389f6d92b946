#pragma once

// A player's avatar on the party screens: a circle in the player's colour holding one
// white bold character, and the drawing of such a circle that the party bar's row of
// avatars shares.

#include <cairomm/context.h>
#include <gtkmm/drawingarea.h>
#include <pangomm/layout.h>

#include <cstdint>
#include <string>

#include "platform/color_scheme.hpp"

namespace quillet {

class PlayerAvatar : public Gtk::DrawingArea {
 public:
  // `letter`: the one character shown; `color`: the player's colour number.
  PlayerAvatar(std::string letter, std::int64_t color, int radius = 20);
  const std::string& letter() const { return letter_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string letter_;
  std::int64_t color_;
  int radius_;
};

// The layout of `letter` as an avatar of `radius` draws it: white bold at 0.9 × radius,
// with the fonts of `widget`.
Glib::RefPtr<Pango::Layout> avatarLetter(Gtk::Widget& widget, const std::string& letter,
                                         double radius);

// A filled circle in `color` around (cx, cy) with `letter` in white bold, drawn with the
// fonts of `widget`.
void drawLetterCircle(Gtk::Widget& widget, const Cairo::RefPtr<Cairo::Context>& cr, double cx,
                      double cy, double radius, Argb color, const std::string& letter);

}  // namespace quillet
