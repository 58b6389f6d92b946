/*
 * Draws the share card with cairo and Pango at fixed places in a 1080 by 1350 space, and turns
 * pictures into PNG bytes and back. renderShareCard() makes the surface and has draw() paint it
 * from the background up, so later parts lie on top. The geometry and colour choices (gridBox(),
 * cell(), chipLayout()) are worked out apart from the drawing, from plain data. Text goes through
 * paragraph() both when measured and when drawn, which keeps the chips' widths true to their
 * names.
 */
#include "game/finish/share_card.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "about/web_site.hpp"
#include "game/grid/paint_shapes.hpp"
#include "game/model/game.hpp"
#include "game/solver/time_format.hpp"
#include "l10n/app_localizations.hpp"
#include "platform/text.hpp"

namespace quillet {

namespace share_card {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTextLeft = 80;
constexpr double kTextWidth = 920;
constexpr double kNameWidth = 300;
constexpr double kChipGap = 36;
constexpr double kChipExtra = 44;  // the dot and the space before the name
constexpr double kLineWidth = 920;

constexpr Argb kBlock = 0xFF1E1B2E;
constexpr Argb kNobody = 0xFFD4D2E0;
constexpr Argb kStranger = 0xFFB9B6C9;
constexpr Argb kTeam = 0xFFFDE68A;
constexpr Argb kWhite = 0xFFFFFFFF;

// `opacity` scales the colour's own alpha, so an opaque white at 0.85 is drawn with alpha 0.85.
void setColor(cairo_t* cr, Argb c, double opacity = 1.0) {
  cairo_set_source_rgba(cr, color::red(c) / 255.0, color::green(c) / 255.0, color::blue(c) / 255.0,
                        color::alpha(c) / 255.0 * opacity);
}

struct LayoutFree {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using Layout = std::unique_ptr<PangoLayout, LayoutFree>;

// Sizes and widths are in the card's units. `lines` is the most lines kept before the text is cut
// with "…".
struct Paragraph {
  double size = 0;
  int weight = 700;
  int lines = 2;
  double width = kTextWidth;
  bool centred = true;
};

// Pango takes only well-formed UTF-8.
std::string wellFormed(std::string_view s) {
  if (text::isValidUtf8(s)) return std::string(s);
  // Text that is not valid is decoded to code points and encoded again rather than refused, so a
  // damaged title still gets drawn.
  return text::toUtf8(text::codePoints(s));
}

Layout paragraph(cairo_t* cr, std::string_view content, const Paragraph& p) {
  Layout layout(pango_cairo_create_layout(cr));
  // Unhinted metrics: the card measures and draws alike on every screen and in tests.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options);
  cairo_font_options_destroy(options);
  // The layout was made before its context got the new font options, so it must be told to drop
  // what it has worked out.
  pango_layout_context_changed(layout.get());
  PangoFontDescription* font = pango_font_description_from_string("Sans");
  // An absolute size is not scaled by the screen's resolution: 58 stays 58 card units everywhere.
  pango_font_description_set_absolute_size(font, p.size * PANGO_SCALE);
  pango_font_description_set_weight(font, static_cast<PangoWeight>(p.weight));
  pango_layout_set_font_description(layout.get(), font);
  pango_font_description_free(font);
  pango_layout_set_width(layout.get(), static_cast<int>(p.width * PANGO_SCALE));
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  // Pango reads a negative height as a number of lines per paragraph, so -2 cuts after the second
  // line; a positive value would be a height in Pango units.
  pango_layout_set_height(layout.get(), -p.lines);
  pango_layout_set_alignment(layout.get(), p.centred ? PANGO_ALIGN_CENTER : PANGO_ALIGN_LEFT);
  const std::string valid = wellFormed(content);
  pango_layout_set_text(layout.get(), valid.c_str(), static_cast<int>(valid.size()));
  return layout;
}

void drawText(cairo_t* cr, std::string_view content, double y, const Paragraph& p, Argb c,
              double opacity = 1.0, double x = kTextLeft) {
  Layout layout = paragraph(cr, content, p);
  setColor(cr, c, opacity);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout.get());
}

Paragraph nameParagraph() {
  return {.size = 34, .weight = 600, .lines = 1, .width = kNameWidth, .centred = false};
}

// The width of the name as drawn. A name cut with "…" ends where its ink ends: the
// layout's own extents then span the whole room it was cut to.
double drawnWidth(cairo_t* cr, std::string_view name) {
  Layout layout = paragraph(cr, name, nameParagraph());
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout.get(), &ink, &logical);
  // `ink.x` is added because the ink need not start at the layout's left edge.
  const int width = pango_layout_is_ellipsized(layout.get()) ? ink.x + ink.width : logical.width;
  return std::clamp(static_cast<double>(width) / PANGO_SCALE, 0.0, kNameWidth);
}

void background(cairo_t* cr) {
  // The gradient runs from the top left corner to the bottom right one.
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, kWidth, kHeight);
  const std::pair<double, Argb> stops[] = {{0, 0xFF5B21B6}, {0.55, 0xFF4F46E5}, {1, 0xFF0284C7}};
  for (const auto& [at, c] : stops) {
    cairo_pattern_add_color_stop_rgb(gradient, at, color::red(c) / 255.0, color::green(c) / 255.0,
                                     color::blue(c) / 255.0);
  }
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
}

