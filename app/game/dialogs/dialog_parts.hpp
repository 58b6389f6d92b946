#pragma once

// Small drawing pieces shared by the solver's dialogs: text in a given size, weight and
// colour under the program's text scaling, boxes filled with a rounded colour, and
// coloured discs holding a glyph.

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/color_scheme.hpp"

namespace quillet {

// `top` laid over `under` at `opacity` (both opaque).
Argb blend(Argb top, double opacity, Argb under);
Gdk::RGBA toRgba(Argb color, double opacity = 1.0);
// The opaque colour of `c`.
Argb argbOf(const Gdk::RGBA& c);

struct TextLook {
  TextLook(double px = 14, int weight = 400, std::optional<Argb> color = std::nullopt,
           std::optional<double> maxScale = std::nullopt, double lineHeight = 0,
           double letterSpacing = 0)
      : px(px),
        weight(weight),
        color(color),
        maxScale(maxScale),
        lineHeight(lineHeight),
        letterSpacing(letterSpacing) {}
  double px;
  int weight;
  std::optional<Argb> color;  // none: the theme's text colour
  // The largest factor the platform's text scaling may apply (none: the page rule).
  std::optional<double> maxScale;
  double lineHeight;  // 0: the font's own
  double letterSpacing;
};

// The pixel size of `px` text under the platform's scaling and the look's cap.
double scaledPx(const TextLook& look);
// A label showing `text` in the look (the text is not markup).
Gtk::Label* lookLabel(const std::string& text, const TextLook& look);
void applyLook(Gtk::Label& label, const std::string& text, const TextLook& look);

// A box whose background is a rounded rectangle of one colour, with an optional outline.
class FilledBox : public Gtk::Box {
 public:
  FilledBox(Gtk::Orientation orientation, int spacing, Argb fill, double radius);
  void setFill(Argb fill, double opacity = 1.0);
  void setOutline(Argb color, double opacity, double width);
  // Clips what the children draw to the rounded shape.
  void setClipped(bool clipped) { clipped_ = clipped; }
  // Draws the box and its children scaled about its centre (1: as laid out).
  void setScale(double scale);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gdk::RGBA fill_;
  std::optional<Gdk::RGBA> outline_;
  double outlineWidth_ = 0;
  double radius_;
  double scale_ = 1;
  bool clipped_ = false;
};

// A disc of `size` in `fill` with a glyph of `iconSize` in `ink` at its centre (or a
// text when `icon` is empty and `text` is given).
class Disc : public Gtk::DrawingArea {
 public:
  Disc(int size, Argb fill, std::string_view icon, int iconSize, Argb ink);
  static Disc* withText(int size, Argb fill, const std::string& text, const TextLook& look);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Argb fill_;
  std::string icon_;
  int iconSize_;
  Argb ink_;
  std::string text_;
  TextLook look_;
};

// A vertical scroller as tall as its content at the width it gets, up to `maxHeight`
// (wrapped text included, which a plain scroller measures at its narrowest).
class FitScroller : public Gtk::ScrolledWindow {
 public:
  explicit FitScroller(int maxHeight);
  void setMaxHeight(int maxHeight);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;

 private:
  int maxHeight_;
};

// Installs (once, and again on every theme change) the style of the dialogs' own
// classes: .quillet-tile-value (the info tiles' values: 20 px, weight 800, main text
// colour).
void ensureDialogStyle();

}  // namespace quillet
