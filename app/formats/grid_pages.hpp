#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Crosswords published as web pages whose grid and words are given apart from each
// other.
//
// Crossword Compiler puzzle pages: a page shows its puzzle from a data file that is
// either the puzzle's JPZ XML or a small script assigning that XML, as one quoted string,
// to `CrosswordPuzzleData`. These functions find a page's data file (or the page's twin
// on the same site, which may name it), recognise and unwrap data files, and turn the
// data into .puz bytes. Pure functions, safe on any thread; every scan of a page is
// linear in its length.
namespace quillet::grid_pages {

// Crossword Compiler data → .puz bytes: arrow-word grids (clue cells) through the arrow
// word reader with `lang` (empty for none), other crosswords through the JPZ reader.
// Throws ReadProblem, or UnsupportedPuzzle as the JPZ reader does.
std::vector<std::uint8_t> crosswordCompilerToPuz(std::span<const std::uint8_t> bytes,
                                                 std::string_view lang);

// The address of a page's data file: a `ccpuz-puzzle-data-…` script's source, else an
// `XMLFILE` assignment of an ".xml" address; kept only on the page's own site.
std::optional<std::string> crosswordCompilerDataLink(std::string_view page,
                                                     std::string_view pageAddress);

// True for at most 4 MiB whose head is Crossword Compiler XML or its script form.
bool looksLikeCrosswordCompiler(std::span<const std::uint8_t> bytes);

// The XML text of a data file, the script form unwrapped. Throws ReadProblem.
std::string _ccXml(std::span<const std::uint8_t> bytes);

// The value of the script string literal whose opening quote stands at byte `quote` of
// `text`. Throws ReadProblem(puzzleFileUnreadable) for an unclosed string or a broken
// "\u" escape.
std::string _jsString(std::string_view text, std::size_t quote);

// Another page of the same site whose last path segment is this page's, alone or
// followed by "-" and more; the first such link of the page, or none.
std::optional<std::string> puzzlePageTwin(std::string_view page, std::string_view pageAddress);

// `link` (HTML entities replaced) resolved against `pageAddress`, without its fragment,
// when it is an http or https address on the page's host; else none.
std::optional<std::string> _sameHost(std::string_view pageAddress, std::string_view link);

// CrosswordLabs pages: a script assigns the grid to `grid`, the clues stand in two
// ordered lists. `_wordsToPuz` turns a grid of answers and a word list into .puz bytes;
// the other word-list readers end in it too.

// One word of a word list.
struct Word {
  bool across = true;
  std::string clue{};           // cleaned
  int length = 0;               // squares
  std::optional<int> number{};  // printed with the clue
  int start = 0;                // cell index of the first square
};

// The .puz bytes of a grid of answers (`cells`: width × height, none for a block) and
// its words. Every word must fill one slot of the grid; slots without a word are left
// out of the numbering; printed numbers become labels when every clued start has one
// and they differ from standard numbering. Throws ReadProblem(theCluesDontMatchGrid).
std::vector<std::uint8_t> _wordsToPuz(int width, int height,
                                      const std::vector<std::optional<std::string>>& cells,
                                      const std::vector<Word>& words, std::string_view lang,
                                      std::string_view title, std::string_view author = {});

// A clue of a page: tags of at most 300 characters replaced by a space, HTML entities
// replaced, cleaned to 500 characters.
std::string _pageClue(std::string_view text);

// CrosswordLabs page → .puz bytes; `lang` a language code or empty. Throws ReadProblem.
std::vector<std::uint8_t> crosswordLabsToPuz(std::span<const std::uint8_t> bytes,
                                             std::string_view lang);

// 1 byte to 4 MiB, not "{" first, with a grid assignment and an across or down list.
bool looksLikeCrosswordLabs(std::span<const std::uint8_t> bytes);

// The https link of a CrosswordLabs puzzle embedded in another page's iframe, or none.
std::optional<std::string> crosswordLabsEmbedLink(std::string_view text);

}  // namespace quillet::grid_pages