void grid(cairo_t* cr, const ShareCardData& data) {
  const Game& game = *data.game;
  const GridBox box = gridBox(game.width(), game.height());
  const double d = box.square;
  // The white plate reaches 24 units past the grid on every side.
  roundedRectPath(cr, box.left - 24, box.top - 24, box.left + box.width + 24,
                  box.top + box.height + 24, 36);
  setColor(cr, kWhite);
  cairo_fill(cr);
  for (int i = 0; i < game.cellCount(); ++i) {
    const Cell c = cell(data, i);
    // Cells are numbered row by row: in a grid 15 wide, cell 32 is in column 2 of row 2, both
    // counted from 0.
    const double x = box.left + (i % game.width()) * d;
    const double y = box.top + (i / game.width()) * d;
    switch (c.kind) {
      case Cell::Kind::none:
        // This continues the loop, not just the switch, so a void skips the fill and leaves the
        // white plate showing.
        continue;
      case Cell::Kind::block:
        // Blocks fill their whole cell, so neighbouring ones join up, while squares are inset by
        // 8% on each side and stay apart.
        cairo_rectangle(cr, x, y, d, d);
        break;
      case Cell::Kind::square:
        roundedRectPath(cr, x + 0.08 * d, y + 0.08 * d, x + 0.92 * d, y + 0.92 * d, 0.14 * d);
        break;
    }
    setColor(cr, c.color);
    cairo_fill(cr);
  }
}

void chips(cairo_t* cr, const ShareCardData& data) {
  std::vector<double> widths;
  for (const CardPlayer& player : data.players) widths.push_back(drawnWidth(cr, player.name));
  for (const Chip& chip : chipLayout(widths)) {
    // The chip carries its player's index because chipLayout() may leave players out at the end.
    const CardPlayer& player = data.players[chip.player];
    // Drawing the previous chip's name leaves a current point behind, and cairo_arc would join it
    // to the dot with a line.
    cairo_new_path(cr);
    cairo_arc(cr, chip.x + 15, chip.y + 22, 15, 0, 2 * kPi);
    setColor(cr, kWhite);
    cairo_fill(cr);
    // The coloured disc of radius 12 on the white one of 15 leaves a white ring 3 wide.
    cairo_arc(cr, chip.x + 15, chip.y + 22, 12, 0, 2 * kPi);
    setColor(cr, player.color);
    cairo_fill(cr);
    drawText(cr, player.name, chip.y, nameParagraph(), kWhite, 1.0, chip.x + kChipExtra);
  }
}

}  // namespace

GridBox gridBox(int columns, int rows) {
  GridBox box;
  // The 1 keeps an empty grid from dividing by zero.
  const int longer = std::max({columns, rows, 1});
  box.square = 620.0 / longer;
  box.width = columns * box.square;
  box.height = rows * box.square;
  box.left = (kWidth - box.width) / 2;
  // A grid of 15 by 10 has squares of about 41.3 and a height of about 413.3, so it starts at 350
  // + 103.3 = 453.3.
  box.top = 350 + (620 - box.height) / 2;
  return box;
}

Cell cell(const ShareCardData& data, int index) {
  const Game& game = *data.game;
  const auto i = static_cast<std::size_t>(index);
  // The order of the tests matters: a void is left out before anything else is asked, and a block
  // never gets as far as the question of who filled it.
  if (game.puz().extras().voids.contains(index)) return {};
  if (game.isBlack(index)) return {Cell::Kind::block, kBlock};
  const std::optional<std::string>& by = game.filledBy()[i];
  // A revealed or given square counts as nobody's even if a player is recorded for it.
  if (game.marks()[i] == Mark::revealed || game.isGiven(index) || !by || by->empty()) {
    return {Cell::Kind::square, kNobody};
  }
  // This colour stays when the recorded id matches none of the card's players.
  Argb c = kStranger;
  for (const CardPlayer& player : data.players) {
    if (player.id == *by) c = player.color;  // the later of two with one id counts
  }
  return {Cell::Kind::square, c};
}

