#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillet {

using Json = nlohmann::ordered_json;  // as in platform/json.hpp

// The standard numbering of a grid: the number of every cell, the across and down clue
// texts by number, and the label every cell shows.
struct Numbering {
  std::vector<int> numbers{};           // per cell, 0 for none
  std::map<int, std::string> across{};  // clue number → across clue text
  std::map<int, std::string> down{};    // clue number → down clue text
  std::vector<std::string> names{};     // per cell: extras label, number, or empty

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

  static std::optional<ClueLine> fromJson(const Json& value);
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

  static std::optional<LineNumbering> fromJson(const Json& value, int width, int height);
  Json toJson() const;

  // (clue number, across?) → place of every standard word.
  static std::map<std::pair<int, bool>, LinePlace> places(const Numbering& numbering, int width);

  // The .puz clue list: one clue per word, in the order the numbering assigns clues.
  std::vector<std::string> puzClues(const Numbering& numbering, int width) const;

  bool operator==(const LineNumbering&) const = default;
};

}  // namespace quillet
