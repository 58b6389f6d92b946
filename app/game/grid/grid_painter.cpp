#include "game/grid/grid_painter.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "game/grid/paint_shapes.hpp"
#include "game/model/game.hpp"
#include "platform/text.hpp"
#include "theme/theme.hpp"

namespace quillet {
namespace {

constexpr double S = grid_geometry::square;

// Proportions of a square, in scene pixels.
constexpr double letterCentre = 0.62 * S;
constexpr double numberSize = 0.25 * S;
constexpr double markSize = 0.22 * S;
constexpr double circleRadius = 0.47 * S;
constexpr double circleLine = 0.025 * S;
constexpr double checkLine = 0.045 * S;
constexpr double triangleLeg = 0.28 * S;
constexpr double glyphSize = 0.34 * S;
constexpr double breakLine = 0.06 * S;
constexpr double breakTick = 0.16 * S;
constexpr double barLine = 0.09 * S;
constexpr double bandMiddle = 0.31 * S;

void setColor(cairo_t* cr, Argb c, double alpha = 1.0) {
  cairo_set_source_rgba(cr, color::red(c) / 255.0, color::green(c) / 255.0, color::blue(c) / 255.0,
                        alpha);
}

// A context whose layouts scale cleanly: no hinting, so text keeps its shape and
// metrics at every zoom.
PangoContext* newPangoContext() {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  return context;
}

// A laid-out text. Its box is `size` tall (line height 1.0): the font's ascent and
// descent shared out over that height, as the letter and number placements assume.
struct Text {
  PangoLayout* layout = nullptr;
  double width = 0;
  double size = 0;
  double baseline = 0;  // from the layout's top
  double ascent = 0;    // share of the box above the baseline, 0 … 1

  // The laid-out glyphs, from the layout's top-left corner, one run per font.
  struct Run {
    cairo_scaled_font_t* font = nullptr;
    std::vector<cairo_glyph_t> glyphs;
  };
  std::vector<Run> runs;

  Text(PangoContext* context, std::string_view s, int weight, double px) : size(px) {
    layout = pango_layout_new(context);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family_static(font, "Sans");
    pango_font_description_set_weight(font, static_cast<PangoWeight>(weight));
    pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    width = logical.width / double(PANGO_SCALE);
    baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    const double height = logical.height / double(PANGO_SCALE);
    ascent = height > 0 ? baseline / height : 0.8;
    // A text of the grid is one line.
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    double x = 0;
    for (GSList* r = line ? line->runs : nullptr; r; r = r->next) {
      auto* item = static_cast<PangoGlyphItem*>(r->data);
      Run run;
      run.font = cairo_scaled_font_reference(
          pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->item->analysis.font)));
      for (int g = 0; g < item->glyphs->num_glyphs; ++g) {
        const PangoGlyphInfo& info = item->glyphs->glyphs[g];
        if (info.glyph != PANGO_GLYPH_EMPTY && !(info.glyph & PANGO_GLYPH_UNKNOWN_FLAG)) {
          run.glyphs.push_back({info.glyph, x + info.geometry.x_offset / double(PANGO_SCALE),
                                baseline + info.geometry.y_offset / double(PANGO_SCALE)});
        }
        x += info.geometry.width / double(PANGO_SCALE);
      }
      runs.push_back(std::move(run));
    }
  }
  ~Text() {
    for (Run& run : runs) cairo_scaled_font_destroy(run.font);
    g_object_unref(layout);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // Draws the text with its box's top-left corner at (left, top).
  void draw(cairo_t* cr, double left, double top) const {
    cairo_move_to(cr, left, top + size * ascent - baseline);
    pango_cairo_show_layout(cr, layout);
  }
};

}  // namespace

// The texts a painter has laid out, by text, weight and size, so that each is laid out
// once and then only drawn. A text is laid out in scene pixels without hinting and holds
// no colour, so one serves every zoom, device scale and palette; the font is always the
// same. A painter lives as long as its game, palette and colours, and keeps at most
// `GridPainter::textLimit` texts: past that, the next paint starts afresh.
class LaidOutTexts {
 public:
  LaidOutTexts() : context_(newPangoContext()) {}
  ~LaidOutTexts() {
    texts_.clear();
    g_object_unref(context_);
  }
  LaidOutTexts(const LaidOutTexts&) = delete;
  LaidOutTexts& operator=(const LaidOutTexts&) = delete;

