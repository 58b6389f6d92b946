#include "game/grid/grid_painter.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/model/game.hpp"
#include "puzzle/puz_writer.hpp"
#include "support/game_support.hpp"
#include "theme/theme.hpp"

namespace quillet {
namespace {

using testing::gridPuzzle;
using Kind = CellLook::Kind;
using Sign = CellLook::Sign;

constexpr double S = 48;
// The tests draw at twice the scene's size, so that a line one scene pixel wide covers
// whole device pixels.
constexpr double zoom = 2;

const Palette& light = Palette::light();

// A grid painted on an image surface, read back by scene position.
class Picture {
 public:
  Picture(const GridPainter& painter, const Game& game, bool edgeBand = false)
      : band_(edgeBand ? grid_geometry::edgeBand : 0) {
    const ViewSize scene = gridSceneSize(game);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(scene.width * zoom)),
                                          int(std::ceil(scene.height * zoom)));
    cairo_t* cr = cairo_create(surface_);
    cairo_scale(cr, zoom, zoom);
    if (edgeBand) EdgeLabels(game, painter.palette(), painter.playerColor()).paint(cr);
    cairo_translate(cr, band_, band_);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // The colour at scene point (x, y) of the grid (edge band not counted), as opaque ARGB,
  // or 0 where nothing was painted.
  Argb at(double x, double y) const {
    return pixel(int(std::floor((x + band_) * zoom)), int(std::floor((y + band_) * zoom)));
  }
  // The colour in square `i` of a grid `width` wide, `dx` right and `dy` down from its
  // top-left corner.
  Argb in(int i, int width, double dx, double dy) const {
    return at((i % width) * S + dx, (i / width) * S + dy);
  }
  // How many pixels in the scene rectangle are within `tolerance` of `color` per channel.
  int count(double left, double top, double right, double bottom, Argb color,
            int tolerance = 8) const {
    int n = 0;
    for (int y = int((top + band_) * zoom); y < int((bottom + band_) * zoom); ++y) {
      for (int x = int((left + band_) * zoom); x < int((right + band_) * zoom); ++x) {
        if (near(pixel(x, y), color, tolerance)) ++n;
      }
    }
    return n;
  }
  // The rows (in scene pixels) that hold a pixel of `color` inside the rectangle.
  double inkHeight(double left, double top, double right, double bottom, Argb color) const {
    int first = -1, last = -1;
    for (int y = int((top + band_) * zoom); y < int((bottom + band_) * zoom); ++y) {
      for (int x = int((left + band_) * zoom); x < int((right + band_) * zoom); ++x) {
        if (near(pixel(x, y), color, 40)) {
          if (first < 0) first = y;
          last = y;
          break;
        }
      }
    }
    return first < 0 ? 0 : (last - first + 1) / zoom;
  }

  static bool near(Argb a, Argb b, int tolerance) {
    return color::alpha(a) == color::alpha(b) &&
           std::abs(color::red(a) - color::red(b)) <= tolerance &&
           std::abs(color::green(a) - color::green(b)) <= tolerance &&
           std::abs(color::blue(a) - color::blue(b)) <= tolerance;
  }

 private:
  Argb pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    const auto value = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
    return value >> 24 == 0xFF ? value : (value >> 24 == 0 ? 0 : value);
  }

  double band_;
  cairo_surface_t* surface_;
};

CellColors colors(std::map<int, Argb> m) {
  return std::make_shared<const std::map<int, Argb>>(std::move(m));
}

// A puzzle with circles, which the shared builder leaves out.
PuzFile circledPuzzle(const std::vector<std::string>& rows, std::vector<int> circled) {
  PuzContent c{.width = int(rows[0].size()), .height = int(rows.size())};
  for (const auto& row : rows) {
    for (char ch : row)
      c.cells.push_back(ch == '.' ? std::nullopt : std::optional(std::string(1, ch)));
  }
  c.circles.assign(c.cells.size(), false);
  for (int i : circled) c.circles[i] = true;
  c.title = "T";
  return PuzFile::parse(ipuz::writePuz(c));
}

