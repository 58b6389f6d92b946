#pragma once

// The life-ring icon on screen: `LifeRingPainter` in a square of the icon's size.

#include <gdkmm/rgba.h>
#include <gtkmm/drawingarea.h>

#include <optional>

namespace quillet {

class LifeRingIcon : public Gtk::DrawingArea {
 public:
  // `size` none: 24. `colour` none: the text colour of the icon's place. `colored`: in
  // the palette's colours where the place allows it.
  explicit LifeRingIcon(std::optional<int> size = std::nullopt,
                        std::optional<Gdk::RGBA> colour = std::nullopt, bool colored = false);

  // Whether the icon draws in colour where it is now.
  bool paintsColored() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gdk::RGBA colour() const;

  std::optional<Gdk::RGBA> colour_;
  bool colored_;
};

}  // namespace quillet