  const Text& get(std::string_view s, int weight, double size) {
    // The key: the text, then the weight's and the size's bytes.
    key_.assign(s);
    key_.append(reinterpret_cast<const char*>(&weight), sizeof weight);
    key_.append(reinterpret_cast<const char*>(&size), sizeof size);
    auto found = texts_.find(key_);
    if (found == texts_.end()) {
      found = texts_.emplace(key_, std::make_unique<Text>(context_, s, weight, size)).first;
    }
    return *found->second;
  }
  std::size_t size() const { return texts_.size(); }
  // Forgets every text when over the limit; only between paints, as a paint holds on to
  // the texts' fonts until it has drawn them.
  void trim() {
    if (texts_.size() > GridPainter::textLimit) texts_.clear();
  }

 private:
  PangoContext* context_;
  std::unordered_map<std::string, std::unique_ptr<Text>> texts_;
  std::string key_;
};

// The texts of one paint, gathered by font and colour, each group drawn with one call per
// line of texts. One call for the whole grid would have cairo composite through a mask as
// large as all its glyphs' bounding box (it does so as soon as a glyph meets the box of
// the glyphs before it), which costs every pixel of the grid and a fresh mask at each
// paint. Along one line, left to right, the glyphs draw directly, or through a mask one
// line tall where a text's own glyphs touch.
class GridPainter::Glyphs {
 public:
  // Adds `t` with its box's top-left corner at (left, top). Texts of one line (one top)
  // come together, left to right.
  void add(const Text& t, Argb color, double left, double top) {
    const double y = top + t.size * t.ascent - t.baseline;
    for (const Text::Run& run : t.runs) {
      auto batch = std::find_if(batches_.begin(), batches_.end(), [&](const Batch& b) {
        return b.font == run.font && b.color == color;
      });
      if (batch == batches_.end()) batch = batches_.insert(batches_.end(), {run.font, color});
      if (batch->lines.empty() || batch->lastTop != top) {
        batch->lines.push_back(batch->glyphs.size());
        batch->lastTop = top;
      }
      for (const cairo_glyph_t& g : run.glyphs) {
        batch->glyphs.push_back({g.index, g.x + left, g.y + y});
      }
    }
  }
  void draw(cairo_t* cr) const {
    for (const Batch& b : batches_) {
      if (b.glyphs.empty()) continue;
      cairo_set_scaled_font(cr, b.font);
      setColor(cr, b.color);
      for (std::size_t l = 0; l < b.lines.size(); ++l) {
        const std::size_t end = l + 1 < b.lines.size() ? b.lines[l + 1] : b.glyphs.size();
        if (end > b.lines[l]) {
          cairo_show_glyphs(cr, b.glyphs.data() + b.lines[l], static_cast<int>(end - b.lines[l]));
        }
      }
    }
  }

 private:
  struct Batch {
    cairo_scaled_font_t* font;
    Argb color;
    std::vector<cairo_glyph_t> glyphs{};
    std::vector<std::size_t> lines{};  // where each line's glyphs start
    double lastTop = 0;
  };
  std::vector<Batch> batches_;
};

// What a paint computes once before the squares.
struct GridPainter::Context {
  std::vector<std::uint8_t> inWord;
  std::vector<std::uint8_t> inRefs;
  std::vector<std::int8_t> markers;
  bool showRevealed = true;
  bool markCorrect = false;
  bool autocheck = false;
};