void setCells(Game& g, std::map<int, std::string> fill, std::map<int, Mark> marks = {},
              std::set<int> pencil = {}, std::set<int> verified = {}) {
  const auto n = std::size_t(g.cellCount());
  std::vector<std::string> f(n);
  std::vector<Mark> m(n, Mark::none);
  std::vector<bool> p(n, false), v(n, false);
  for (auto& [i, s] : fill) f[i] = s;
  for (auto& [i, k] : marks) m[i] = k;
  for (int i : pencil) p[i] = true;
  for (int i : verified) v[i] = true;
  g.restoreCells(f, m, p, v);
}

// A grid painted on an image surface at any zoom, the pixels as ARGB words.
class Surface {
 public:
  Surface(const Game& game, double zoom)
      : width_(int(std::ceil(game.width() * S * zoom))),
        height_(int(std::ceil(game.height() * S * zoom))),
        surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_)) {}
  ~Surface() { cairo_surface_destroy(surface_); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Paints with the clip set to the device rectangle `clip` (whole pixels), or unclipped.
  void paint(const GridPainter& painter, double zoom, const cairo_rectangle_int_t* clip = nullptr) {
    cairo_t* cr = cairo_create(surface_);
    if (clip) {
      cairo_rectangle(cr, clip->x, clip->y, clip->width, clip->height);
      cairo_clip(cr);
    }
    cairo_scale(cr, zoom, zoom);
    painter.paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  void paint(const EdgeLabels& labels) {
    cairo_t* cr = cairo_create(surface_);
    labels.paint(cr);
    cairo_destroy(cr);
  }
  std::uint32_t pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    return *reinterpret_cast<const std::uint32_t*>(
        data + y * cairo_image_surface_get_stride(surface_) + x * 4);
  }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_, height_;
  cairo_surface_t* surface_;
};

// Where a square shows its background: away from its number, letter and lines.
constexpr double bgX = 40, bgY = 44;

TEST(GridPainter, BackgroundsOfWordCursorAndBlocks) {
  // A B C
  // D . E
  // F G H
  Game g(gridPuzzle({"ABC", "D.E", "FGH"}));
  g.selectCell(1);  // across word 1A: squares 0, 1, 2; cursor on 1
  GridPainter painter(g, 0xFF1443FF, nullptr, nullptr, light);
  Picture pic(painter, g);
  const Argb expected[] = {light.word,   light.cursor, light.word,   light.square, light.block,
                           light.square, light.square, light.square, light.square};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pic.in(i, 3, bgX, bgY), expected[i]) << "square " << i;
  // Thin lines inside, the border outside.
  EXPECT_EQ(pic.at(S - 0.25, 100), light.gridLine);
  EXPECT_EQ(pic.at(0.5, 100), light.block);
}

TEST(GridPainter, ShadingUnderOtherHighlights) {
  // Row 0 is the current word; squares 2 and 5 are shaded, 5 lies in another player's
  // word; square 6 is only another player's.
  GridExtras x{.shades = {{2, 0x00FF00}, {5, 0x3366CC}}};
  Game g(gridPuzzle({"ABC", "DEF", "GHI"}, {}, x));  // the cursor starts on 1A
  const Argb other = 0xFFDC3892;
  GridPainter painter(g, 0xFF1443FF, colors({{5, other}, {6, other}}), nullptr, light);
  Picture pic(painter, g);
  EXPECT_EQ(pic.in(2, 3, bgX, bgY), light.word);
  const Argb shaded = grid_painter::over(0x3366CC, 0.6, light.square);
  EXPECT_TRUE(Picture::near(pic.in(5, 3, bgX, bgY), grid_painter::over(other, 0.22, shaded), 1));
  EXPECT_TRUE(
      Picture::near(pic.in(6, 3, bgX, bgY), grid_painter::over(other, 0.22, light.square), 1));
  EXPECT_EQ(pic.in(4, 3, bgX, bgY), light.square);
}

TEST(GridPainter, CompositingIsPerChannel) {
  EXPECT_EQ(grid_painter::over(0xFF0000, 0.6, 0xFFFFFFFF), 0xFFFF6666u);
  EXPECT_EQ(grid_painter::over(0xFF000000, 0.22, 0xFFFFFFFF), 0xFFC7C7C7u);
}

