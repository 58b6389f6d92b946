#pragma once

// A small picture of a puzzle's grid that fills the width its parent gives it, as tall as
// the grid's shape asks, so that every square stays square. Circles follow the theme's
// primary colour.

#include <gtkmm/drawingarea.h>

#include <memory>

#include "puzzle/puz_file.hpp"

namespace quillet {

class GridPreviewPainter;

class GridPreview : public Gtk::DrawingArea {
 public:
  explicit GridPreview(PuzFile puzzle);
  ~GridPreview() override;

  // Shows another puzzle; repaints only when it differs.
  void setPuzzle(PuzFile puzzle);
  const PuzFile& puzzle() const { return puzzle_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double aspect() const;

  PuzFile puzzle_;
  std::unique_ptr<GridPreviewPainter> painter_;
};

}  // namespace quillet