namespace grid_painter {

double letterSize(std::size_t units) {
  if (units <= 1) return 0.58 * S;
  return std::max(0.2 * S, 0.58 / (0.62 * double(units)) * S);
}

Argb over(Argb c, double alpha, Argb under) {
  auto mix = [&](int top, int bottom) {
    return static_cast<int>(std::lround(alpha * top + (1 - alpha) * bottom));
  };
  return color::fromRgb(mix(color::red(c), color::red(under)),
                        mix(color::green(c), color::green(under)),
                        mix(color::blue(c), color::blue(under)));
}

std::pair<int, int> highlightedLines(const Game& game) {
  const Word* word = game.currentWord();
  if (!word || !word->line) return {-1, -1};
  if (word->across) return {word->line->place.line, -1};
  return {-1, word->line->place.line};
}

}  // namespace grid_painter

GridPainter::GridPainter(const Game& game, Argb playerColor, CellColors otherWords,
                         CellColors otherCursors, const Palette& palette, MarkerGlyph markerGlyph)
    : game_(game),
      playerColor_(playerColor),
      otherWords_(std::move(otherWords)),
      otherCursors_(std::move(otherCursors)),
      palette_(palette),
      markerGlyph_(markerGlyph),
      texts_(std::make_unique<LaidOutTexts>()) {}

GridPainter::~GridPainter() = default;

std::size_t GridPainter::laidOutTexts() const {
  return texts_->size();
}

void GridPainter::keepTextsOf(GridPainter& old) {
  if (&old.game_ == &game_ && old.texts_) texts_ = std::move(old.texts_);
}

bool GridPainter::needsRepaint(const GridPainter& old) const {
  return &old.game_ != &game_ || old.otherWords_ != otherWords_ ||
         old.otherCursors_ != otherCursors_ || old.playerColor_ != playerColor_;
}

GridPainter::Context GridPainter::context() const {
  Context c;
  const auto n = static_cast<std::size_t>(game_.cellCount());
  c.inWord.assign(n, 0);
  c.inRefs.assign(n, 0);
  c.markers.assign(n, -1);
  auto inside = [n](int cell) { return cell >= 0 && static_cast<std::size_t>(cell) < n; };
  if (const Word* word = game_.currentWord()) {
    for (int cell : word->cells) {
      if (inside(cell)) c.inWord[cell] = 1;
    }
  }
  for (const Word* ref : game_.currentRefs()) {
    for (int cell : ref->cells) {
      if (inside(cell)) c.inRefs[cell] = 1;
    }
  }
  for (const auto& [label, marks] : game_.markers()) {
    if (marks.empty()) continue;
    const Word* word = game_.wordLabeled(label);
    if (!word || word->cells.empty() || !inside(word->cells.front())) continue;
    c.markers[word->cells.front()] = static_cast<std::int8_t>(marks.back().marker());
  }
  if (game_.rules) {
    c.showRevealed = game_.rules->showRevealed;
    c.markCorrect = game_.rules->markCorrect;
    c.autocheck =
        game_.rules->checking == CheckMode::word || game_.rules->checking == CheckMode::square;
  }
  return c;
}

CellLook GridPainter::cellLook(int i, const Context& c) const {
  CellLook look;
  const GridExtras& extras = game_.puz().extras();
  if (game_.isBlack(i)) {
    if (extras.voids.contains(i)) {
      look.kind = CellLook::Kind::voidBlock;
    } else {
      look.kind = CellLook::Kind::block;
      look.background = palette_.block;
    }
    return look;
  }
  Argb background = palette_.square;
  if (auto shade = extras.shades.find(i); shade != extras.shades.end()) {
    background = grid_painter::over(shade->second, 0.6, background);
  }
  if (otherWords_) {
    if (auto other = otherWords_->find(i); other != otherWords_->end()) {
      background = grid_painter::over(other->second, 0.22, background);
    }
  }
  if (c.inRefs[i]) background = palette_.linkedWord;
  if (c.inWord[i]) background = palette_.word;
  if (i == game_.cursor()) background = palette_.cursor;
  look.background = background;
  look.marker = c.markers[i];
  if (otherCursors_ && i != game_.cursor()) {
    if (auto other = otherCursors_->find(i); other != otherCursors_->end()) {
      look.otherCursor = other->second | 0xFF000000u;
    }
  }
  const std::string& fill = game_.fill()[i];
  if (fill.empty()) return look;
  look.text = fill;
  look.pencil = game_.pencil()[i];
  // Only a wrong mark or a checking mode that checks as one types shows a letter wrong;
  // asking the game about every square would compare every answer at each paint.
  const bool wrong = game_.marks()[i] == Mark::wrong || (c.autocheck && game_.showsWrong(i));
  const bool revealed = game_.marks()[i] == Mark::revealed && c.showRevealed;
  if (wrong) {
    look.ink = palette_.wrong;
  } else if (revealed) {
    look.ink = palette_.revealed;
  } else if (look.pencil) {
    look.ink = palette_.pencil;
  } else if (game_.isGiven(i)) {
    look.ink = palette_.number;
  } else {
    look.ink = palette_.letter;
  }
  if (wrong) {
    look.sign = CellLook::Sign::wrong;
  } else if (c.markCorrect && game_.verified()[i]) {
    look.sign = CellLook::Sign::correct;
  } else if (revealed) {
    look.sign = CellLook::Sign::revealed;
  }
  return look;
}