TEST(GridPainter, VoidsAreUnpaintedAndSquaresOutlined) {
  // . A B   (square 0 is a void)
  // C D .   (square 5 an ordinary block)
  GridExtras x{.voids = {0}};
  Game g(gridPuzzle({".AB", "CD."}, {}, x));
  GridPainter painter(g, 0xFF1443FF, nullptr, nullptr, light);
  Picture pic(painter, g);
  EXPECT_EQ(pic.in(0, 3, 24, 24), 0u);  // not painted at all
  EXPECT_EQ(pic.in(5, 3, 24, 24), light.block);
  // Outlines of 1.5 in the block colour where lines would be, none around the void.
  EXPECT_EQ(pic.at(2 * S - 0.25, 24), light.block);
  EXPECT_EQ(pic.at(S + 24, S - 0.25), light.block);
  EXPECT_EQ(pic.at(24, 10), 0u);
  EXPECT_EQ(pic.at(10, S - 0.25), light.block);  // the top of square 3 is outlined
  EXPECT_EQ(pic.at(S - 6, 24), 0u);
}

TEST(GridPainter, LetterInksAndSigns) {
  // One across word of four squares; the cursor parked on the second row's first square.
  Game g(gridPuzzle({"ABCD", "EFGH"}));
  g.selectCell(4);
  AssistRules rules;
  rules.markCorrect = true;
  g.rules = rules;
  // 0: wrong mark; 1: revealed; 2: pencilled; 3: verified; 5: revealed and verified.
  setCells(g, {{0, "X"}, {1, "B"}, {2, "C"}, {3, "D"}, {5, "F"}},
           {{0, Mark::wrong}, {1, Mark::revealed}, {5, Mark::revealed}}, {2}, {3, 5});
  GridPainter painter(g, 0xFF1443FF, nullptr, nullptr, light);
  Picture pic(painter, g);
  // Each letter in its ink.
  EXPECT_GT(pic.count(0, 10, S, S, light.wrong, 2), 20);
  EXPECT_GT(pic.count(S, 10, 2 * S, S, light.revealed, 2), 20);
  EXPECT_GT(pic.count(2 * S, 10, 3 * S, S, light.pencil, 2), 20);
  EXPECT_GT(pic.count(3 * S, 10, 4 * S, S, light.letter, 2), 20);
  EXPECT_EQ(pic.count(2 * S, 10, 3 * S, S, light.letter, 2), 0);
  // The slash near its lower end, the triangle in the corner, the check's middle point.
  EXPECT_TRUE(Picture::near(pic.in(0, 4, 8, S - 8),
                            grid_painter::over(light.wrong, 0.75, light.square), 2));
  EXPECT_EQ(pic.in(1, 4, S - 2, 2), light.revealed);
  EXPECT_EQ(pic.in(3, 4, S - 8.448, S - 9.216), light.success);
  EXPECT_EQ(pic.in(5, 4, S - 8.448, S - 9.216), light.success);
  EXPECT_EQ(pic.in(5, 4, S - 2, 2), light.word);  // no triangle with the check
  EXPECT_EQ(pic.in(2, 4, S - 2, 2), light.square);
}

TEST(GridPainter, SignRules) {
  // The sign and ink of a square under the marks, flags and rules, read from its look.
  struct Case {
    const char* what;
    std::string fill;
    Mark mark;
    bool pencil, verified, given, markCorrect, showRevealed;
    Sign sign;
    Argb ink;
  };
  const Case cases[] = {
      {"wrong beats all", "X", Mark::wrong, true, true, false, true, true, Sign::wrong,
       light.wrong},
      {"verified and revealed", "B", Mark::revealed, false, true, false, true, true, Sign::correct,
       light.revealed},
      {"verified, no mark-correct", "B", Mark::none, false, true, false, false, true, Sign::none,
       light.letter},
      {"revealed hidden, pencil", "B", Mark::revealed, true, false, false, false, false, Sign::none,
       light.pencil},
      {"revealed hidden", "B", Mark::revealed, false, false, false, false, false, Sign::none,
       light.letter},
      {"revealed shown", "B", Mark::revealed, false, false, false, false, true, Sign::revealed,
       light.revealed},
      {"empty and wrong", "", Mark::wrong, false, false, false, true, true, Sign::none, 0},
      {"given", "B", Mark::none, false, false, true, false, true, Sign::none, light.number},
  };
  for (const Case& c : cases) {
    GridExtras x;
    if (c.given) x.given = {1};
    Game g(gridPuzzle({"AB", "CD"}, {}, x));
    AssistRules rules;
    rules.markCorrect = c.markCorrect;
    rules.showRevealed = c.showRevealed;
    g.rules = rules;
    setCells(g, {{1, c.fill}}, {{1, c.mark}}, c.pencil ? std::set<int>{1} : std::set<int>{},
             c.verified ? std::set<int>{1} : std::set<int>{});
    const CellLook look = GridPainter(g, 0, nullptr, nullptr, light).look().cells[1];
    EXPECT_EQ(look.sign, c.sign) << c.what;
    EXPECT_EQ(look.ink, c.ink) << c.what;
    EXPECT_EQ(look.pencil, c.pencil && !c.fill.empty()) << c.what;
  }
  // Without rules, revealed squares show and correct ones are not marked.
  Game g(gridPuzzle({"AB", "CD"}));
  setCells(g, {{1, "B"}, {2, "C"}}, {{1, Mark::revealed}}, {}, {2});
  const GridLook look = GridPainter(g, 0, nullptr, nullptr, light).look();
  EXPECT_EQ(look.cells[1].sign, Sign::revealed);
  EXPECT_EQ(look.cells[2].sign, Sign::none);
}

