/*
 * Handles two ways of identifying the words of a grid: by clue number, and by row or column with
 * one clue line for all the words in it. A clue map keeps sorted entries that point into one
 * shared text buffer. Line clues and labels are read from and written to JSON. To make a clue list
 * with one text per word, the code finds each word's place in its line, counts the words there,
 * and cuts the line's clue into that many pieces. If no cut gives the right count, every word of
 * the line gets the whole text.
 */
#include "puzzle/numbering.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/json.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"

namespace quillet {

namespace {

std::string label(LineLabels style, int i) {
  switch (style) {
    case LineLabels::numbers:
      return std::to_string(i);
    case LineLabels::letters: {
      // Counts in base 26 without a zero digit, hence the `i - 1` in both steps: 26 gives "Z", and
      // 28 gives "B", then "A" in front, so "AB".
      std::string out;
      while (i >= 1) {
        out.insert(out.begin(), static_cast<char>('A' + (i - 1) % 26));
        i = (i - 1) / 26;
      }
      return out;
    }
    case LineLabels::roman: {
      static constexpr std::pair<int, const char*> table[] = {{100, "C"}, {90, "XC"}, {50, "L"},
                                                              {40, "XL"}, {10, "X"},  {9, "IX"},
                                                              {5, "V"},   {4, "IV"},  {1, "I"}};
      std::string out;
      // Greedy from the largest value down, with the subtractive pairs in the table: 94 takes
      // "XC", then "IV". Nothing is above 100, so 400 becomes "CCCC".
      for (auto [value, letters] : table) {
        while (i >= value) {
          out += letters;
          i -= value;
        }
      }
      return out;
    }
  }
  return {};
}

// White space as the cutting patterns know it.
bool isSpace(char32_t c) {
  // U+0085 never counts here, whatever `isTrimmed` says of it.
  return c != 0x85 && puz::isTrimmed(c);
}
bool isSentenceEnd(char32_t c) {
  return c == '.' || c == '!' || c == '?' || c == 0x2026;
}
bool isDash(char32_t c) {
  return c == '-' || c == 0x2013 || c == 0x2014;
}

// Splits `s` at the cut ranges [from, to) found by `cutAt`, which returns the end of a
// cut starting at `i` or `i` when no cut starts there; pieces are trimmed, empties dropped.
template <typename CutAt>
std::vector<std::string> split(const std::u32string& s, CutAt cutAt) {
  std::vector<std::string> pieces;
  std::size_t pieceStart = 0;
  auto flush = [&](std::size_t end) {
    std::string piece(
        puz::trimText(text::toUtf8(std::u32string_view(s).substr(pieceStart, end - pieceStart))));
    if (!piece.empty()) pieces.push_back(std::move(piece));
  };
  // A cut must end after `i` to count, so the loop moves forward on every pass.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t end = cutAt(i);
    if (end > i) {
      flush(i);
      pieceStart = i = end;
    } else {
      ++i;
    }
  }
  // The text after the last cut, or the whole text when nothing was cut.
  flush(s.size());
  return pieces;
}

}  // namespace

ClueMap::ClueMap(std::initializer_list<value_type> entries) {
  for (const auto& [number, text] : entries) emplace(number, text);
}

void ClueMap::reserve(std::size_t entries, std::size_t textBytes) {
  entries_.reserve(entries);
  texts_.reserve(textBytes);
}

bool ClueMap::emplace(int number, std::string_view text) {
  // The offset is taken before the text is appended. Offsets, unlike pointers, stay valid when
  // `texts_` grows; iterators hold raw pointers and may not survive an addition.
  const Entry entry{number, texts_.size(), text.size()};
  if (entries_.empty() || number > entries_.back().number) {
    entries_.push_back(entry);
  } else {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), number,
                                     [](const Entry& e, int n) { return e.number < n; });
    // `at` can't be the end here, since `number` is at most the last entry's number. A repeated
    // number leaves before its text reaches the buffer.
    if (at->number == number) return false;
    // Only the entries are kept sorted. Adding 1, 5, 3 gives entries 1, 3, 5 while the texts stay
    // in the order they were added.
    entries_.insert(at, entry);
  }
  texts_.append(text);
  return true;
}

ClueMap::const_iterator ClueMap::find(int number) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), number,
                                   [](const Entry& e, int n) { return e.number < n; });
  if (at == entries_.end() || at->number != number) return end();
  return {entries_.data() + (at - entries_.begin()), texts_.data()};
}

