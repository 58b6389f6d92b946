#pragma once

// Answers from a solution PDF for a puzzle that is already a puzzle file: the solution
// grid that fits it, and the puzzle file rewritten with those answers under its old key.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/model/pdf_read_result.hpp"

namespace quillet {
class PuzFile;
}

namespace quillet::pdf_puzzle {

// The letters (one text per cell, row-major) of the first solution grid of `read` with the
// puzzle's size and blocks, whose caption names no other puzzle and which has a letter in
// every open cell; none when no grid is such. No date is compared.
std::optional<std::vector<std::string>> solutionForPuz(const PuzFile& puzzle, const PdfRead& read);

// The bytes of the same puzzle with `letters` as its answers: same texts, clues, circles
// and extras, with the old key kept and checking turned on. None when the letters do not
// fit the grid or the writer refuses them.
std::optional<std::vector<std::uint8_t>> puzWithAnswers(const PuzFile& puzzle,
                                                        const std::vector<std::string>& letters);

}  // namespace quillet::pdf_puzzle
