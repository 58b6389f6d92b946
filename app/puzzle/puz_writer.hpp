#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/grid_extras.hpp"
#include "puzzle/numbering.hpp"

namespace quillet {

// The inputs of `writePuz`. `cells` and `circles` hold width × height entries,
// row-major; an absent cell is a block, an open cell holds a non-empty answer. `clues`
// are in Across Lite order. Texts are expected cleaned and capped by the caller.
struct PuzContent {
  int width = 0;
  int height = 0;
  std::vector<std::optional<std::string>> cells{};
  std::vector<bool> circles{};
  std::string title{};
  std::string author{};
  std::string copyright{};
  std::vector<std::string> clues{};
  std::string notes{};
  std::optional<GridExtras> extras{};
};

// Input `writePuz` refuses instead of writing a file the reader would misread.
class PuzWriteError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The one writer of the .puz format; every puzzle reader of the program ends here.
namespace ipuz {

// The .puz bytes of `content`, with the program's own section for what .puz cannot
// hold. Throws PuzWriteError for input that cannot be written faithfully, and
// ReadProblem(Why::fileTooLarge) when the file would exceed the 1 MiB the reader accepts.
std::vector<std::uint8_t> writePuz(const PuzContent& content);
// The same with the clues given apart, for readers that keep their clue texts elsewhere;
// `content.clues` is not read.
std::vector<std::uint8_t> writePuz(const PuzContent& content,
                                   std::span<const std::string_view> clues);

// The standard numbering of a bare grid (`blocks`: width × height flags), the numbering
// the reader gives the same grid written blank; every word start maps to an empty clue.
// Throws the reader's ReadProblem for a size outside 1..60.
Numbering gridShape(int width, int height, const std::vector<bool>& blocks,
                    const std::set<int>& barsRight, const std::set<int>& barsBelow);

// `bytes` with their extras' language set to `language` (none removes it), or the
// input itself when it cannot or need not be changed.
std::vector<std::uint8_t> puzWithLanguage(std::span<const std::uint8_t> bytes,
                                          const std::optional<std::string>& language);

// The text reduced to at most 10 characters A-Z and 0-9 (Latin-1 accents folded).
std::string asciiAnswer(std::string_view text);

// The letters of one cell's answer: upper-cased, composed, only square characters, at
// most 10 of them.
std::string answerLetters(std::string_view value);

}  // namespace ipuz
}  // namespace quillet