// Fills lines from the left first and places them afterwards, since a line can be centred only
// once its total width is known. The widths must be in the players' order, because each chip's
// `player` is the position of its width here.
std::vector<Chip> chipLayout(const std::vector<double>& nameWidths) {
  std::vector<std::vector<Chip>> lines;
  double lineWidth = 0;
  for (std::size_t k = 0; k < nameWidths.size(); ++k) {
    const double width = std::min(nameWidths[k], kNameWidth) + kChipExtra;
    // With three names of 300, each chip is 344 wide: two take 344 + 36 + 344 = 724, and a third
    // would make 1104, over 920, so it opens the second line.
    if (lines.empty() || (!lines.back().empty() && lineWidth + kChipGap + width > kLineWidth)) {
      // Stopping here, rather than trying later names, keeps the players shown an unbroken run
      // from the first.
      if (lines.size() == 2) break;
      lines.emplace_back();
      lineWidth = 0;
    } else {
      lineWidth += kChipGap;
    }
    lines.back().push_back({k, 0, 0, width});
    lineWidth += width;
  }
  std::vector<Chip> out;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    // A line gets a chip as soon as it is made, so its size is at least 1 and the subtraction
    // cannot wrap round.
    double total = kChipGap * static_cast<double>(lines[l].size() - 1);
    for (const Chip& chip : lines[l]) total += chip.width;
    double x = (kWidth - total) / 2;
    for (Chip chip : lines[l]) {
      chip.x = x;
      chip.y = 1092 + 52.0 * static_cast<double>(l);
      x += chip.width + kChipGap;
      out.push_back(chip);
    }
  }
  return out;
}

std::string timeAndPlayers(const ShareCardData& data, const AppLocalizations& messages) {
  const std::string company =
      data.together() ? messages.sharePlayers(static_cast<long long>(data.players.size()))
                      : messages.shareSolo();
  return messages.shareTimeAndPlayers(formatTime(data.seconds), company);
}

std::vector<double> nameWidths(const ShareCardData& data) {
  // Pango needs a cairo context to measure with, so a one-pixel surface stands in; nothing is
  // painted on it.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  std::vector<double> widths;
  for (const CardPlayer& player : data.players) widths.push_back(drawnWidth(cr, player.name));
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return widths;
}

void draw(cairo_t* cr, const ShareCardData& data, const AppLocalizations& messages) {
  // The save and restore pair gives the caller back its own colour source and other state.
  cairo_save(cr);
  background(cr);
  drawText(cr, messages.shareSolvedHeading(), 70, {.size = 34, .weight = 800, .lines = 1}, kWhite,
           0.85);
  drawText(cr, data.title.empty() ? messages.shareUntitled() : data.title, 126,
           {.size = 58, .weight = 800, .lines = 2}, kWhite);
  if (data.team && !data.team->empty()) {
    drawText(cr, *data.team, 266, {.size = 40, .weight = 800, .lines = 1}, kTeam);
  }
  // Without a game the grid's room stays empty; the texts below have fixed places and do not move
  // up.
  if (data.game) grid(cr, data);
  drawText(cr, timeAndPlayers(data, messages), 1026, {.size = 44, .weight = 700, .lines = 1},
           kWhite);
  if (data.together()) chips(cr, data);
  drawText(cr,
           data.together() ? messages.shareSolvedTogetherFooter() : messages.shareSolvedFooter(),
           1230, {.size = 38, .weight = 800, .lines = 1}, kWhite);
  drawText(cr, site::domain(), 1280, {.size = 28, .weight = 600, .lines = 1}, kWhite, 0.8);
  cairo_restore(cr);
}

// Only the last four bytes are compared: "solve.PNG" is kept, while "solve.jpg" becomes
// "solve.jpg.png".
std::filesystem::path pngPath(const std::filesystem::path& chosen) {
  const std::string name = chosen.string();
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (tail == ".png") return chosen;
  }
  return std::filesystem::path(name + ".png");
}

}  // namespace share_card

std::vector<std::uint8_t> renderShareCard(const ShareCardData& data,
                                          const AppLocalizations& messages) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, share_card::kWidth, share_card::kHeight);
  cairo_t* cr = cairo_create(surface);
  share_card::draw(cr, data, messages);
  cairo_destroy(cr);
  std::vector<std::uint8_t> bytes;
  // Cairo hands over the PNG in pieces, so the callback appends each one to `bytes`, which reaches
  // it through the closure pointer.
  const cairo_status_t status = cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
        out->insert(out->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  // The surface is released before the status is looked at, so the throw does not leak it.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("share card: ") + cairo_status_to_string(status));
  }
  return bytes;
}

cairo_surface_t* decodePng(std::span<const std::uint8_t> png) {
  struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
  } reader{png};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        // `at` never passes the end, so the subtraction cannot wrap round. Asking for more than is
        // left is an error, which is how cut-off data ends in a surface in an error state.
        if (length > r->bytes.size() - r->at) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->bytes.data() + r->at, length, data);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

std::string shareCardFileName(std::string_view title, const AppLocalizations& messages) {
  std::string kept;
  for (char c : title) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    // The test goes byte by byte, and no byte of a non-ASCII letter passes it, so "Café 5" becomes
    // "Caf 5".
    if (letter || digit || c == ' ' || c == '.' || c == '_' || c == '-') kept += c;
  }
  const std::size_t first = kept.find_first_not_of(' ');
  // Only the outer spaces go; those inside the title stay. A title of nothing but spaces ends up
  // empty and takes the fallback name below.
  kept =
      first == std::string::npos ? "" : kept.substr(first, kept.find_last_not_of(' ') - first + 1);
  if (kept.empty()) kept = "QUILLET";
  return messages.shareFileName(kept) + ".png";
}

}  // namespace quillet