GridLook GridPainter::look() const {
  GridLook g;
  const Context c = context();
  g.cells.reserve(static_cast<std::size_t>(game_.cellCount()));
  for (int i = 0; i < game_.cellCount(); ++i) g.cells.push_back(cellLook(i, c));
  g.wordBreaks = game_.showWordBreaks;
  std::tie(g.highlightedRow, g.highlightedColumn) = grid_painter::highlightedLines(game_);
  return g;
}

std::vector<int> GridPainter::changedCells(const GridLook& before, const GridLook& after) {
  std::vector<int> changed;
  if (before.cells.size() != after.cells.size()) {
    for (int i = 0; i < static_cast<int>(after.cells.size()); ++i) changed.push_back(i);
    return changed;
  }
  for (std::size_t i = 0; i < after.cells.size(); ++i) {
    if (before.cells[i] != after.cells[i]) changed.push_back(static_cast<int>(i));
  }
  return changed;
}

void GridPainter::marks(Glyphs& glyphs, double left, double top,
                        const std::map<std::string, std::string>& m) const {
  for (const auto& [position, s] : m) {
    if (s.empty()) continue;
    const Text& t = texts_->get(s, 600, markSize);
    double x = left + (S - t.width) / 2;
    if (position == "TL" || position == "L" || position == "BL") x = left + 3;
    if (position == "TR" || position == "R" || position == "BR") x = left + S - 3 - t.width;
    double y = top + (S - t.size) / 2;
    if (position == "TL" || position == "T" || position == "TR") y = top + 2;
    if (position == "BL" || position == "B" || position == "BR") y = top + S - 2 - t.size;
    glyphs.add(t, palette_.number, x, y);
  }
}

namespace {

void divide(cairo_t* cr, double left, double top, const std::string& kind) {
  const double right = left + S, bottom = top + S;
  if (kind == "-" || kind == "+") {
    cairo_move_to(cr, left, top + S / 2);
    cairo_line_to(cr, right, top + S / 2);
  }
  if (kind == "|" || kind == "+") {
    cairo_move_to(cr, left + S / 2, top);
    cairo_line_to(cr, left + S / 2, bottom);
  }
  if (kind == "/" || kind == "x") {
    cairo_move_to(cr, left, bottom);
    cairo_line_to(cr, right, top);
  }
  if (kind == "\\" || kind == "x") {
    cairo_move_to(cr, left, top);
    cairo_line_to(cr, right, bottom);
  }
}

}  // namespace