TEST(GridPainter, CheckingAsOneTypesShowsWrongLetters) {
  // A wrong letter under the cursor: shown wrong in square mode, not in grid mode.
  for (CheckMode mode : {CheckMode::square, CheckMode::grid, CheckMode::off}) {
    Game g(gridPuzzle({"AB", "CD"}));
    AssistRules rules;
    rules.checking = mode;
    g.rules = rules;
    g.selectCell(1);
    setCells(g, {{1, "X"}});
    const CellLook look = GridPainter(g, 0, nullptr, nullptr, light).look().cells[1];
    const bool shown = mode == CheckMode::square;
    EXPECT_EQ(look.sign, shown ? Sign::wrong : Sign::none) << int(mode);
    EXPECT_EQ(look.ink, shown ? light.wrong : light.letter) << int(mode);
  }
}

TEST(GridPainter, RebusSizes) {
  struct Case {
    std::size_t units;
    double size;
  };
  const Case cases[] = {{1, 27.84},
                        {2, 22.451612903225808},
                        {3, 14.967741935483872},
                        {4, 11.225806451612904},
                        {5, 9.6},
                        {10, 9.6}};
  for (const Case& c : cases)
    EXPECT_NEAR(grid_painter::letterSize(c.units), c.size, 1e-9) << c.units;
  // Drawn: a one-letter "H" stands taller than the H of "HEART".
  Game g(gridPuzzle({"AB", "CD"}));
  g.selectCell(3);
  setCells(g, {{0, "H"}, {1, "HEART"}});
  GridPainter painter(g, 0, nullptr, nullptr, light);
  Picture pic(painter, g);
  const double single = pic.inkHeight(4, 14, S - 4, S - 4, light.letter);
  const double rebus = pic.inkHeight(S + 4, 14, 2 * S - 4, S - 4, light.letter);
  EXPECT_NEAR(single / rebus, 27.84 / 9.6, 0.5);
}

void glyphByKind(cairo_t* cr, double left, double top, double size, ClueMarker marker) {
  cairo_rectangle(cr, left, top, size, size);
  const int k = static_cast<int>(marker);
  cairo_set_source_rgb(cr, k / 8.0, 1 - k / 8.0, 0.5);
  cairo_fill(cr);
}

TEST(GridPainter, MostRecentMarkerInTheFirstSquare) {
  Game g(gridPuzzle({"ABC", "DEF"}));
  g.selectCell(5);
  const Word& across = *g.acrossWords()[0];
  const Word& down = *g.downWords()[1];  // 2D: squares 1 and 4
  g.applyMarker(across.label(), ClueMarker::stuck, true, "p1", "A");
  g.applyMarker(across.label(), ClueMarker::idea, true, "p2", "B");
  g.applyMarker(down.label(), ClueMarker::gotIt, true, "p2", "B");
  GridPainter painter(g, 0, nullptr, nullptr, light, glyphByKind);
  Picture pic(painter, g);
  auto glyphColor = [](ClueMarker m) {
    const int k = static_cast<int>(m);
    return color::fromRgb(int(std::lround(k / 8.0 * 255)), int(std::lround((1 - k / 8.0) * 255)),
                          128);
  };
  // The glyph square: 16.32 wide, 2 from the left side and the bottom.
  EXPECT_TRUE(Picture::near(pic.in(0, 3, 2 + 8, S - 2 - 8), glyphColor(ClueMarker::idea), 1));
  EXPECT_TRUE(Picture::near(pic.in(1, 3, 2 + 8, S - 2 - 8), glyphColor(ClueMarker::gotIt), 1));
  EXPECT_EQ(pic.in(0, 3, 2 + 16.32 + 2, S - 10), light.square);
  EXPECT_EQ(pic.in(2, 3, 10, S - 10), light.square);
}

