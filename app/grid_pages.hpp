#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace quillet::grid_pages