std::string_view ClueMap::at(int number) const {
  const auto it = find(number);
  if (it == end()) throw std::out_of_range("no clue numbered " + std::to_string(number));
  // The view points into `texts_`, so it must not outlive the map or a later addition.
  return (*it).second;
}

bool ClueMap::operator==(const ClueMap& other) const {
  // Compares numbers and texts through the iterators, so maps filled in different orders can be
  // equal although their offsets differ.
  return std::equal(begin(), end(), other.begin(), other.end());
}

std::string Numbering::name(int number) const {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] == number) {
      if (i < names.size() && !names[i].empty()) return names[i];
      // Only the first cell with this number is asked; an empty label there leads to the decimal
      // form.
      break;
    }
  }
  return std::to_string(number);
}

std::vector<std::string> take(LineLabels style, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(label(style, i));
  return out;
}

std::optional<int> positionOf(LineLabels style, std::string_view labelText, int count) {
  std::string wanted = text::toUpper(puz::trimText(labelText));
  for (int i = 1; i <= count; ++i) {
    if (label(style, i) == wanted) return i;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> ClueLine::partsFor(int count) const {
  if (count < 1) return std::nullopt;
  // Given parts are used only when they match the number of words; otherwise the text is cut as if
  // there were none.
  if (parts && static_cast<int>(parts->size()) == count) return parts;
  if (count == 1) return std::vector<std::string>{text};
  const std::u32string s = text::codePoints(text);
  auto spacesFrom = [&](std::size_t i) {
    while (i < s.size() && isSpace(s[i])) ++i;
    return i;
  };
  // (a) white space after a sentence end.
  auto afterSentence = [&](std::size_t i) {
    return i > 0 && isSentenceEnd(s[i - 1]) ? spacesFrom(i) : i;
  };
  // (b) a dash with white space on both sides.
  auto spacedDash = [&](std::size_t i) {
    std::size_t j = spacesFrom(i);
    if (j == i || j >= s.size() || !isDash(s[j])) return i;
    // In "Lac - Ville" the cut starts at 3, the dash is at 4 and `k` is 6, leaving "Lac" and
    // "Ville". Without white space after the dash, `k` is `j + 1` and nothing is cut.
    std::size_t k = spacesFrom(j + 1);
    return k == j + 1 ? i : k;
  };
  // (c) a dash after a sentence end, white space optional on either side.
  auto dashAfterSentence = [&](std::size_t i) {
    if (i == 0 || !isSentenceEnd(s[i - 1])) return i;
    std::size_t j = spacesFrom(i);
    if (j >= s.size() || !isDash(s[j])) return i;
    // "Oui.-Non" is cut here into "Oui." and "Non", though neither earlier rule finds a cut in it.
    return spacesFrom(j + 1);
  };
  // The order is the priority: the first rule that yields exactly `count` pieces wins, and rules
  // are never mixed.
  for (auto pieces : {split(s, afterSentence), split(s, spacedDash), split(s, dashAfterSentence)}) {
    if (static_cast<int>(pieces.size()) == count) return pieces;
  }
  return std::nullopt;
}

std::optional<ClueLine> ClueLine::fromJson(JsonValue value) {
  if (value.isString()) return ClueLine{puz::cleanText(value.str(), 1000), {}};
  const JsonValue list = value.at(1);
  if (!value.isArray() || value.size() != 2 || !value.at(0).isString() || !list.isArray()) {
    return std::nullopt;
  }
  ClueLine line{puz::cleanText(value.at(0).str(), 1000), {}};
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < list.size() && i < 60; ++i) {
    if (list.at(i).isString()) parts.push_back(puz::cleanText(list.at(i).str(), 500));
  }
  // All or nothing: one item that isn't a text, or a list longer than 60, makes the sizes differ
  // and the parts are dropped, as a gap would shift later parts to the wrong words.
  if (parts.size() == list.size()) line.parts = std::move(parts);
  return line;
}

Json ClueLine::toJson() const {
  // A plain text without parts, a pair with them: the two forms `fromJson` accepts.
  if (!parts) return text;
  return Json::array({text, *parts});
}

LineNumbering LineNumbering::styled(std::map<int, ClueLine> columns, int height,
                                    std::map<int, ClueLine> rows, int width, LineLabels rowStyle,
                                    LineLabels columnStyle) {
  // The members go labels first, rows before columns, while the parameters start with the columns.
  // `height` counts the row labels and `width` the column labels.
  return LineNumbering{take(rowStyle, height), take(columnStyle, width), std::move(rows),
                       std::move(columns)};
}

std::optional<LineNumbering> LineNumbering::fromJson(JsonValue value, int width, int height) {
  if (!value.isObject()) return std::nullopt;
  auto labels = [&](std::string_view name, int count, LineLabels fallback) {
    const JsonValue list = value[name];
    // A list of the wrong length, or with any item that isn't a text, is replaced whole by the
    // default labels, so there is always one label per line.
    if (!list.isArray() || static_cast<int>(list.size()) != count) return take(fallback, count);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (!list.at(i).isString()) return take(fallback, count);
      out.push_back(puz::cleanText(list.at(i).str(), 8));
    }
    return out;
  };
  auto lines = [&](std::string_view name, int limit) {
    std::map<int, ClueLine> out;
    const JsonValue list = value[name];
    if (!list.isArray()) return out;
    for (std::size_t i = 0; i < list.size() && static_cast<int>(i) < limit; ++i) {
      const JsonValue pair = list.at(i);
      if (!pair.isArray() || pair.size() != 2 || !pair.at(0).isInt()) continue;
      const std::int64_t index = pair.at(0).asInt();
      // Checked before narrowing to int, so a huge index can't wrap into the range.
      if (index < 0 || index >= limit) continue;
      // When an index is repeated, the later readable clue replaces the earlier one.
      if (auto line = ClueLine::fromJson(pair.at(1)))
        out.insert_or_assign(static_cast<int>(index), *line);
    }
    return out;
  };
  return LineNumbering{labels("rl", height, LineLabels::roman),
                       labels("cl", width, LineLabels::numbers), lines("r", height),
                       lines("c", width)};
}