TEST(GridPainter, DrawsTheMarkerGlyphsByDefault) {
  Game g(gridPuzzle({"ABC", "DEF"}));
  g.applyMarker(g.acrossWords()[0]->label(), ClueMarker::gotIt, true, "p1", "A");
  GridPainter painter(g, 0, nullptr, nullptr, light);
  Picture pic(painter, g);
  // The tick's green disc fills the glyph square's left middle.
  EXPECT_EQ(pic.in(0, 3, 2 + 3, S - 2 - 8.16), 0xFF2E9D50u);
}

TEST(GridPainter, OtherPlayersCursors) {
  Game g(gridPuzzle({"ABC", "DEF"}));
  g.selectCell(4);
  const Argb green = 0xFF15755D;
  GridPainter painter(g, 0, nullptr, colors({{0, green}, {4, green}}), light);
  Picture pic(painter, g);
  // Line 3 along the square shrunk by 2: from 0.5 to 3.5 in from the side.
  EXPECT_EQ(pic.in(0, 3, 2, 24), green);
  EXPECT_EQ(pic.in(0, 3, 24, 2), green);
  EXPECT_EQ(pic.in(0, 3, 6, 24), light.square);
  EXPECT_NE(pic.in(4, 3, 2, 24), green);  // not on the local cursor
}

TEST(GridPainter, CirclesAndDividedSquares) {
  GridExtras x{.divided = {{1, "x"}, {2, "+"}, {3, "?"}}};
  Game circled(circledPuzzle({"ABCD", "EFGH"}, {1}));
  circled.selectCell(7);
  Picture circles(GridPainter(circled, 0, nullptr, nullptr, light), circled);
  // The circle's line (1.2 wide) 22.56 below the centre.
  EXPECT_EQ(circles.in(1, 4, 24, 24 + 22.56 + 0.2), light.circle);
  EXPECT_EQ(circles.in(1, 4, 24, 10), light.square);
  EXPECT_EQ(circles.in(0, 4, 24, 24 + 22.56 + 0.2), light.square);

  Game g(gridPuzzle({"ABCD"}, {}, x));
  GridPainter painter(g, 0, nullptr, nullptr, light);
  Picture pic(painter, g);
  EXPECT_EQ(pic.in(1, 4, 12, 12), light.gridLine);     // "\"
  EXPECT_EQ(pic.in(1, 4, 36, 11.75), light.gridLine);  // "/"
  EXPECT_EQ(pic.in(1, 4, 24, 6), light.word);
  EXPECT_EQ(pic.in(2, 4, 24, 6), light.gridLine);   // "|"
  EXPECT_EQ(pic.in(2, 4, 40, 24), light.gridLine);  // "-"
  EXPECT_EQ(pic.in(2, 4, 12, 12), light.word);
  EXPECT_EQ(pic.in(3, 4, 24, 6), light.word);  // an unknown kind draws nothing
  EXPECT_EQ(pic.in(3, 4, 12, 12), light.word);
}

TEST(GridPainter, WordBreaksFollowTheSetting) {
  // Seven across, (3,4) and (3-4): a full side after the third square of row 0, a tick
  // after the third of row 1.
  Game g(gridPuzzle({"ABCDEFG", "HIJKLMN"},
                    {"One (3,4)", "d", "d", "d", "d", "d", "d", "d", "Two (3-4)"}));
  g.selectCell(13);
  ASSERT_EQ(g.wordBreaks().right.count(2), 1u);
  ASSERT_EQ(g.wordBreaks().right.count(9), 1u);
  {
    Picture pic(GridPainter(g, 0, nullptr, nullptr, light), g);
    EXPECT_EQ(pic.at(3 * S, 8), light.block);         // the whole side
    EXPECT_EQ(pic.at(3 * S, S + 8), light.gridLine);  // only a tick here
    EXPECT_EQ(pic.at(3 * S + 6, S + 24), light.block);
    EXPECT_EQ(pic.at(3 * S + 6, S + 20), light.word);
  }
  g.showWordBreaks = false;
  Picture pic(GridPainter(g, 0, nullptr, nullptr, light), g);
  EXPECT_EQ(pic.at(3 * S, 8), light.gridLine);
  EXPECT_EQ(pic.at(3 * S + 6, S + 24), light.word);
}

