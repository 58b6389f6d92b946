#pragma once

// A player's avatar on the party screens: a circle in the player's colour holding one
// white bold character.

#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <string>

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

}  // namespace quillet
