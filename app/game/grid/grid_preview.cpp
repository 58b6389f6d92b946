/*
 * Shows a puzzle's grid as a widget: it asks GTK for a height that suits its width and leaves the
 * drawing to a painter. The painter is made lazily in on_draw and reused until the puzzle's data
 * or the theme's primary colour differs. When setPuzzle receives other data it drops the painter
 * and asks for a new layout, since another grid may have another shape.
 */
#include "game/grid/grid_preview.hpp"

#include <algorithm>
#include <cmath>

#include "game/grid/grid_preview_painter.hpp"
#include "theme/ui_theme.hpp"

namespace quillet {

GridPreview::GridPreview(PuzFile puzzle) : puzzle_(std::move(puzzle)) {
  set_name("grid-preview");
  signal_theme_changed().connect(sigc::mem_fun(*this, &GridPreview::queue_draw));
}

GridPreview::~GridPreview() = default;

void GridPreview::setPuzzle(PuzFile puzzle) {
  const bool other = &puzzle.solution() != &puzzle_.solution();
  puzzle_ = std::move(puzzle);
  if (!other) return;
  painter_.reset();
  queue_resize();
}

double GridPreview::aspect() const {
  return puzzle_.height() > 0 ? double(puzzle_.width()) / puzzle_.height() : 1.0;
}

Gtk::SizeRequestMode GridPreview::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void GridPreview::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = std::max(1, puzzle_.width() * 12);
}

void GridPreview::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                       int& natural) const {
  minimum = natural = std::max(1, static_cast<int>(std::ceil(width / aspect())));
}

void GridPreview::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int width = 0;
  // The natural width settles the height: 10 columns by 20 rows give 120, and so 240 for both
  // heights.
  get_preferred_width_vfunc(minimum, width);
  get_preferred_height_for_width_vfunc(width, minimum, natural);
}

bool GridPreview::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const Argb primary = toArgb(themeColors().primary);
  if (!painter_ || painter_->shouldRepaint(puzzle_, primary)) {
    painter_ = std::make_unique<GridPreviewPainter>(puzzle_, primary);
  }
  // The grid at the width given, no taller than the height given, centred.
  const double width =
      std::min<double>(get_allocated_width(), get_allocated_height() * painter_->aspect());
  const double height = width / painter_->aspect();
  cr->save();
  // An allocation of 200 by 100 with a square grid gives a width of 100, so the picture moves 50
  // to the right.
  cr->translate((get_allocated_width() - width) / 2, (get_allocated_height() - height) / 2);
  painter_->paint(cr->cobj(), width);
  cr->restore();
  return true;
}

}  // namespace quillet
