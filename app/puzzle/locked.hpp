#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {
class PuzFile;
}

// Puzzles whose answers are hidden: scrambled .puz files (unlocked with a 4-digit key)
// and files that carry only salted hashes of the solution.
namespace quillet::locked {

// Whether `key` (0 to 9999) unlocks the scrambled puzzle.
bool keyFits(const PuzFile& puzzle, int key);

// The unscrambled .puz bytes, or nothing when the key does not fit. The result keeps the
// puzzle's key, so progress and statistics stay with it.
std::optional<std::vector<std::uint8_t>> unlockPuz(const PuzFile& puzzle, int key);

// The unscrambled text of letters A to Z.
std::string unscrambleLetters(std::string_view letters, int key);

// The 16-bit .puz region checksum with start value 0 (the format's one checksum routine).
std::uint16_t puzChecksum(std::span<const std::uint8_t> bytes);

// Whether a complete fill matches one of the salted SHA-1 digests in `hash` (the salt
// first). `fill` holds the entered text of every cell; only the blocks (".") of
// `solution` are used.
bool fillMatchesHash(const std::vector<std::string>& fill, std::string_view solution,
                     const std::vector<std::string>& hash);

}  // namespace quillet::locked
