#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json_fwd.hpp"

#include "platform/json_in.hpp"

namespace quillet {

// Clue texts by clue number, iterated in increasing number order. A flat map whose texts
// share one buffer: numbering a grid costs a few allocations however many words it has.
class ClueMap {
  struct Entry {
    int number;
    std::size_t offset;
    std::size_t length;
  };

 public:
  using value_type = std::pair<int, std::string_view>;

  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = ClueMap::value_type;
    using difference_type = std::ptrdiff_t;
    using reference = value_type;
    using pointer = void;

    const_iterator() = default;
    value_type operator*() const {
      return {entry_->number, {texts_ + entry_->offset, entry_->length}};
    }
    // Lets `it->second` read as it does on a std::map.
    struct Arrow {
      value_type value;
      const value_type* operator->() const { return &value; }
    };
    Arrow operator->() const { return {**this}; }
    const_iterator& operator++() {
      ++entry_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++entry_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return entry_ == other.entry_; }

   private:
    friend class ClueMap;
    const_iterator(const Entry* entry, const char* texts) : entry_(entry), texts_(texts) {}
    const Entry* entry_ = nullptr;
    const char* texts_ = nullptr;
  };
  using iterator = const_iterator;

  ClueMap() = default;
  // Entries in any order; of a repeated number the first text stays.
  ClueMap(std::initializer_list<value_type> entries);

  // Adds `text` under `number` unless the number is held already, as std::map::emplace
  // does. Adding in increasing number order is the fast path.
  bool emplace(int number, std::string_view text);
  void reserve(std::size_t entries, std::size_t textBytes);

  const_iterator begin() const { return {entries_.data(), texts_.data()}; }
  const_iterator end() const { return {entries_.data() + entries_.size(), texts_.data()}; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator find(int number) const;
  bool contains(int number) const { return find(number) != end(); }
  std::size_t count(int number) const { return contains(number) ? 1 : 0; }
  // The text of `number`; throws std::out_of_range when there is none.
  std::string_view at(int number) const;

  bool operator==(const ClueMap& other) const;

 private:
  std::vector<Entry> entries_;
  std::string texts_;
};

// The standard numbering of a grid: the number of every cell, the across and down clue
// texts by number, and the label every cell shows.
struct Numbering {
  std::vector<int> numbers{};        // per cell, 0 for none
  ClueMap across{};                  // clue number → across clue text
  ClueMap down{};                    // clue number → down clue text
  std::vector<std::string> names{};  // per cell: extras label, number, or empty

  // The label of the first cell numbered `number` when that is not empty, else the
  // number in decimal.
  std::string name(int number) const;
};

// Label styles of line-numbered grids.
enum class LineLabels { roman, numbers, letters };

// The labels of positions 1 to `count` (I, II … / 1, 2 … / A … Z, AA …).
std::vector<std::string> take(LineLabels style, int count);
// The first position among 1 to `count` whose label equals `label`, trimmed and
// upper-cased.
std::optional<int> positionOf(LineLabels style, std::string_view label, int count);

// The clue of one row or column: the whole text and, when given, one part per word.
struct ClueLine {
  std::string text{};                               // at most 1000 characters
  std::optional<std::vector<std::string>> parts{};  // each at most 500 characters

  // `count` clue texts, one per word of the line, or nothing (see the cutting rules).
  std::optional<std::vector<std::string>> partsFor(int count) const;

  static std::optional<ClueLine> fromJson(JsonValue value);
  Json toJson() const;

  bool operator==(const ClueLine&) const = default;
};

// Where a standard word sits in its row (across) or column (down).
struct LinePlace {
  int line = 0;   // row of an across word, column of a down word
  int index = 0;  // position among the line's words of that direction
  int count = 0;  // words of that direction in the line

  bool operator==(const LinePlace&) const = default;
};

// Row-and-column numbering of a puzzle (mots croisés), kept inside the grid extras.
struct LineNumbering {
  std::vector<std::string> rowLabels{};     // one per row
  std::vector<std::string> columnLabels{};  // one per column
  std::map<int, ClueLine> rows{};           // row index → clue line
  std::map<int, ClueLine> columns{};        // column index → clue line

  static LineNumbering styled(std::map<int, ClueLine> columns, int height,
                              std::map<int, ClueLine> rows, int width,
                              LineLabels rowStyle = LineLabels::roman,
                              LineLabels columnStyle = LineLabels::numbers);

  static std::optional<LineNumbering> fromJson(JsonValue value, int width, int height);
  Json toJson() const;

  // (clue number, across?) → place of every standard word.
  static std::map<std::pair<int, bool>, LinePlace> places(const Numbering& numbering, int width);

  // The .puz clue list: one clue per word, in the order the numbering assigns clues.
  std::vector<std::string> puzClues(const Numbering& numbering, int width) const;

  bool operator==(const LineNumbering&) const = default;
};

}  // namespace quillet
