#pragma once

// A crossword recognised in a printable PDF as .puz bytes, and the pairing of a solution
// PDF's grids with it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf_import/model/pdf_read_result.hpp"

namespace quillet::pdf_to_puz {

// The caps the puzzle readers apply to the texts of a puzzle file.
inline constexpr std::size_t titleMax = 120;
inline constexpr std::size_t authorMax = 120;
inline constexpr std::size_t copyrightMax = 200;
inline constexpr std::size_t notesMax = 600;
inline constexpr std::size_t clueMax = 500;

// The clue texts in .puz order: by number, across before down.
std::vector<std::string> puzClues(const PdfPuzzle& puzzle);
// The puzzle key: the same printed grid and clues give the same key whatever the title,
// author or answers.
std::string puzzleKey(const PdfPuzzle& puzzle);
// The .puz bytes of the puzzle, with "X" in open cells without answers and the puzzle
// marked unchecked when it has none. Throws PuzWriteError or ReadProblem for a puzzle the
// writer refuses.
std::vector<std::uint8_t> toPuz(const PdfPuzzle& puzzle);
// The letters of the first solution grid of `read` that fits the puzzle: same size and
// blocks, the same printed date, a caption naming no other puzzle, every open cell filled.
std::optional<std::vector<std::string>> matchSolution(const PdfPuzzle& puzzle, const PdfRead& read);

}  // namespace quillet::pdf_to_puz