TEST(GridPainter, Bars) {
  GridExtras x{.barsRight = {0}, .barsBelow = {1}};
  Game g(gridPuzzle({"AB", "CD"}, {}, x));
  g.selectCell(3);
  Picture pic(GridPainter(g, 0, nullptr, nullptr, light), g);
  EXPECT_EQ(pic.at(S + 1.5, 24), light.block);  // 4.32 wide, centred on the side
  EXPECT_EQ(pic.at(S + 24, S - 2), light.block);
  EXPECT_EQ(pic.at(S + 24, S + 1.5), light.block);
  EXPECT_EQ(pic.at(S - 2, S + 24), light.word);  // square 2 has no bar
}

TEST(GridPainter, NumbersAndCornerMarks) {
  GridExtras x{.marks = {{3, {{"BR", "7"}, {"T", "x"}}}}};
  Game g(gridPuzzle({"AB", "CD"}, {}, x));
  Picture pic(GridPainter(g, 0, nullptr, nullptr, light), g);
  // "1" in the top-left corner of square 0, nothing in its other corners.
  EXPECT_GT(pic.count(3, 2, 20, 14, light.number, 30), 3);
  EXPECT_EQ(pic.count(26, 2, 46, 14, light.number, 30), 0);
  // The marks of square 3: bottom-right and top-middle.
  EXPECT_GT(pic.count(S + 30, S + 34, 2 * S - 2, 2 * S - 2, light.number, 30), 3);
  EXPECT_GT(pic.count(S + 16, S + 2, S + 32, S + 14, light.number, 30), 3);
  EXPECT_EQ(pic.count(S + 2, S + 34, S + 16, 2 * S - 2, light.number, 30), 0);
}

TEST(GridPainter, EdgeLabels) {
  // Three rows, the third without a label (a file always gives one per row); the current
  // word is the second row's.
  std::map<int, ClueLine> rows{{0, ClueLine{"a", std::nullopt}}, {1, ClueLine{"b", std::nullopt}}};
  LineNumbering lines = LineNumbering::styled({}, 3, rows, 3);
  lines.rowLabels = {"III", "LONGER", ""};
  GridExtras x{.lines = lines};
  Game g(gridPuzzle({"ABC", "DEF", "GHI"}, {"a1", "d1", "d2", "d3", "a4", "a5"}, x));
  g.selectCell(4);
  ASSERT_TRUE(g.currentWord()->across);
  const Argb player = 0xFFDA0B16;
  GridPainter painter(g, player, nullptr, nullptr, light);
  Picture pic(painter, g, true);
  const double band = grid_geometry::edgeBand;
  // Row labels sit in the band left of the grid (x from −band to 0).
  // (The grid's border reaches 1.5 into the band.)
  EXPECT_EQ(pic.count(-band, 0, -2, S, player, 40), 0);
  EXPECT_GT(pic.count(-band, S, -2, 2 * S, player, 40), 5);            // the highlighted row
  EXPECT_EQ(pic.count(-band, 2 * S, -2, 3 * S, light.number, 60), 0);  // no third label
  // "III" at 14.4 stands taller than "LONGER" at 10.56.
  const double tall = pic.inkHeight(-band, 0, -2, S, light.number);
  const double small = pic.inkHeight(-band, S, -2, 2 * S, player);
  EXPECT_NEAR(tall / small, 14.4 / 10.56, 0.25);
  // Column labels in the band above.
  EXPECT_GT(pic.count(2, -band, S - 2, -2, light.number, 40), 3);
}

