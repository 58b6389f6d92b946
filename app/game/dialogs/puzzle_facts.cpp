/*
 * Works out facts about a puzzle from plain values and draws its small pictures on a cairo context
 * that the caller supplies. The language functions share one table of codes and names, so the
 * pill, the row's value and the drop-down agree on which languages are known. The layout functions
 * turn widths and text scales into counts and sizes without touching a widget. Apart from the
 * language table and a number format kept per thread, nothing is remembered between calls.
 */
#include "game/dialogs/puzzle_facts.hpp"

#include <algorithm>
#include <cmath>

#include "game/grid/paint_shapes.hpp"
#include "puzzle/answer_check.hpp"
#include "puzzle/puz_file.hpp"
#include "sources/catalog/feed_languages.hpp"
#include "theme/text_scaling.hpp"

namespace quillet {

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A character a web address may hold.
bool linkChar(char c) {
  // Works on bytes and excludes only ASCII ones, so the bytes of a UTF-8 letter such as é all pass
  // and an address is never cut inside a character.
  return !isBlank(c) && c != '<' && c != '>' && c != '(' && c != ')' && c != '"';
}

// A character a web address may end with.
bool linkEnd(char c) {
  return linkChar(c) && c != '.' && c != ',' && c != ';' && c != ':' && c != '!' && c != '?';
}

// The top byte of `argb` is ignored; transparency comes from `opacity` alone.
void setSource(cairo_t* cr, unsigned int argb, double opacity = 1) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, opacity);
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& puzzleLanguageNames() {
  static const std::vector<std::pair<std::string, std::string>> names{
      {"en", "English"},  {"fr", "Français"},  {"de", "Deutsch"},    {"es", "Español"},
      {"it", "Italiano"}, {"pt", "Português"}, {"nl", "Nederlands"}, {"da", "Dansk"},
      {"nb", "Norsk"},    {"sv", "Svenska"},   {"fi", "Suomi"},      {"pl", "Polski"},
      {"ru", "Русский"}};
  return names;
}

std::optional<std::string> puzzleLanguageName(std::string_view code) {
  for (const auto& [c, name] : puzzleLanguageNames()) {
    if (c == code) return name;
  }
  return std::nullopt;
}

// Returns a code, not a name. A puzzle language that cannot be read or is not in the table gives
// no pill. A feed without a language hides nothing.
std::optional<std::string> languagePill(const std::optional<std::string>& puzzleLanguage,
                                        const std::optional<LibraryFeed>& feed) {
  if (!puzzleLanguage) return std::nullopt;
  auto code = answer_check::languageCode(*puzzleLanguage);
  if (!code || !puzzleLanguageName(*code)) return std::nullopt;
  // Both sides are turned into badge codes before comparing, so two spellings that share a badge
  // count as the same language.
  if (feed && feed->language &&
      feed_badge::languageBadgeCode(*feed->language) == feed_badge::languageBadgeCode(*code)) {
    return std::nullopt;
  }
  return code;
}

std::string languageRowValue(const std::optional<std::string>& puzzleLanguage) {
  if (!puzzleLanguage) return "unknown";
  auto code = answer_check::languageCode(*puzzleLanguage);
  if (code && puzzleLanguageName(*code)) return *code;
  return *puzzleLanguage;
}

std::vector<std::string> languageRowItems(const std::string& value) {
  std::vector<std::string> items{"unknown"};
  for (const auto& [code, name] : puzzleLanguageNames()) items.push_back(code);
  // A value outside the table is added at the end so the drop-down can show it as selected; one
  // already listed is not repeated.
  if (std::find(items.begin(), items.end(), value) == items.end()) items.push_back(value);
  return items;
}

std::vector<NoteSpan> noteSpans(std::string_view text) {
  std::vector<NoteSpan> spans;
  std::size_t plainFrom = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t prefix = 0;
    if (text.substr(i, 7) == "http://") {
      prefix = 7;
    } else if (text.substr(i, 8) == "https://") {
      prefix = 8;
    }
    if (prefix == 0) {
      ++i;
      continue;
    }
    std::size_t run = i + prefix;
    while (run < text.size() && linkChar(text[run])) ++run;
    // The address ends at the last character that may end one, with at least one
    // character before it.
    std::size_t end = run;
    while (end > i + prefix + 1 && !linkEnd(text[end - 1])) --end;
    if (end < i + prefix + 2 || !linkEnd(text[end - 1])) {
      ++i;
      continue;
    }
    if (i > plainFrom) spans.push_back({std::string(text.substr(plainFrom, i - plainFrom)), false});
    spans.push_back({std::string(text.substr(i, end - i)), true});
    plainFrom = i = end;
  }
  if (plainFrom < text.size()) spans.push_back({std::string(text.substr(plainFrom)), false});
  return spans;
}

