#pragma once

// The community's rating of a puzzle as five partly filled stars, and the one partly
// filled star they are made of.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <optional>
#include <string>

#include "platform/color_scheme.hpp"

namespace quillet {

class AppLocalizations;

// One star of `size`, filled with `color` over the share `fill` (0..1) of its width from
// the start edge, the rest in `emptyColor`.
class PartialStar : public Gtk::DrawingArea {
 public:
  PartialStar(double fill, int size, Argb color, Argb emptyColor);
  double fill() const { return fill_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double fill_;
  int size_;
  Argb color_, emptyColor_;
};

// Five stars for the community average (1.0..5.0), or five outlined stars without one.
// Reads as its label and shows it as a tooltip.
class CommunityStars : public Gtk::Box {
 public:
  CommunityStars(std::optional<double> average, std::optional<int> ratings, int size);

  // "Not rated yet", "4.3 stars" or "4.3 stars from 12 ratings".
  static std::string labelFor(std::optional<double> average, std::optional<int> ratings,
                              const AppLocalizations& messages);

  const std::string& label() const { return label_; }

 private:
  std::string label_;
};

}  // namespace quillet