TEST(GridPainter, LooksFindTheSquaresAChangeTouches) {
  Game g(gridPuzzle({"ABC", "DEF", "GHI"}));  // the cursor starts on 1A
  GridPainter painter(g, 0, nullptr, nullptr, light);
  GridLook before = painter.look();
  g.type("A");  // square 0 gets its letter and the cursor moves on to square 1
  GridLook after = painter.look();
  EXPECT_EQ(GridPainter::changedCells(before, after), (std::vector<int>{0, 1}));
  before = after;
  g.selectCell(7);  // word 1A to word 7A
  after = painter.look();
  EXPECT_EQ(GridPainter::changedCells(before, after), (std::vector<int>{0, 1, 2, 6, 7, 8}));
  before = after;
  g.showWordBreaks = false;
  after = painter.look();
  EXPECT_TRUE(GridPainter::changedCells(before, after).empty());
  EXPECT_NE(before, after);
  GridLook empty;
  EXPECT_EQ(GridPainter::changedCells(empty, after).size(), 9u);
}

TEST(GridPainter, RepaintTest) {
  Game g(gridPuzzle({"AB", "CD"}));
  Game other(gridPuzzle({"AB", "CD"}));
  const CellColors words = colors({{0, 0xFF000000}});
  const CellColors cursors = colors({});
  GridPainter old(g, 1, words, cursors, light);
  EXPECT_FALSE(GridPainter(g, 1, words, cursors, light).needsRepaint(old));
  EXPECT_TRUE(GridPainter(other, 1, words, cursors, light).needsRepaint(old));
  EXPECT_TRUE(GridPainter(g, 2, words, cursors, light).needsRepaint(old));
  // Equal contents in a new map count as a change.
  EXPECT_TRUE(GridPainter(g, 1, colors({{0, 0xFF000000}}), cursors, light).needsRepaint(old));
  EXPECT_TRUE(GridPainter(g, 1, words, colors({}), light).needsRepaint(old));
}

TEST(GridPainter, TextsAreLaidOutOnce) {
  Game g(gridPuzzle({"AB", "CD"}));
  setCells(g, {{0, "A"}, {1, "A"}, {2, "A"}});
  GridPainter painter(g, 0, nullptr, nullptr, light);
  { Picture first(painter, g); }
  const std::size_t laidOut = painter.laidOutTexts();
  EXPECT_EQ(laidOut, 4u);  // the numbers 1, 2 and 3, and "A" once
  { Picture again(painter, g); }
  EXPECT_EQ(painter.laidOutTexts(), laidOut);
  // The edge labels too: laid out at their first paint, then only drawn.
  std::map<int, ClueLine> rows{{0, ClueLine{"a", std::nullopt}}, {1, ClueLine{"b", std::nullopt}}};
  GridExtras x{.lines = LineNumbering::styled({}, 3, rows, 3)};
  Game numbered(gridPuzzle({"ABC", "DEF", "GHI"}, {"a1", "d1", "d2", "d3", "a4", "a5"}, x));
  EdgeLabels labels(numbered, light, 0);
  EXPECT_EQ(labels.laidOutTexts(), 0u);
  Surface band(numbered, 1);
  band.paint(labels);
  const std::size_t labelTexts = labels.laidOutTexts();
  EXPECT_GT(labelTexts, 0u);
  band.paint(labels);
  EXPECT_EQ(labels.laidOutTexts(), labelTexts);
}

TEST(GridPainter, WholeGridAndSquareBySquareAlike) {
  // Texts of several inks, weights and sizes on every row, numbers, a corner mark, circles
  // and shades on several rows: painted in one go, and square by square under clips as
  // after keystrokes, the squares show the same pixels.
  PuzContent c{.width = 5, .height = 4};
  for (const char* row : {"ABCDE", "FG.HI", "JKLMN", "OPQRS"}) {
    for (const char* ch = row; *ch; ++ch)
      c.cells.push_back(*ch == '.' ? std::nullopt : std::optional(std::string(1, *ch)));
  }
  c.circles.assign(c.cells.size(), false);
  for (int i : {1, 2, 6, 13, 17}) c.circles[i] = true;
  c.extras = GridExtras{.shades = {{3, 0xFFE08A}, {16, 0xFFE08A}}, .marks = {{8, {{"BR", "7"}}}}};
  c.title = "T";
  Game g(PuzFile::parse(ipuz::writePuz(c)));
  AssistRules rules;
  rules.markCorrect = true;
  g.rules = rules;
  const char* fills[] = {"A", "HEART", "Q", "", "E", "F", "XY", "", "I", "",
                         "J", "K",     "L", "", "N", "O", "P",  "", "R", "S"};
  std::map<int, std::string> fill;
  for (int i = 0; i < 20; ++i) fill[i] = fills[i];
  setCells(g, fill, {{2, Mark::wrong}, {5, Mark::revealed}}, {4, 14}, {11});
  g.selectCell(12);
  GridPainter painter(g, 0xFF1443FF, nullptr, nullptr, light);
  Surface whole(g, zoom), pieces(g, zoom);
  whole.paint(painter, zoom);
  for (int i = 0; i < g.cellCount(); ++i) {
    const int side = int(S * zoom);
    const cairo_rectangle_int_t clip{(i % g.width()) * side, (i / g.width()) * side, side, side};
    pieces.paint(painter, zoom, &clip);
  }
  int differing = 0, inked = 0;
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) {
      if (whole.pixel(x, y) != pieces.pixel(x, y)) ++differing;
      if (whole.pixel(x, y) == (light.letter | 0xFF000000u)) ++inked;
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(inked, 100);  // the letters were drawn at all
}