WordCounts patternWordCounts(const PuzFile& puzzle) {
  const int w = puzzle.width(), h = puzzle.height();
  const std::string& s = puzzle.solution();
  // Squares past the end of the solution string count as blocks, so a short string is never read
  // out of bounds.
  auto open = [&](int row, int column) {
    const auto index = static_cast<std::size_t>(row * w + column);
    return index < s.size() && s[index] != '.';
  };
  WordCounts counts;
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      if (!open(row, column)) continue;
      // A row "AB.C" counts one word: A starts it, B has an open square before it, and C stands
      // alone. The edge tests must come before open(), because column w would be read as the first
      // square of the next row.
      if ((column == 0 || !open(row, column - 1)) && column < w - 1 && open(row, column + 1)) {
        ++counts.across;
      }
      if ((row == 0 || !open(row - 1, column)) && row < h - 1 && open(row + 1, column)) {
        ++counts.down;
      }
    }
  }
  return counts;
}

int clueCount(const PuzFile& puzzle) {
  std::size_t count = puzzle.extras().standardWords ? puzzle.clues().size() : 0;
  for (const ClueGroup& group : puzzle.extras().groups) count += group.words.size();
  return static_cast<int>(count);
}

// The 8 is the gap between tiles, added to the width too because a row has one gap fewer than
// tiles. At scale 1 two tiles need 2 * 112 + 8 = 232 px; at scale 2 and above they need 2 * 144 +
// 8 = 296. The answer is 1 or 2 whatever the width.
int infoTileColumns(double maxWidth, double textScale) {
  const double a = std::clamp(textScale - 1, 0.0, 1.0);
  const int columns = static_cast<int>(std::floor((maxWidth + 8) / (a * 32 + 112 + 8)));
  return std::clamp(columns, 1, 2);
}

// Finds the number of rows first, then spreads the tiles evenly over them: 4 tiles at 3 columns
// become 2 and 2, not 3 and 1. `columns` must be at least 1, as it is a divisor.
std::vector<TileRow> infoTileRows(int n, int columns) {
  std::vector<TileRow> rows;
  if (n <= 0) return rows;
  const int rowCount = (n + columns - 1) / columns;
  const int b = (n + rowCount - 1) / rowCount;
  for (int r = 0; r < rowCount; ++r) {
    // One tile left over in the last row is marked as lying: 5 tiles in 2 columns give 2, 2 and a
    // lying one starting at 4. A single tile in all has b = 1 and is not marked.
    if (b > 1 && b * r + 1 == n) {
      rows.push_back({b * r, 1, true});
    } else {
      rows.push_back({b * r, std::min(b, n - b * r), false});
    }
  }
  return rows;
}

int introPatternSide(double rowWidth, bool compact) {
  if (compact) return 72;
  if (rowWidth < 360) return 96;
  if (rowWidth < 480) return 120;
  return 152;
}

// Larger text needs a wider row: at scale 1.5 the limit rises by 30, to 330 px, or 250 when
// compact.
bool introPatternBeside(double rowWidth, bool compact, double textScale) {
  return rowWidth >= (compact ? 220 : 300) + (textScale - 1) * 60;
}

double textScaleFactor(double platformFactor) {
  return TextScaling::app(platformFactor, 14) / 14;
}

