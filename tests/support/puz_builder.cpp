/*
 * Lays out .puz bytes: a 52-byte header, the solution, the player's grid, zero-ended strings, then
 * the extra sections. buildPuz writes the plain header fields before the checksums, because one
 * sum covers some of them and seeds another. Values given in RawPuz replace the computed ones, so
 * a file can contradict its own contents. scrambledPuz only prepares a RawPuz, with its letters
 * mixed by scramble; buildPuz still has to turn it into bytes.
 */
#include "support/puz_builder.hpp"

namespace quillet::testing {

std::uint16_t puzChecksum(const std::string& bytes, std::uint16_t seed) {
  std::uint32_t c = seed;
  // A 16-bit rotation: 3 becomes 0x8001 before the byte is added, and the mask drops the carry.
  // The bytes are read as unsigned, or those from 0x80 up would be subtracted.
  for (unsigned char b : bytes) c = (((c >> 1) | ((c & 1) << 15)) + b) & 0xFFFF;
  return static_cast<std::uint16_t>(c);
}

namespace {

// Low byte first: 0x1234 is stored as 34 12. The string must already reach past `at` + 1.
void le16(std::string& s, std::size_t at, std::uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

std::string le16(std::uint16_t v) {
  std::string s(2, '\0');
  le16(s, 0, v);
  return s;
}

}  // namespace

std::vector<std::uint8_t> buildPuz(const RawPuz& p) {
  std::string player = p.player.value_or("");
  if (!p.player) {
    for (char c : p.solution) player.push_back(c == '.' ? '.' : '-');
  }
  std::string header(52, '\0');
  // Replaces as many bytes as it inserts, so the later offsets hold. The default magic fills bytes
  // 2 to 12 and leaves byte 13 as its closing zero.
  header.replace(2, p.magic.size(), p.magic);
  header.replace(0x18, p.version.size(), p.version);
  le16(header, 0x1E, p.scrambledChecksum);
  header[0x2C] = static_cast<char>(p.width);
  header[0x2D] = static_cast<char>(p.height);
  le16(header, 0x2E, p.clueCount.value_or(static_cast<std::uint16_t>(p.clues.size())));
  le16(header, 0x30, p.puzzleType);
  le16(header, 0x32, p.scrambledTag);

  // Covers the eight bytes from the width to the scrambled tag, so those fields must be set by
  // now.
  const std::uint16_t cib = puzChecksum(header.substr(0x2C, 8));
  std::string strings;
  std::string textSum;  // what the text checksum covers
  auto addZ = [&](const std::string& s) {
    strings += s;
    strings.push_back('\0');
    if (!s.empty()) textSum += s + std::string(1, '\0');
  };
  addZ(p.title);
  addZ(p.author);
  addZ(p.copyright);
  for (const auto& clue : p.clues) {
    strings += clue;
    strings.push_back('\0');
    textSum += clue;
  }
  addZ(p.notes);

  const std::uint16_t solSum = puzChecksum(p.solution);
  const std::uint16_t playerSum = puzChecksum(player);
  const std::uint16_t textChecksum = puzChecksum(textSum);
  // One running sum seeded from the header's: solution first, then player, then text.
  const std::uint16_t overall =
      puzChecksum(textSum, puzChecksum(player, puzChecksum(p.solution, cib)));
  le16(header, 0x00, overall);
  le16(header, 0x0E, cib);
  const std::uint16_t sums[4] = {cib, solSum, playerSum, textChecksum};
  const char* mask = "ICHEATED";
  // The low bytes of the four sums are masked with "ICHE" at 0x10, the high bytes with "ATED" at
  // 0x14.
  for (int i = 0; i < 4; ++i) {
    header[0x10 + i] = static_cast<char>(mask[i] ^ (sums[i] & 0xFF));
    header[0x14 + i] = static_cast<char>(mask[4 + i] ^ (sums[i] >> 8));
  }

  std::string out = header + p.solution + player + strings;
  for (const auto& s : p.sections) {
    // The length and checksum describe the data alone; the closing zero is in neither.
    out += s.tag.substr(0, 4);
    out += le16(s.declaredLength.value_or(static_cast<std::uint16_t>(s.data.size())));
    out += le16(puzChecksum(s.data));
    out += s.data;
    if (s.terminator) out.push_back('\0');
  }
  return bytesOf(out);
}

std::vector<std::uint8_t> bytesOf(const std::string& s) {
  return {s.begin(), s.end()};
}

// The .puz scrambling, the inverse of what the unlocking undoes: per key digit, shift
// each letter, rotate left and interleave the two halves.
std::string scramble(std::string s, int key) {
  // Short keys get leading zeros: 42 gives 0, 0, 4, 2.
  const int d[4] = {key / 1000, key / 100 % 10, key / 10 % 10, key % 10};
  const std::size_t n = s.size();
  for (const int k : d) {
    // Every round shifts by all four digits in turn; only the rotation uses the round's own digit.
    // "ABCD" under 1234 becomes BDFH, rotates by 1 to DFHB and interleaves to HDBF.
    for (std::size_t i = 0; i < n; ++i)
      s[i] = static_cast<char>('A' + (s[i] - 'A' + d[i % 4]) % 26);
    // The remainder handles texts shorter than the digit: 7 on five letters rotates by 2. The text
    // must not be empty.
    const std::size_t r = static_cast<std::size_t>(k) % n;
    s = s.substr(r) + s.substr(0, r);
    const std::size_t mid = n / 2;
    std::string out;
    for (std::size_t i = 0; i < mid; ++i) {
      out.push_back(s[mid + i]);
      out.push_back(s[i]);
    }
    // With an odd count the last letter has no partner and stays at the end.
    if (n % 2 == 1) out.push_back(s[n - 1]);
    s = out;
  }
  return s;
}

namespace {
// Reads down the columns and leaves out blocks: "CATO.WBEE" at 3 × 3 gives "COBAETWE".
std::string columnOrder(const std::string& solution, int width, int height) {
  std::string out;
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      if (solution[static_cast<std::size_t>(r * width + c)] != '.')
        out.push_back(solution[static_cast<std::size_t>(r * width + c)]);
    }
  }
  return out;
}

}  // namespace

// A scrambled .puz of `solution` under `key`, as Across Lite stores it.
RawPuz scrambledPuz(const std::string& solution, int width, int height, int key) {
  const std::string letters = columnOrder(solution, width, height);
  const std::string mixed = scramble(letters, key);
  std::string grid = solution;
  std::size_t k = 0;
  for (int c = 0; c < width; ++c) {
    for (int r = 0; r < height; ++r) {
      char& ch = grid[static_cast<std::size_t>(r * width + c)];
      // Must walk the cells in the same order as columnOrder, so that `k` ends exactly at the last
      // mixed letter.
      if (ch != '.') ch = mixed[k++];
    }
  }
  RawPuz p;
  p.width = width;
  p.height = height;
  p.solution = grid;
  p.title = "Locked";
  p.author = "Ann";
  p.scrambledTag = 0x0004;
  // Taken over the letters before mixing, which is how an unlocker can tell that a key is right.
  p.scrambledChecksum = quillet::testing::puzChecksum(letters);
  return p;
}

}  // namespace quillet::testing