TEST(GridPainter, CrossingLinesCoverTheirPixelsOnce) {
  // At a zoom where the lines cover parts of pixels, a pixel at a crossing is covered by
  // the union of the two lines: its share is a + b − ab for the column line's share a and
  // the row line's b, not more.
  Game g(gridPuzzle({"ABCD", "EFGH", "IJKL", "MNOP"}));
  g.selectCell(15);  // the highlights stay on the bottom row, away from the crossing
  const double z = 0.37;
  GridPainter painter(g, 0, nullptr, nullptr, light);
  Surface pic(g, z);
  pic.paint(painter, z);
  // The share of pixel [p, p + 1) that the line on scene coordinate 2S covers.
  auto share = [&](int p) {
    const double from = (2 * S - 0.5) * z, to = (2 * S + 0.5) * z;
    return std::max(0.0, std::min<double>(p + 1, to) - std::max<double>(p, from));
  };
  const int centre = int(2 * S * z);
  int crossing = 0;
  for (int y = centre - 2; y <= centre + 2; ++y) {
    for (int x = centre - 2; x <= centre + 2; ++x) {
      const double a = share(x), b = share(y);
      if (a > 0 && b > 0) ++crossing;
      const Argb want = grid_painter::over(light.gridLine, a + b - a * b, light.square);
      EXPECT_TRUE(Picture::near(pic.pixel(x, y), want, 2))
          << x << "," << y << ": " << std::hex << pic.pixel(x, y) << " for " << want;
    }
  }
  EXPECT_GT(crossing, 0);
}

TEST(GridPainter, LaidOutTextsAreBounded) {
  // Grids whose fills keep changing to texts never seen before: the painter lays out at
  // most its limit and then starts afresh, instead of keeping every text it ever drew.
  const int side = 34;
  Game g(gridPuzzle(std::vector<std::string>(side, std::string(side, 'A'))));
  GridPainter painter(g, 0, nullptr, nullptr, light);
  const auto n = static_cast<int>(g.cellCount());
  std::size_t most = 0;
  for (int round = 0; round < 4; ++round) {
    std::map<int, std::string> fill;
    for (int i = 0; i < n; ++i) fill[i] = std::to_string(round * n + i);
    setCells(g, fill);
    Surface pic(g, 0.25);
    pic.paint(painter, 0.25);
    most = std::max(most, painter.laidOutTexts());
  }
  // A paint lays out its squares' texts and numbers: the cache went past the limit, and
  // never held more than the limit and one paint's texts.
  EXPECT_GT(most, GridPainter::textLimit);
  EXPECT_LE(most, GridPainter::textLimit + 2 * std::size_t(n));
}

TEST(GridPainter, DarkPaletteChangesOnlyColours) {
  Game g(gridPuzzle({"AB", "CD"}));
  const Palette& dark = Palette::dark();
  Picture pic(GridPainter(g, 0, nullptr, nullptr, dark), g);
  EXPECT_EQ(pic.in(0, 2, bgX, bgY), dark.cursor);
  EXPECT_EQ(pic.in(1, 2, bgX, bgY), dark.word);
  EXPECT_EQ(pic.in(2, 2, bgX, bgY), dark.square);
}

}  // namespace
}  // namespace quillet