// Squares stay square and the grid is centred: 15 by 10 squares on a 150 by 150 canvas are 10 px
// each, with 25 px free above and below. The grey laid down first shows through as grid lines and
// as the squares not yet drawn.
void paintGridPattern(cairo_t* cr, double width, double height, const PuzFile& puzzle,
                      double drawn) {
  const int w = puzzle.width(), h = puzzle.height();
  if (w < 1 || h < 1) return;
  const double c = std::min(width, height) / std::max(w, h);
  const double x0 = (width - w * c) / 2, y0 = (height - h * c) / 2;
  const double x1 = x0 + w * c, y1 = y0 + h * c;
  cairo_save(cr);
  roundedRectPath(cr, x0, y0, x1, y1, 0.6 * c);
  cairo_clip(cr);
  setSource(cr, 0xFF9A97AD);
  cairo_rectangle(cr, x0, y0, w * c, h * c);
  cairo_fill(cr);
  const double g = c > 6 ? 1 : 0.5;
  const std::string& solution = puzzle.solution();
  // Rounds up, so half of a 15 by 15 grid (112.5) draws 113 squares. The tiny subtraction keeps a
  // product that floating point leaves just above a whole number from adding a square.
  const auto total = static_cast<std::size_t>(
      std::ceil(static_cast<double>(w) * h * std::clamp(drawn, 0.0, 1.0) - 1e-9));
  const std::size_t count = std::min(total, solution.size());
  for (std::size_t i = 0; i < count; ++i) {
    const int row = static_cast<int>(i) / w, column = static_cast<int>(i) % w;
    setSource(cr, solution[i] == '.' ? 0xFF1E1B2E : 0xFFFFFFFF);
    cairo_rectangle(cr, x0 + column * c + g / 2, y0 + row * c + g / 2, c - g, c - g);
    cairo_fill(cr);
  }
  // Drops the clip before the outline is stroked; with it, the outer half of the 2 px line would
  // be cut away.
  cairo_restore(cr);
  roundedRectPath(cr, x0, y0, x1, y1, 0.6 * c);
  setSource(cr, 0xFF1E1B2E);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
}

// Four squares and three gaps of 3 px fill the side: 73 px gives (73 - 9) / 4 = 16 px squares.
// Four positions are left empty and one square is brighter. `side` must be above 9 for the squares
// to have any size.
void paintGridMotif(cairo_t* cr, double side) {
  const double c = (side - 9) / 4;
  for (int i = 0; i < 16; ++i) {
    if (i == 1 || i == 7 || i == 8 || i == 14) continue;
    const int column = i % 4, row = i / 4;
    const double x = column * (c + 3), y = row * (c + 3);
    roundedRectPath(cr, x, y, x + c, y + c, 4);
    cairo_set_source_rgba(cr, 1, 1, 1, i == 5 ? 0.26 : 0.12);
    cairo_fill(cr);
  }
}

void paintProgressRing(cairo_t* cr, double width, double height, double value, unsigned int argb) {
  // The line is 4 px wide and centred on the radius, so 2 px are kept free on each side: a 44 px
  // canvas gives radius 20 and an outer edge at 22. Canvases of 8 px or less draw nothing.
  const double side = std::min(width, height) - 4;
  if (side <= 4) return;
  const double r = side / 2;
  const double cx = width / 2, cy = height / 2;
  cairo_set_line_width(cr, 4);
  setSource(cr, argb, 0.25);
  cairo_new_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  cairo_stroke(cr);
  value = std::clamp(value, 0.0, 1.0);
  // With round caps even an arc of no length would leave a dot, so zero draws only the track.
  if (value > 0) {
    setSource(cr, argb);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_path(cr);
    // Angles start at three o'clock and grow clockwise, so -M_PI / 2 is the top; a value of 0.25
    // ends at angle 0, on the right.
    cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + value * 2 * M_PI);
    cairo_stroke(cr);
  }
}

}  // namespace quillet

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

namespace quillet {

std::string percentText(int percent, const std::string& locale) {
  // Making the format costs far more than using it: the last locale's is kept, per thread.
  thread_local std::string madeFor;
  thread_local std::unique_ptr<icu::NumberFormat> format;
  // Only one format is kept, so switching between two locales rebuilds it each time. After a
  // failure the pointer is null and the next call tries again.
  if (!format || madeFor != locale) {
    UErrorCode status = U_ZERO_ERROR;
    format.reset(icu::NumberFormat::createPercentInstance(icu::Locale(locale.c_str()), status));
    if (U_FAILURE(status)) format.reset();
    madeFor = locale;
  }
  // Without a format the number is still shown, as plain digits and a percent sign.
  if (!format) return std::to_string(percent) + "%";
  icu::UnicodeString out;
  // The percent format multiplies by 100 itself, so 42 goes in as 0.42.
  format->format(percent / 100.0, out);
  std::string text;
  out.toUTF8String(text);
  return text;
}

}  // namespace quillet
