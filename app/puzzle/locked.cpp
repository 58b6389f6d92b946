#include "puzzle/locked.hpp"

#include <algorithm>
#include <array>

#include "platform/crypto.hpp"
#include "platform/text.hpp"
#include "puzzle/grid_extras.hpp"
#include "puzzle/puz_file.hpp"
#include "puzzle/puz_layout.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::locked {

namespace {

// The key's four decimal digits, thousands first.
std::array<int, 4> _digits(int key) {
  key = std::clamp(key, 0, 9999);
  return {key / 1000, key / 100 % 10, key / 10 % 10, key % 10};
}

// The letters of the open cells, column by column, each from the top.
std::string _columnLetters(std::string_view solution, int width, int height) {
  std::string letters;
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      const char ch = solution[static_cast<std::size_t>(r * width + c)];
      if (ch != '.') letters.push_back(ch);
    }
  }
  return letters;
}

// `solution` with `letters` put back into the open cells in column order.
std::string _placeColumnLetters(std::string solution, std::string_view letters, int width,
                                int height) {
  std::size_t k = 0;
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      char& ch = solution[static_cast<std::size_t>(r * width + c)];
      if (ch != '.' && k < letters.size()) ch = letters[k++];
    }
  }
  return solution;
}

bool onlyCapitals(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

std::uint16_t puzChecksum(std::span<const std::uint8_t> bytes) {
  return puz::checksum(bytes);
}

std::string unscrambleLetters(std::string_view letters, int key) {
  const std::array<int, 4> d = _digits(key);
  std::string s(letters);
  const std::size_t n = s.size();
  if (n == 0) return s;
  for (int round = 3; round >= 0; --round) {
    // Un-interleave: odd positions, then even ones.
    std::string u;
    u.reserve(n);
    for (std::size_t i = 1; i < n; i += 2) u.push_back(s[i]);
    for (std::size_t i = 0; i < n; i += 2) u.push_back(s[i]);
    // Rotate right by the round's digit (taken modulo the length for very short texts).
    const std::size_t k = static_cast<std::size_t>(d[static_cast<std::size_t>(round)]) % n;
    s = u.substr(n - k) + u.substr(0, n - k);
    // Unshift each letter by the digit of its position.
    for (std::size_t i = 0; i < n; ++i) {
      const int index = s[i] - 'A';
      s[i] = static_cast<char>('A' + ((index - d[i % 4]) % 26 + 26) % 26);
    }
  }
  return s;
}

bool keyFits(const PuzFile& puzzle, int key) {
  if (!puzzle.scrambled() || key < 0 || key > 9999) return false;
  const std::string letters = _columnLetters(puzzle.solution(), puzzle.width(), puzzle.height());
  if (!onlyCapitals(letters)) return false;
  const std::string plain = unscrambleLetters(letters, key);
  const auto* data = reinterpret_cast<const std::uint8_t*>(plain.data());
  return puzChecksum({data, plain.size()}) == puzzle.scrambledChecksum();
}

std::optional<std::vector<std::uint8_t>> unlockPuz(const PuzFile& puzzle, int key) {
  if (!keyFits(puzzle, key)) return std::nullopt;
  const int width = puzzle.width();
  const int height = puzzle.height();
  const std::string solution = _placeColumnLetters(
      puzzle.solution(), unscrambleLetters(_columnLetters(puzzle.solution(), width, height), key),
      width, height);

  PuzContent content;
  content.width = width;
  content.height = height;
  content.cells.resize(solution.size());
  for (std::size_t i = 0; i < solution.size(); ++i) {
    if (solution[i] == '.') continue;
    const std::string& answer = puzzle.answers()[i];
    content.cells[i] = text::codePointCount(answer) >= 2 ? answer : std::string(1, solution[i]);
  }
  content.circles = puzzle.circles();
  content.title = puzzle.title();
  content.author = puzzle.author();
  content.copyright = puzzle.copyright();
  content.clues.assign(puzzle.clues().begin(), puzzle.clues().end());
  content.notes = puzzle.notes();

  const GridExtras& old = puzzle.extras();
  GridExtras extras;
  extras.voids = old.voids;
  extras.shades = old.shades;
  extras.barsRight = old.barsRight;
  extras.barsBelow = old.barsBelow;
  extras.labels = old.labels;
  extras.marks = old.marks;
  extras.divided = old.divided;
  extras.given = old.given;
  extras.alternates = old.alternates;
  extras.groups = old.groups;
  extras.standardWords = old.standardWords;
  extras.completion = old.completion;
  extras.explanations = old.explanations;
  // The numbering depends on these, the clues are in the order it gives, and the check
  // rule on the last two: an unlocked puzzle must number and check as it did before.
  extras.noAcross = old.noAcross;
  extras.noDown = old.noDown;
  extras.lines = old.lines;
  extras.accents = old.accents;
  extras.lang = old.lang;
  extras.key = puzzle.key();
  content.extras = std::move(extras);
  try {
    return ipuz::writePuz(content);
  } catch (const PuzWriteError&) {
    return std::nullopt;  // a crafted file with more rebus answers than .puz can address
  }
}

bool fillMatchesHash(const std::vector<std::string>& fill, std::string_view solution,
                     const std::vector<std::string>& hash) {
  if (hash.size() < 2) return false;
  const std::string& salt = hash.front();
  std::string letters;
  std::string withBlocks;
  for (std::size_t i = 0; i < fill.size(); ++i) {
    if (i < solution.size() && solution[i] == '.') {
      withBlocks.push_back('#');
      continue;
    }
    const std::string upper = text::toUpper(fill[i]);
    letters += upper;
    withBlocks += upper;
  }
  const std::string a = crypto::sha1Hex(letters + salt);
  const std::string b = crypto::sha1Hex(withBlocks + salt);
  return std::any_of(hash.begin() + 1, hash.end(), [&](const std::string& entry) {
    const std::string digest = text::toLower(entry);
    return digest == a || digest == b;
  });
}

}  // namespace quillet::locked
