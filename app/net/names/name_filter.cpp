#include "net/names/name_filter.hpp"

#include <algorithm>
#include <array>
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

// The words of a name as the filter sees them (steps a to e).
std::vector<std::string> filterWords(std::string_view name) {
  // Look-alikes and the camel-case split. The table maps ASCII to ASCII, so working on the
  // UTF-8 bytes maps every UTF-16 code unit as the table says.
  std::string mapped;
  mapped.reserve(name.size() + 8);
  char previous = 0;
  for (char raw : name) {
    const char c = lookAlike(raw);
    if (lowerAz(previous) && c >= 'A' && c <= 'Z') mapped.push_back(' ');
    mapped.push_back(c);
    previous = c;
  }
  const std::string lower = text::toLower(mapped);

  std::vector<std::string> words;
  std::string pending;  // consecutive one-letter pieces run together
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
      if (!pending.empty()) words.push_back(std::exchange(pending, {}));
      words.emplace_back(lower.substr(i, end - i));
    }
    i = end;
  }
  if (!pending.empty()) words.push_back(std::move(pending));
  return words;
}

std::string squeezed(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

// The list split for the filter's two tests: the short words sorted for exact look-ups, the
// long ones by their first letter for the search inside a word.
struct WordIndex {
  std::vector<std::string_view> shortWords;
  std::array<std::vector<std::string_view>, 26> longByFirst;

  WordIndex() {
    for (std::string_view w : kOffensiveWords) {
      if (w.size() <= 4) {
        shortWords.push_back(w);
      } else {
        longByFirst[static_cast<std::size_t>(w[0] - 'a')].push_back(w);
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
bool holdsListedWord(const std::string& member) {
  const WordIndex& index = wordIndex();
  if (member.size() <= 4) {
    return std::binary_search(index.shortWords.begin(), index.shortWords.end(),
                              std::string_view(member));
  }
  const std::string_view m = member;
  for (std::size_t i = 0; i + 5 <= m.size(); ++i) {
    for (std::string_view w : index.longByFirst[static_cast<std::size_t>(m[i] - 'a')]) {
      // The second letter first: most words part there, before a call to compare.
      if (m[i + 1] == w[1] && m.substr(i, w.size()) == w) return true;
    }
  }
  return false;
}

}  // namespace

bool isOffensiveName(std::string_view name) {
  std::vector<std::string> members = filterWords(name);
  const std::size_t count = members.size();
  for (std::size_t i = 0; i < count; ++i) {
    std::string s = squeezed(members[i]);
    if (s != members[i]) members.push_back(std::move(s));
  }
  return std::any_of(members.begin(), members.end(), holdsListedWord);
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
  return safeName(cleaned);
}

std::string cleanName(const JsonValue& value) {
  return value.isString() ? cleanName(value.str()) : std::string("Player");
}

}  // namespace quillet::names
