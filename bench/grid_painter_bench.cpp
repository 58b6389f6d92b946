// The grid painter on image surfaces: a whole grid, one square after a keystroke, and
// finding the squares a keystroke changed.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>
#include <vector>

#include "game/grid/grid_painter.hpp"
#include "game/model/game.hpp"
#include "puzzle/puz_writer.hpp"
#include "theme/theme.hpp"

using namespace quillet;

namespace {

// A square grid with a scattered block pattern, a few circles and shaded squares.
PuzFile puzzle(int size) {
  PuzContent c{.width = size, .height = size};
  GridExtras extras;
  for (int r = 0; r < size; ++r) {
    for (int col = 0; col < size; ++col) {
      const bool block = (r % 4 == 3 && col % 5 == 2) || (r * 7 + col * 3) % 17 == 0;
      c.cells.push_back(block ? std::nullopt : std::optional<std::string>("A"));
      if (!block && (r + col) % 11 == 0) extras.shades[r * size + col] = 0xFFE08A;
    }
  }
  c.circles.assign(c.cells.size(), false);
  for (std::size_t i = 5; i < c.circles.size(); i += 23) c.circles[i] = c.cells[i].has_value();
  c.extras = extras;
  return PuzFile::parse(ipuz::writePuz(c));
}

// Every white square filled, as at the end of a solve: the most text to draw.
void fillAll(Game& game) {
  std::vector<std::string> fill(game.cellCount());
  for (int i = 0; i < game.cellCount(); ++i) {
    if (!game.isBlack(i)) fill[i] = std::string(1, char('A' + i % 26));
  }
  game.restoreCells(fill, std::vector<Mark>(fill.size(), Mark::none),
                    std::vector<bool>(fill.size(), false), std::vector<bool>(fill.size(), false));
  game.selectCell(game.width() + 1);
}

// A full repaint of a grid `size` squares wide into a surface `px` pixels wide (a
// window's worth, or one scene pixel per device pixel).
void BM_PaintWholeGrid(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const int px = static_cast<int>(state.range(1));
  Game game(puzzle(size));
  fillAll(game);
  GridPainter painter(game, 0xFF1443FF, nullptr, nullptr, Palette::light());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px);
  const double k = px / (size * 48.0);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, k, k);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintWholeGrid)
    ->ArgNames({"squares", "px"})
    ->Args({15, 720})
    ->Args({21, 1008})
    ->Args({21, 600})
    ->Args({60, 1000})
    ->Args({60, 2880})
    ->Unit(benchmark::kMillisecond);

// What the view repaints after a keystroke: the squares whose looks changed, each
// under its own clip, as GTK hands the invalidated region to the draw handler.
void BM_RepaintAfterKeystroke(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Game game(puzzle(size));
  fillAll(game);
  GridPainter painter(game, 0xFF1443FF, nullptr, nullptr, Palette::light());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size * 48, size * 48);
  GridLook before = painter.look();
  std::size_t squares = 0;
  int n = 0;
  for (auto _ : state) {
    game.selectCell(game.width() + 1 + (n++ % 3));
    game.type("B");
    GridLook after = painter.look();
    const std::vector<int> changed = GridPainter::changedCells(before, after);
    squares += changed.size();
    cairo_t* cr = cairo_create(surface);
    for (int cell : changed) {
      cairo_rectangle(cr, (cell % size) * 48 - 4, (cell / size) * 48 - 4, 56, 56);
    }
    cairo_clip(cr);
    painter.paint(cr);
    cairo_destroy(cr);
    before = std::move(after);
  }
  cairo_surface_destroy(surface);
  state.counters["squares"] =
      benchmark::Counter(static_cast<double>(squares), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RepaintAfterKeystroke)->Arg(21)->Arg(60)->Unit(benchmark::kMicrosecond);

// One square alone under its clip.
void BM_PaintOneSquare(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  Game game(puzzle(size));
  fillAll(game);
  GridPainter painter(game, 0xFF1443FF, nullptr, nullptr, Palette::light());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size * 48, size * 48);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, 48 * 5, 48 * 5, 48, 48);
    cairo_clip(cr);
    painter.paint(cr);
    cairo_destroy(cr);
  }
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_PaintOneSquare)->Arg(21)->Arg(60)->Unit(benchmark::kMicrosecond);

}  // namespace
