#include "net/names/name_filter.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "net/names/name_filter_words.hpp"
#include "party/names.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet::names {

namespace {

char lookAlike(char c) {
  switch (c) {
    case '0':
      return 'o';
    case '1':
      return 'i';
    case '3':
      return 'e';
    case '4':
      return 'a';
    case '5':
      return 's';
    case '7':
      return 't';
    case '8':
      return 'b';
    case '@':
      return 'a';
    case '$':
      return 's';
    case '!':
      return 'i';
    case '|':
      return 'l';
    default:
      return c;
  }
}

bool lowerAz(char c) {
  return c >= 'a' && c <= 'z';
}

// Calls `test` with each word of a name as the filter sees them (steps a to e), until it
// returns true; returns whether it did. The words are pieces of one lower-cased copy of
// the name, so that a name costs no allocation per word.
template <typename Test>
bool anyFilterWord(std::string_view name, Test test) {
  // Look-alikes and the camel-case split. The table maps ASCII to ASCII, so working on the
  // UTF-8 bytes maps every UTF-16 code unit as the table says.
  // Scratch kept by the thread, so that checking a name costs no allocation.
  thread_local std::string lower;
  lower.clear();
  char previous = 0;
  bool ascii = true;
  for (char raw : name) {
    const char c = lookAlike(raw);
    if (lowerAz(previous) && c >= 'A' && c <= 'Z') lower.push_back(' ');
    lower.push_back(c);
    previous = c;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) {
    // What text::toLower does to ASCII: A-Z alone change.
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    lower = text::toLower(lower);
  }

  thread_local std::string pending;  // consecutive one-letter pieces run together
  pending.clear();
  std::size_t i = 0;
  while (i < lower.size()) {
    if (!lowerAz(lower[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < lower.size() && lowerAz(lower[end])) ++end;
    if (end - i == 1) {
      pending.push_back(lower[i]);
    } else {
      if (!pending.empty() && test(std::string_view(pending))) return true;
      pending.clear();
      if (test(std::string_view(lower).substr(i, end - i))) return true;
    }
    i = end;
  }
  return !pending.empty() && test(std::string_view(pending));
}

// `word` with each run of one letter cut to one, into `out`.
void squeeze(std::string_view word, std::string& out) {
  out.clear();
  for (char c : word) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
}

// The list split for the filter's two tests: the short words sorted for exact look-ups, the
// long ones by their first two letters for the search inside a word, where most places
// of a word start no listed word at all.
struct WordIndex {
  std::vector<std::string_view> shortWords;
  std::array<std::vector<std::string_view>, 26 * 26> longByFirstTwo;

  static std::size_t bucket(char first, char second) {
    return static_cast<std::size_t>(first - 'a') * 26 + static_cast<std::size_t>(second - 'a');
  }

  WordIndex() {
    for (std::string_view w : kOffensiveWords) {
      if (w.size() <= 4) {
        shortWords.push_back(w);
      } else {
        longByFirstTwo[bucket(w[0], w[1])].push_back(w);
      }
    }
    std::sort(shortWords.begin(), shortWords.end());
  }
};

const WordIndex& wordIndex() {
  static const WordIndex index;
  return index;
}

// A member (letters a-z only) that equals a short listed word or holds a long one.
bool holdsListedWord(std::string_view m) {
  const WordIndex& index = wordIndex();
  if (m.size() <= 4) {
    return std::binary_search(index.shortWords.begin(), index.shortWords.end(), m);
  }
  for (std::size_t i = 0; i + 5 <= m.size(); ++i) {
    for (std::string_view w : index.longByFirstTwo[WordIndex::bucket(m[i], m[i + 1])]) {
      if (m.substr(i, w.size()) == w) return true;
    }
  }
  return false;
}

// What the quick test below makes of each byte: the letter a-z it reads as (after the
// look-alikes and lower-casing) as 0 to 25; `other` for a byte that is no letter, and
// `nonAscii` for one from 0x80 up.
struct ByteLetters {
  static constexpr std::uint8_t other = 26;
  static constexpr std::uint8_t nonAscii = 27;
  std::array<std::uint8_t, 256> of{};

  ByteLetters() {
    for (unsigned b = 0; b < 256; ++b) {
      if (b >= 0x80) {
        of[b] = nonAscii;
        continue;
      }
      char c = lookAlike(static_cast<char>(b));
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      of[b] = lowerAz(c) ? static_cast<std::uint8_t>(c - 'a') : other;
    }
  }
};

// The first three letters of each listed word, one bit for each of the 26^3 triples.
struct FirstTriples {
  std::array<std::uint64_t, (26 * 26 * 26 + 63) / 64> bits{};

  static unsigned index(unsigned a, unsigned b, unsigned c) { return (a * 26 + b) * 26 + c; }
  bool has(unsigned a, unsigned b, unsigned c) const {
    const unsigned i = index(a, b, c);
    return (bits[i / 64] >> (i % 64)) & 1u;
  }

  FirstTriples() {
    for (std::string_view w : kOffensiveWords) {
      const unsigned i = index(w[0] - 'a', w[1] - 'a', w[2] - 'a');
      bits[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
};

// False when no word the filter tests in `name` can hold a listed word, which most names
// show at a glance. Every such word, squeezed or not, is a piece of the name's letters
// run together (after the look-alikes and lower-casing), or of those letters with their
// doubled letters squeezed, and a word that holds a listed word holds its first three
// letters. A name with bytes from 0x80 up is left to the full test, as lower-casing
// those can give letters a-z.
bool mayHoldListedWord(std::string_view name) {
  static const ByteLetters letters;
  static const FirstTriples triples;
  constexpr unsigned none = ByteLetters::other;
  unsigned a = none;  // the two letters before, run together
  unsigned b = none;
  unsigned sa = none;  // the two letters before, squeezed
  unsigned sb = none;
  for (char raw : name) {
    const unsigned x = letters.of[static_cast<unsigned char>(raw)];
    if (x >= ByteLetters::other) {
      if (x == ByteLetters::nonAscii) return true;
      continue;
    }
    if (a != none && triples.has(a, b, x)) return true;
    a = b;
    b = x;
    if (x == sb) continue;
    if (sa != none && triples.has(sa, sb, x)) return true;
    sa = sb;
    sb = x;
  }
  return false;
}

}  // namespace

bool isOffensiveName(std::string_view name) {
  if (!mayHoldListedWord(name)) return false;
  // Each word as it is, and with its doubled letters squeezed.
  thread_local std::string squeezed;
  return anyFilterWord(name, [](std::string_view word) {
    if (holdsListedWord(word)) return true;
    squeeze(word, squeezed);
    return squeezed != word && holdsListedWord(squeezed);
  });
}

unsigned nameSeed(std::string_view name) {
  std::uint32_t seed = 7;
  for (char16_t unit : text::toUtf16(name)) {
    seed = (seed * 31u + unit) & 2147483647u;
  }
  return seed;
}

std::string safeName(std::string_view name) {
  if (!isOffensiveName(name)) return std::string(name);
  std::mt19937 random(nameSeed(name));
  return randomPlayerName(random);
}

std::string safeTeamName(std::string_view name) {
  if (!isOffensiveName(name)) return std::string(name);
  std::mt19937 random(nameSeed(name));
  return randomTeamName(random);
}

std::string cleanName(std::string_view text) {
  std::string cleaned = puz::cleanText(text, 24);
  if (cleaned.empty()) return "Player";
  // Most names pass the filter: kept as they are, without a copy.
  if (!isOffensiveName(cleaned)) return cleaned;
  return safeName(cleaned);
}

std::string cleanName(const JsonValue& value) {
  return value.isString() ? cleanName(value.str()) : std::string("Player");
}

}  // namespace quillet::names
