#pragma once

// What the puzzle info dialog and the puzzle intro compute about a puzzle without a
// screen: the puzzle languages the program names, the language pill of the band, the
// web links in a note, word counts, the layout of the info tiles, and the small
// pictures (grid pattern, grid motif, progress ring) drawn with cairo.

#include <cairo.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/library_feed.hpp"

namespace quillet {

class PuzFile;

// The thirteen puzzle languages with their own names, in menu order.
const std::vector<std::pair<std::string, std::string>>& puzzleLanguageNames();
// The own name of a language code of that table, or none.
std::optional<std::string> puzzleLanguageName(std::string_view code);

// The code of the language pill of a puzzle's band, or none when no pill is shown: the
// puzzle's language must be one of the named thirteen and differ from the feed's.
std::optional<std::string> languagePill(const std::optional<std::string>& puzzleLanguage,
                                        const std::optional<LibraryFeed>& feed);

// The puzzle language as the language row holds it: "unknown" without a language, the
// base code when it is one of the thirteen, else the value unchanged.
std::string languageRowValue(const std::optional<std::string>& puzzleLanguage);
// The drop-down's values: "unknown", the thirteen codes, then `value` when it is neither.
std::vector<std::string> languageRowItems(const std::string& value);

// A piece of a note: plain text or a web address.
struct NoteSpan {
  std::string text;
  bool link = false;
  bool operator==(const NoteSpan&) const = default;
};
// The text cut at its web addresses: "http://" or "https://" and what follows up to a
// blank or one of < > ( ) ", without closing punctuation (. , ; : ! ?) at its end.
std::vector<NoteSpan> noteSpans(std::string_view text);

// Across and down words by the grid alone: a word starts at an open square with a block
// or the edge before it and an open square after it. Bars and extras are not looked at.
struct WordCounts {
  int across = 0;
  int down = 0;
  bool operator==(const WordCounts&) const = default;
};
WordCounts patternWordCounts(const PuzFile& puzzle);

// How many clues the puzzle has in all its clue lists: the standard across and down
// clues and the words of every clue group (a marching-bands puzzle has only groups).
int clueCount(const PuzFile& puzzle);

// The info dialog's tiles: how many stand in a row for a width and text scale, and the
// rows that `n` tiles make (a row of one lying tile is marked).
int infoTileColumns(double maxWidth, double textScale);
struct TileRow {
  int first = 0;
  int count = 0;
  bool lying = false;
  bool operator==(const TileRow&) const = default;
};
std::vector<TileRow> infoTileRows(int n, int columns);

// The intro's pattern side for the width its row has (72 when compact).
int introPatternSide(double rowWidth, bool compact);
// Whether the intro's pattern and chips stand side by side in a row that wide.
bool introPatternBeside(double rowWidth, bool compact, double textScale);

// The grid drawn square by square: the first ⌈w·h·t⌉ squares of the puzzle in reading
// order, on a canvas `width` × `height`. Fixed colours, whatever the theme.
void paintGridPattern(cairo_t* cr, double width, double height, const PuzFile& puzzle,
                      double drawn);
// The band's decorative 4 × 4 grid in white, in a square `side` wide.
void paintGridMotif(cairo_t* cr, double side);
// The progress ring: a faint full track and an arc from the top for `value` (0..1).
void paintProgressRing(cairo_t* cr, double width, double height, double value, unsigned int argb);

// The text scale factor the intro and the info tiles use: the app's scaled size of
// 14 px text divided by 14.
double textScaleFactor(double platformFactor);

}  // namespace quillet

namespace quillet {

// A whole percentage in the locale's percent format ("42%", "42 %" …).
std::string percentText(int percent, const std::string& locale);

}  // namespace quillet