void GridPainter::paint(cairo_t* cr) const {
  const int w = game_.width(), h = game_.height();
  if (w <= 0 || h <= 0) return;
  // The squares that meet the clip, with a margin for what a square draws beyond its
  // sides (bars, ticks, the border).
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  const int c0 = std::max(0, static_cast<int>(std::floor((x0 - 8) / S)));
  const int c1 = std::min(w - 1, static_cast<int>(std::floor((x1 + 8) / S)));
  const int r0 = std::max(0, static_cast<int>(std::floor((y0 - 8) / S)));
  const int r1 = std::min(h - 1, static_cast<int>(std::floor((y1 + 8) / S)));
  if (c0 > c1 || r0 > r1) return;

  texts_->trim();
  cairo_save(cr);
  const Context c = context();
  const GridExtras& extras = game_.puz().extras();
  std::vector<std::pair<int, CellLook>> cells;
  cells.reserve(static_cast<std::size_t>((c1 - c0 + 1) * (r1 - r0 + 1)));
  for (int r = r0; r <= r1; ++r) {
    for (int col = c0; col <= c1; ++col) {
      const int i = r * w + col;
      cells.emplace_back(i, cellLook(i, c));
    }
  }
  auto leftOf = [w](int i) { return (i % w) * S; };
  auto topOf = [w](int i) { return (i / w) * S; };

  // Backgrounds and blocks, one fill per colour. Without voids the plain squares' colour
  // goes under the whole area first.
  const bool voids = !extras.voids.empty();
  if (!voids) {
    cairo_rectangle(cr, c0 * S, r0 * S, (c1 - c0 + 1) * S, (r1 - r0 + 1) * S);
    setColor(cr, palette_.square);
    cairo_fill(cr);
  }
  std::vector<Argb> colors;
  for (const auto& [i, look] : cells) {
    if (look.kind != CellLook::Kind::voidBlock && (voids || look.background != palette_.square) &&
        std::find(colors.begin(), colors.end(), look.background) == colors.end()) {
      colors.push_back(look.background);
    }
  }
  for (Argb color : colors) {
    for (const auto& [i, look] : cells) {
      if (look.kind != CellLook::Kind::voidBlock && look.background == color) {
        cairo_rectangle(cr, leftOf(i), topOf(i), S, S);
      }
    }
    setColor(cr, color);
    cairo_fill(cr);
  }

  // Circles, one stroke each: cairo turns a stroke of many circles into one large
  // polygon, which it scan-converts far more slowly than the circles one by one. Circles
  // stay inside their squares, so the pixels are the same (but for a pixel that two
  // neighbours' circles share at a tiny zoom).
  const std::vector<bool>& circles = game_.puz().circles();
  bool anyCircle = false;
  for (const auto& [i, look] : cells) {
    if (look.kind == CellLook::Kind::white && static_cast<std::size_t>(i) < circles.size() &&
        circles[i]) {
      if (!anyCircle) {
        setColor(cr, palette_.circle);
        cairo_set_line_width(cr, circleLine);
        anyCircle = true;
      }
      cairo_new_sub_path(cr);
      cairo_arc(cr, leftOf(i) + S / 2, topOf(i) + S / 2, circleRadius, 0, 2 * M_PI);
      cairo_stroke(cr);
    }
  }
  // Divided squares, one stroke.
  if (!extras.divided.empty()) {
    for (const auto& [i, look] : cells) {
      if (look.kind != CellLook::Kind::white) continue;
      if (auto d = extras.divided.find(i); d != extras.divided.end()) {
        divide(cr, leftOf(i), topOf(i), d->second);
      }
    }
    setColor(cr, palette_.gridLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }

  // Numbers, corner marks and letters, drawn together; then the letters' signs.
  const std::vector<std::string>& labels = game_.labels();
  Glyphs glyphs;
  for (const auto& [i, look] : cells) {
    if (look.kind != CellLook::Kind::white) continue;
    const double left = leftOf(i), top = topOf(i);
    if (static_cast<std::size_t>(i) < labels.size() && !labels[i].empty()) {
      glyphs.add(texts_->get(labels[i], 600, numberSize), palette_.number, left + 3, top + 2);
    }
    if (auto m = extras.marks.find(i); m != extras.marks.end()) marks(glyphs, left, top, m->second);
    if (look.text.empty()) continue;
    const double size = grid_painter::letterSize(text::utf16Length(look.text));
    const Text& t = texts_->get(look.text, look.pencil ? 400 : 600, size);
    glyphs.add(t, look.ink, left + (S - t.width) / 2, top + letterCentre - size / 2);
  }
  glyphs.draw(cr);
  for (const auto& [i, look] : cells) {
    if (look.sign == CellLook::Sign::none) continue;
    const double left = leftOf(i), top = topOf(i);
    const double right = left + S, bottom = top + S;
    switch (look.sign) {
      case CellLook::Sign::wrong:
        cairo_move_to(cr, left + 6, bottom - 6);
        cairo_line_to(cr, right - 6, top + 6);
        setColor(cr, palette_.wrong, 0.75);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        break;
      case CellLook::Sign::correct:
        cairo_move_to(cr, right - 0.24 * S, bottom - 0.264 * S);
        cairo_line_to(cr, right - 0.176 * S, bottom - 0.192 * S);
        cairo_line_to(cr, right - 0.08 * S, bottom - 0.32 * S);
        setColor(cr, palette_.success);
        cairo_set_line_width(cr, checkLine);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        break;
      case CellLook::Sign::revealed:
        cairo_move_to(cr, right - triangleLeg, top);
        cairo_line_to(cr, right, top);
        cairo_line_to(cr, right, top + triangleLeg);
        cairo_close_path(cr);
        setColor(cr, palette_.revealed);
        cairo_fill(cr);
        break;
      case CellLook::Sign::none:
        break;
    }
  }

  // Clue markers in their words' first squares.
  if (markerGlyph_) {
    for (const auto& [i, look] : cells) {
      if (look.marker < 0) continue;
      cairo_save(cr);
      markerGlyph_(cr, leftOf(i) + 2, topOf(i) + S - 2 - glyphSize, glyphSize,
                   static_cast<ClueMarker>(look.marker));
      cairo_restore(cr);
    }
  }

  // Other players' cursors.
  for (const auto& [i, look] : cells) {
    if (!look.otherCursor) continue;
    const double x = leftOf(i) + 2, y = topOf(i) + 2;
    roundedRectPath(cr, x, y, x + (S - 4), y + (S - 4), 4);
    setColor(cr, look.otherCursor);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }

  // Grid lines and the border, or square outlines when the grid has voids. Straight lines
  // are filled as the rectangles their strokes would cover, which cairo draws far faster.
  // The columns' lines and the rows' are two fills: in one, cairo would first cut the
  // crossing rectangles into thousands of pieces. Where a line covers part of a pixel at
  // a crossing, covering it twice gives the same coverage as once for both lines (to
  // within rounding), as a column's line and a row's line cover independent shares.
  const double width = w * S, height = h * S;
  if (!voids) {
    setColor(cr, palette_.gridLine);
    for (int col = std::max(1, c0); col <= std::min(w - 1, c1 + 1); ++col) {
      cairo_rectangle(cr, col * S - 0.5, 0, 1, height);
    }
    cairo_fill(cr);
    for (int r = std::max(1, r0); r <= std::min(h - 1, r1 + 1); ++r) {
      cairo_rectangle(cr, 0, r * S - 0.5, width, 1);
    }
    cairo_fill(cr);
    // The border, 3 wide, centred on the grid's edge.
    cairo_rectangle(cr, -1.5, -1.5, width + 3, 3);
    cairo_rectangle(cr, -1.5, height - 1.5, width + 3, 3);
    cairo_rectangle(cr, -1.5, -1.5, 3, height + 3);
    cairo_rectangle(cr, width - 1.5, -1.5, 3, height + 3);
    setColor(cr, palette_.block);
    cairo_fill(cr);
  } else {
    constexpr double half = 0.75;  // of the outline's 1.5
    for (const auto& [i, look] : cells) {
      if (look.kind == CellLook::Kind::voidBlock) continue;
      const double left = leftOf(i), top = topOf(i);
      cairo_rectangle(cr, left - half, top - half, S + 2 * half, 2 * half);
      cairo_rectangle(cr, left - half, top + S - half, S + 2 * half, 2 * half);
      cairo_rectangle(cr, left - half, top - half, 2 * half, S + 2 * half);
      cairo_rectangle(cr, left + S - half, top - half, 2 * half, S + 2 * half);
    }
    setColor(cr, palette_.block);
    cairo_fill(cr);
  }

  // Word breaks, then bars.
  auto visible = [&](int i) {
    const int r = i / w, col = i % w;
    return r >= r0 && r <= r1 && col >= c0 && col <= c1;
  };
  if (game_.showWordBreaks) {
    const WordBreaks& breaks = game_.wordBreaks();
    bool any = false;
    for (const auto& [i, sep] : breaks.right) {
      if (i < 0 || i >= game_.cellCount() || !visible(i)) continue;
      const double x = leftOf(i) + S, middle = topOf(i) + S / 2;
      if (sep == "-") {
        cairo_move_to(cr, x - breakTick, middle);
        cairo_line_to(cr, x + breakTick, middle);
      } else {
        cairo_move_to(cr, x, topOf(i));
        cairo_line_to(cr, x, topOf(i) + S);
      }
      any = true;
    }
    for (const auto& [i, sep] : breaks.below) {
      if (i < 0 || i >= game_.cellCount() || !visible(i)) continue;
      const double y = topOf(i) + S, middle = leftOf(i) + S / 2;
      if (sep == "-") {
        cairo_move_to(cr, middle, y - breakTick);
        cairo_line_to(cr, middle, y + breakTick);
      } else {
        cairo_move_to(cr, leftOf(i), y);
        cairo_line_to(cr, leftOf(i) + S, y);
      }
      any = true;
    }
    if (any) {
      setColor(cr, palette_.block);
      cairo_set_line_width(cr, breakLine);
      cairo_stroke(cr);
    }
  }
  if (!extras.barsRight.empty() || !extras.barsBelow.empty()) {
    for (int i : extras.barsRight) {
      if (i < 0 || i >= game_.cellCount() || !visible(i)) continue;
      cairo_move_to(cr, leftOf(i) + S, topOf(i));
      cairo_line_to(cr, leftOf(i) + S, topOf(i) + S);
    }
    for (int i : extras.barsBelow) {
      if (i < 0 || i >= game_.cellCount() || !visible(i)) continue;
      cairo_move_to(cr, leftOf(i), topOf(i) + S);
      cairo_line_to(cr, leftOf(i) + S, topOf(i) + S);
    }
    setColor(cr, palette_.block);
    cairo_set_line_width(cr, barLine);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

EdgeLabels::EdgeLabels(const Game& game, const Palette& palette, Argb playerColor)
    : game_(game), palette_(palette), playerColor_(playerColor) {}

EdgeLabels::~EdgeLabels() = default;

std::size_t EdgeLabels::laidOutTexts() const {
  return texts_ ? texts_->size() : 0;
}

bool EdgeLabels::needsRepaint(const EdgeLabels& old) const {
  return &old.game_ != &game_ || &old.palette_ != &palette_ || old.playerColor_ != playerColor_;
}

void EdgeLabels::paint(cairo_t* cr) const {
  const auto& lines = game_.puz().lines();
  if (!lines) return;
  const auto [row, column] = grid_painter::highlightedLines(game_);
  if (!texts_) texts_ = std::make_unique<LaidOutTexts>();
  texts_->trim();
  auto label = [&](const std::string& s, double cx, double cy, bool highlighted) {
    const double size = text::utf16Length(s) < 4 ? 0.3 * S : 0.22 * S;
    const Text& t = texts_->get(s, highlighted ? 800 : 600, size);
    setColor(cr, highlighted ? playerColor_ : palette_.number);
    t.draw(cr, cx - t.width / 2, cy - size / 2);
  };
  const double band = grid_geometry::edgeBand;
  for (int i = 0; i < game_.height() && i < static_cast<int>(lines->rowLabels.size()); ++i) {
    label(lines->rowLabels[i], bandMiddle, (i + 0.5) * S + band, i == row);
  }
  for (int i = 0; i < game_.width() && i < static_cast<int>(lines->columnLabels.size()); ++i) {
    label(lines->columnLabels[i], (i + 0.5) * S + band, bandMiddle, i == column);
  }
}

}  // namespace quillet