Json LineNumbering::toJson() const {
  auto pairs = [](const std::map<int, ClueLine>& lines) {
    Json out = Json::array();
    // Only lines that have a clue are written, each with its index, so gaps survive the round
    // trip.
    for (const auto& [index, line] : lines) out.push_back(Json::array({index, line.toJson()}));
    return out;
  };
  Json out = Json::object();
  out["rl"] = rowLabels;
  out["cl"] = columnLabels;
  out["r"] = pairs(rows);
  out["c"] = pairs(columns);
  return out;
}

std::map<std::pair<int, bool>, LinePlace> LineNumbering::places(const Numbering& numbering,
                                                                int width) {
  std::map<std::pair<int, bool>, LinePlace> out;
  std::map<std::pair<int, bool>, int> counts;  // (line, across?) → words met
  for (std::size_t i = 0; i < numbering.numbers.size(); ++i) {
    int number = numbering.numbers[i];
    if (number == 0) continue;
    for (bool across : {true, false}) {
      const auto& starts = across ? numbering.across : numbering.down;
      if (!starts.contains(number)) continue;
      // `width` must be the grid's own width and not zero: with width 5, cell 12 lies in row 2 and
      // column 2.
      int line = across ? static_cast<int>(i) / width : static_cast<int>(i) % width;
      int& count = counts[{line, across}];
      // Cells are visited row by row, so `index` grows from left to right in a row and from top to
      // bottom in a column. The total isn't known yet and is filled in after the loop.
      out[{number, across}] = LinePlace{line, count, 0};
      ++count;
    }
  }
  for (auto& [word, place] : out) place.count = counts[{place.line, word.second}];
  return out;
}

std::vector<std::string> LineNumbering::puzClues(const Numbering& numbering, int width) const {
  auto placeOf = places(numbering, width);
  // Each line's parts, cut once for all of its words: (line, across?) → parts.
  std::map<std::pair<int, bool>, std::optional<std::vector<std::string>>> cut;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < numbering.numbers.size(); ++i) {
    int number = numbering.numbers[i];
    if (number == 0) continue;
    for (bool across : {true, false}) {
      const auto& starts = across ? numbering.across : numbering.down;
      if (!starts.contains(number)) continue;
      const LinePlace& place = placeOf.at({number, across});
      const auto& lines = across ? rows : columns;
      auto line = lines.find(place.line);
      if (line == lines.end()) {
        // An empty text still takes the word's slot; skipping it would shift every later clue to
        // another word.
        out.emplace_back();
        continue;
      }
      auto [parts, added] = cut.try_emplace({place.line, across});
      // A failed cut is stored too, so it isn't tried again for the line's other words.
      if (added) parts->second = line->second.partsFor(place.count);
      if (parts->second) {
        // In range because `partsFor` returns exactly `place.count` texts and `index` is below
        // that count.
        out.push_back((*parts->second)[static_cast<std::size_t>(place.index)]);
      } else {
        out.push_back(line->second.text);
      }
    }
  }
  return out;
}

}  // namespace quillet
