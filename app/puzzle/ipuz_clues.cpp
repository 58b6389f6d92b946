/*
 * Turns the "clues" object of an ipuz puzzle into an ordered clue list, clue groups and row or
 * column lines that agree with the grid. The grid's shape is numbered first; then each clue list
 * is read and its clues are placed by first square, by printed label or by row and column
 * position, and last the list for the .puz bytes is built from what was placed. Clue texts are
 * gathered in one growing string, and spans of offsets into it stand for the single clues. A clue
 * that cannot be placed ends the work with a ReadProblem instead of being dropped.
 */
#include "puzzle/ipuz_clues.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <utility>

#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::ipuz {

namespace {

// One clue as the file gives it.
struct Clue {
  std::string number;  // number or label as written, at most 8 characters
  // A clue group names its word by this label when it is not empty, and by `number` otherwise.
  std::string label;
  TextSpan text;  // in the texts of `_clue`
  // Unset when the file gives no array of cells, empty when none of its pairs could be read;
  // fitClues treats both as no cells.
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> cells;  // (column, row) from 1
  std::string explanation;
};

// A value that is neither an integer nor a string gives an empty number, which still counts as a
// clue and not as a failure.
std::string _number(const JsonValue& value) {
  if (!value.isInt() && !value.isString()) return {};
  TextBuffer buffer;
  return puz::cleanText(*textView(value, buffer), 8);
}

// Every run of white space becomes one comma ("3 4" → "3,4").
std::string commaSeparated(const std::string& s) {
  std::string out;
  bool inSpace = false;
  for (const char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      // Only the first blank of a run writes the comma, so "3  4" with two spaces also gives
      // "3,4". A run at either end of the text leaves a comma there.
      if (!inSpace) out.push_back(',');
      inSpace = true;
    } else {
      out.push_back(c);
      inSpace = false;
    }
  }
  return out;
}

// The `number` that `_clue` gives an entry, without reading the rest of it.
std::optional<std::string> clueNumber(const JsonValue& value) {
  // These branches must stay in step with `_clue`: `_lineStyles` chooses the label styles from
  // these numbers, and fitClues then looks up the ones from `_clue` in those styles.
  if (value.isArray()) {
    if (value.size() < 2) return std::nullopt;
    return _number(value.at(0));
  }
  if (!value.isObject()) return std::nullopt;
  if (!value["number"].isNull()) return _number(value["number"]);
  if (value["numbers"].isArray() && value["numbers"].size() > 0)
    return _number(value["numbers"].at(0));
  return std::string();
}

// Reads one clue; its text is appended to `texts`.
std::optional<Clue> _clue(const JsonValue& value, bool showEnumerations, std::string& texts) {
  if (value.isArray()) {
    // An array clue is a pair of number and text. A shorter one is no clue, and the callers skip
    // it.
    if (value.size() < 2) return std::nullopt;
    Clue clue;
    clue.number = _number(value.at(0));
    // The start is noted before the text is appended and the length is worked out afterwards, so
    // the span covers exactly what this clue added, an enumeration included.
    clue.text.at = texts.size();
    appendText(texts, value.at(1));
    clue.text.length = texts.size() - clue.text.at;
    return clue;
  }
  if (!value.isObject()) return std::nullopt;
  Clue clue;
  if (!value["number"].isNull()) {
    clue.number = _number(value["number"]);
  } else if (value["numbers"].isArray() && value["numbers"].size() > 0) {
    clue.number = _number(value["numbers"].at(0));
  }
  clue.text.at = texts.size();
  appendText(texts, value["clue"]);
  const std::string enumeration = commaSeparated(_text(value["enumeration"]));
  // With the clue "Big cat" and the enumeration "3 4" the text becomes "Big cat (3,4)"; one that
  // already ends in "(3,4)" stays as it is. The comparison starts at this clue's own offset, so
  // the end of the previous clue in the buffer cannot match.
  if (showEnumerations && !enumeration.empty() &&
      !std::string_view(texts).substr(clue.text.at).ends_with("(" + enumeration + ")")) {
    texts += " (" + enumeration + ")";
  }
  clue.text.length = texts.size() - clue.text.at;
  const JsonValue cells = value["cells"];
  if (cells.isArray()) {
    clue.cells.emplace();
    const std::size_t count = std::min<std::size_t>(cells.size(), 3600);
    for (std::size_t k = 0; k < count; ++k) {
      const JsonValue pair = cells.at(k);
      // A malformed pair is left out on its own and the clue keeps its other cells. At most 3600
      // entries are looked at, whatever the length of the file's array.
      if (!pair.isArray() || pair.size() != 2) continue;
      const auto column = _int(pair.at(0));
      const auto row = _int(pair.at(1));
      if (column && row) clue.cells->emplace_back(*column, *row);
    }
  }
  clue.label = _text(value["label"]);
  clue.explanation = _text(value["explanation"]);
  return clue;
}

bool _rowColumn(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string lower = text::toLower(*text);
  return lower == "rowcolumn" || lower == "row-column" || lower == "rows-columns" ||
         lower == "rowscolumns" || lower == "lines";
}

// A clue list of the "clues" object: its direction and its display name.
struct ClueList {
  std::string direction;
  std::string name;
  JsonValue entries;
};

// The name before the colon decides the direction and the part after it is displayed:
// "Across:Horizontal" gives the direction "across" and the name "Horizontal". Without a colon the
// one name serves for both. Anything but an object gives no lists, and members that are not arrays
// are passed over.
std::vector<ClueList> clueLists(const JsonValue& clues) {
  std::vector<ClueList> lists;
  for (std::size_t k = 0; k < clues.size() && clues.isObject(); ++k) {
    const JsonValue entries = clues.valueAt(k);
    if (!entries.isArray()) continue;
    const std::string_view name = clues.nameAt(k);
    const std::size_t colon = name.find(':');
    const std::string_view before = name.substr(0, colon);
    ClueList list;
    list.direction = text::toLower(puz::trimText(before));
    list.name = puz::cleanText(colon == std::string::npos ? before : name.substr(colon + 1), 24);
    list.entries = entries;
    lists.push_back(std::move(list));
  }
  return lists;
}

// Tells whether each number has a position among `count` rows or columns in this style. A repeated
// number is looked up once, because its first lookup has already decided the answer. An empty list
// fits any style, so a direction without numbers gets the first style tried.
bool fits(LineLabels style, const std::vector<std::string>& numbers, int count) {
  std::set<std::string_view> seen;  // a file may repeat a number many times
  return std::all_of(numbers.begin(), numbers.end(), [&](const std::string& n) {
    return !seen.insert(n).second || positionOf(style, n, count).has_value();
  });
}

// Looks at the letters alone, so "VX" passes too; `_lineStyles` also calls `fits`, which requires
// a real position. Lower case does not count.
bool isRomanNumber(std::string_view s) {
  s = puz::trimText(s);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return c == 'I' || c == 'V' || c == 'X' || c == 'L' || c == 'C';
  });
}

using LineStyles = std::pair<LineLabels, LineLabels>;

// Decides whether clues belong to rows and columns, and with which labels: the first style of the
// pair is for rows, the second for columns. Without a declared row and column numbering, the grid
// must have no labels and the across clues must carry roman numbers that fit its height. Across I,
// II, III with down 1, 2, 3 on a 3 by 3 grid gives roman rows and numbered columns.
std::optional<LineStyles> _lineStyles(const std::vector<ClueList>& lists, int width, int height,
                                      bool rowColumn, bool noLabels) {
  if (!rowColumn && !noLabels) return std::nullopt;
  const auto numbers = [&](std::string_view direction) {
    std::vector<std::string> out;
    for (const ClueList& list : lists) {
      if (list.direction != direction) continue;
      for (std::size_t k = 0; k < list.entries.size(); ++k) {
        const auto number = clueNumber(list.entries.at(k));
        // Clues without a number have no say in the choice of style.
        if (number && !number->empty()) out.push_back(*number);
      }
    }
    return out;
  };
  const std::vector<std::string> across = numbers("across");
  const std::vector<std::string> down = numbers("down");
  const bool roman = !across.empty() && std::any_of(across.begin(), across.end(), isRomanNumber) &&
                     fits(LineLabels::roman, across, height);
  if (!rowColumn && !(noLabels && roman)) return std::nullopt;
  // The order of the styles matters, since a label such as "I" can be read as a roman number or as
  // a letter. Rows try roman first, columns try numbers and then letters.
  const auto firstFitting = [](std::initializer_list<LineLabels> styles,
                               const std::vector<std::string>& list,
                               int count) -> std::optional<LineLabels> {
    for (const LineLabels style : styles) {
      if (fits(style, list, count)) return style;
    }
    return std::nullopt;
  };
  const auto rowStyle =
      firstFitting({LineLabels::roman, LineLabels::numbers, LineLabels::letters}, across, height);
  const auto columnStyle =
      firstFitting({LineLabels::numbers, LineLabels::letters, LineLabels::roman}, down, width);
  if (rowStyle && columnStyle) return LineStyles{*rowStyle, *columnStyle};
  // A declared numbering is kept even when no style fits. The fallback style has already failed
  // for some label, so fitClues throws clueDoesntMatchGrid when it reaches that label.
  if (rowColumn) {
    return LineStyles{rowStyle.value_or(LineLabels::roman),
                      columnStyle.value_or(LineLabels::numbers)};
  }
  return std::nullopt;
}

// The word starts of the grid's shape as the standard numbering finds them.
struct WordStarts {
  std::vector<int> numbers;  // per cell, 0 for none
  std::vector<int> cells;    // number → cell, from 1
  std::vector<char> across;  // number → starts an across word
  std::vector<char> down;    // number → starts a down word
};

// Numbers the squares row by row. A word starts where a wall (edge, block or bar) lies before the
// square and an open square without a bar between follows, so a run of one square is no word. In
// an open 3 by 3 grid the cells 0, 1, 2, 3 and 6 get the numbers 1 to 5: 1 starts both directions,
// 2 and 3 go down, 4 and 5 across.
WordStarts wordStarts(const ClueGrid& grid) {
  const int width = grid.width;
  const int height = grid.height;
  const auto open = [&](int i) { return !grid.blocks[static_cast<std::size_t>(i)]; };
  // Most grids have no bars: their sets are not searched at all.
  const auto holds = [](const std::set<int>& cells, int i) {
    return !cells.empty() && cells.contains(i);
  };
  WordStarts starts;
  starts.numbers.assign(static_cast<std::size_t>(width * height), 0);
  // At most one word start per open square; rarely more than half of the squares.
  const std::size_t room = static_cast<std::size_t>(width * height) / 2 + 2;
  starts.cells.reserve(room);
  starts.across.reserve(room);
  starts.down.reserve(room);
  // The entry at index 0 is a filler, so a word number indexes the three lists directly and their
  // size is the next number to give.
  starts.cells.push_back(-1);
  starts.across.push_back(false);
  starts.down.push_back(false);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int i = r * width + c;
      if (!open(i)) continue;
      // The edge test comes first: in column 0 the cell i - 1 would be the end of the row above,
      // or -1 in the first row.
      const bool wallLeft = c == 0 || !open(i - 1) || holds(grid.barsRight, i - 1);
      const bool across = wallLeft && c + 1 < width && open(i + 1) && !holds(grid.barsRight, i);
      const bool wallAbove = r == 0 || !open(i - width) || holds(grid.barsBelow, i - width);
      const bool down = wallAbove && r + 1 < height && open(i + width) && !holds(grid.barsBelow, i);
      if (!across && !down) continue;
      starts.numbers[static_cast<std::size_t>(i)] = static_cast<int>(starts.cells.size());
      starts.cells.push_back(i);
      starts.across.push_back(across);
      starts.down.push_back(down);
    }
  }
  return starts;
}

const char* directionWord(bool across) {
  return across ? "Across" : "Down";
}

}  // namespace

bool labelsMatchNumbers(const std::vector<std::pair<int, std::string>>& labels,
                        const std::vector<int>& numbers) {
  const auto numbered = static_cast<std::size_t>(
      std::count_if(numbers.begin(), numbers.end(), [](int n) { return n >= 1; }));
  // Equal counts let the check below run over the labels alone: when each label sits on a
  // different numbered cell and matches it, no numbered cell can be left without one. This relies
  // on `labels` naming no cell twice.
  if (labels.size() != numbered) return false;
  return std::all_of(labels.begin(), labels.end(), [&](const auto& label) {
    const auto& [cell, text] = label;
    if (cell < 0 || static_cast<std::size_t>(cell) >= numbers.size()) return false;
    const int number = numbers[static_cast<std::size_t>(cell)];
    // Twelve characters hold any 32-bit int with its sign. std::to_chars writes no terminating
    // zero, so the view takes its length from `end`. The texts must be equal, so "01" is no match
    // for 1.
    char digits[12];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    return number >= 1 && text == std::string_view(digits, static_cast<std::size_t>(end - digits));
  });
}

bool labelsAreNumbers(const std::map<int, std::string>& labels,
                      const std::map<int, std::string>& standard) {
  // With equal sizes, finding every standard entry also proves that `labels` has no extra ones.
  if (labels.size() != standard.size()) return false;
  return std::all_of(standard.begin(), standard.end(), [&](const auto& entry) {
    const auto it = labels.find(entry.first);
    return it != labels.end() && it->second == entry.second;
  });
}

FittedClues fitClues(const JsonValue& root, const ClueGrid& grid) {
  const int width = grid.width;
  const int height = grid.height;
  const std::vector<std::pair<int, std::string>>& labels = grid.labels;

  // The standard numbering of the grid's shape, and which labels the squares show:
  // the file's own labels when they are not just those numbers.
  const WordStarts starts = wordStarts(grid);
  const std::vector<int>& numbers = starts.numbers;
  const std::vector<char>& startsAcross = starts.across;
  const std::vector<char>& startsDown = starts.down;
  const int count = static_cast<int>(starts.cells.size()) - 1;
  const std::vector<int>& cellOf = starts.cells;
  // A binary search, which needs `labels` sorted by cell as ClueGrid promises. The result is null
  // for a square without a label and otherwise points into the grid's own strings.
  const auto labelOf = [&](int cell) -> const std::string* {
    const auto it = std::lower_bound(labels.begin(), labels.end(), cell,
                                     [](const auto& label, int c) { return label.first < c; });
    return it != labels.end() && it->first == cell ? &it->second : nullptr;
  };
  // A grid without labels counts as standard, so its clues are matched by decimal number.
  const bool customLabels = !labels.empty() && !labelsMatchNumbers(labels, numbers);
  // Enumerations are shown unless the file says false outright.
  const bool showEnumerations = !root["showenumerations"].isFalse();

  // The first word start (by number) of a direction whose label is `label`. Standard
  // labels are the numbers in decimal; the file's own are looked up in a table made on
  // first use.
  std::optional<std::unordered_map<std::string_view, int>> acrossByLabel;
  std::optional<std::unordered_map<std::string_view, int>> downByLabel;
  const auto startLabelled = [&](std::string_view label, bool across) -> std::optional<int> {
    const std::vector<char>& starts = across ? startsAcross : startsDown;
    if (!customLabels) {
      int number = 0;
      // Requiring a first digit from 1 to 9 turns away empty labels, signs, zero and leading zeros
      // such as "07".
      if (label.empty() || label.front() < '1' || label.front() > '9') return std::nullopt;
      const auto [end, error] = std::from_chars(label.data(), label.data() + label.size(), number);
      // The whole label must be used up, so "12a" fails, as does a number too large for int. The
      // test against `count` has to come before the number is used as an index.
      if (error != std::errc() || end != label.data() + label.size() || number > count ||
          !starts[static_cast<std::size_t>(number)]) {
        return std::nullopt;
      }
      return number;
    }
    auto& table = across ? acrossByLabel : downByLabel;
    if (!table) {
      table.emplace();
      for (int number = 1; number <= count; ++number) {
        if (!starts[static_cast<std::size_t>(number)]) continue;
        const std::string* own = labelOf(cellOf[static_cast<std::size_t>(number)]);
        // emplace keeps the entry that is already there, so of several starts with the same label
        // the lowest number wins. Starts without a label share the empty key, which is how a clue
        // without a number finds the first unlabelled start. The keys are views into
        // `grid.labels`, which outlives the tables.
        table->emplace(own ? std::string_view(*own) : std::string_view(), number);
      }
    }
    const auto it = table->find(label);
    return it == table->end() ? std::nullopt : std::optional<int>(it->second);
  };

  // Clue lists numbered by rows and columns rather than by word starts.
  const JsonValue cluesValue = root["clues"];
  const std::vector<ClueList> lists = clueLists(cluesValue);
  std::optional<LineStyles> lineStyles;
  if (cluesValue.isObject()) {
    lineStyles =
        _lineStyles(lists, width, height, _rowColumn(field(root, {"numbering"})), labels.empty());
  }

  // The lists in file order: across and down clues go to their word starts (by first
  // square, else by label) or to their row or column; other lists become clue groups.
  FittedClues out;
  // Clue texts by number.
  std::vector<std::optional<TextSpan>> acrossTexts(cellOf.size());
  // Both lists are indexed by word number, and entry 0 stays unused.
  std::vector<std::optional<TextSpan>> downTexts(cellOf.size());
  std::map<int, std::vector<std::string>> rowLines;
  std::map<int, std::vector<std::string>> columnLines;
  // Must hold before `indexOf` is called: the file's 64-bit values may be far outside the grid,
  // and `indexOf` narrows its result to int.
  const auto inside = [&](std::int64_t column, std::int64_t row) {
    return column >= 1 && column <= width && row >= 1 && row <= height;
  };
  const auto indexOf = [&](std::int64_t column, std::int64_t row) {
    // Columns and rows count from 1 and cells from 0: column 3 of row 2 in a grid 15 wide is cell
    // 1 * 15 + 2 = 17.
    return static_cast<int>((row - 1) * width + (column - 1));
  };

  for (const ClueList& list : lists) {
    const bool across = list.direction == "across";
    const bool standard = across || list.direction == "down";
    if (!standard) {
      ClueGroup group{list.name, {}};
      for (std::size_t k = 0; k < list.entries.size(); ++k) {
        auto clue = _clue(list.entries.at(k), showEnumerations, out.clueTexts);
        if (!clue) continue;
        // A group's words need not be runs in the grid, so their squares are the one thing that
        // places them. Missing cells, cells outside the grid and blocks therefore reject the
        // puzzle.
        if (!clue->cells || clue->cells->empty()) {
          throw ReadProblem(Why::groupCluesWithoutSquares, {list.name});
        }
        // The word gets its own copy of the text, because `clueTexts` grows with later clues and
        // may move its storage.
        GroupWord word{clue->label.empty() ? clue->number : clue->label,
                       {},
                       std::string(clue->text.in(out.clueTexts))};
        for (const auto& [column, row] : *clue->cells) {
          if (!inside(column, row) || grid.blocks[static_cast<std::size_t>(indexOf(column, row))]) {
            throw ReadProblem(Why::groupCluesWithoutSquares, {list.name});
          }
          word.cells.push_back(indexOf(column, row));
        }
        if (!clue->explanation.empty())
          out.explanations[list.name + " " + word.label] = clue->explanation;
        group.words.push_back(std::move(word));
      }
      if (!group.words.empty()) out.groups.push_back(std::move(group));
      continue;
    }
    // Set by the presence of the list, so an across or down list without a single clue still
    // passes the noClues check below.
    out.standardWords = true;
    for (std::size_t k = 0; k < list.entries.size(); ++k) {
      auto clue = _clue(list.entries.at(k), showEnumerations, out.clueTexts);
      if (!clue) continue;
      // In this mode the clue's number alone places it; its cells and explanation are not used.
      // Positions count from 1 and the line maps from 0, and several clues for one row or column
      // are kept in file order.
      if (lineStyles) {
        const LineLabels style = across ? lineStyles->first : lineStyles->second;
        const auto position = positionOf(style, clue->number, across ? height : width);
        if (!position)
          throw ReadProblem(Why::clueDoesntMatchGrid, {clue->number, directionWord(across)});
        (across ? rowLines : columnLines)[*position - 1].emplace_back(clue->text.in(out.clueTexts));
        continue;
      }
      const std::vector<char>& starts = across ? startsAcross : startsDown;
      std::optional<int> number;
      // The first cell is tried before the label, but it counts only when a word of this direction
      // starts there. Otherwise the number written in the clue decides. A second clue for the same
      // start replaces the text of the first.
      if (clue->cells && !clue->cells->empty()) {
        const auto [column, row] = clue->cells->front();
        if (inside(column, row)) {
          const int n = numbers[static_cast<std::size_t>(indexOf(column, row))];
          if (n >= 1 && starts[static_cast<std::size_t>(n)]) number = n;
        }
      }
      if (!number) number = startLabelled(clue->number, across);
      if (!number)
        throw ReadProblem(Why::clueDoesntMatchGrid, {clue->number, directionWord(across)});
      (across ? acrossTexts : downTexts)[static_cast<std::size_t>(*number)] = clue->text;
      // The key uses the standard number, not the label in the file, so a clue labelled "A" that
      // lands on word start 5 is filed under "Across 5".
      if (!clue->explanation.empty()) {
        out.explanations[std::string(directionWord(across)) + " " + std::to_string(*number)] =
            clue->explanation;
      }
    }
  }

  // A puzzle needs standard words or a clue group to be solved.
  if (!out.standardWords && out.groups.empty()) throw ReadProblem(Why::noClues);

  // The .puz clue list: from the rows and columns, or one clue per word start in
  // number order (an unlabelled start without a clue is no word).
  if (lineStyles) {
    // A line with one clue needs no parts. A line with several gets both forms: "Cat" and "Dog"
    // are joined to "Cat Dog" and also kept apart as parts.
    const auto toLines = [](const std::map<int, std::vector<std::string>>& texts) {
      std::map<int, ClueLine> lines;
      for (const auto& [index, parts] : texts) {
        if (parts.size() == 1) {
          lines[index] = ClueLine{parts.front(), std::nullopt};
        } else {
          std::string joined;
          for (const std::string& part : parts) joined += (joined.empty() ? "" : " ") + part;
          lines[index] = ClueLine{joined, parts};
        }
      }
      return lines;
    };
    // The columns' lines are passed before the rows', but the row style before the column style.
    // Both pairs have matching types, so the compiler would not notice a swap.
    out.lines = LineNumbering::styled(toLines(columnLines), height, toLines(rowLines), width,
                                      lineStyles->first, lineStyles->second);
    for (const std::string& clue : out.lines->puzClues(
             gridShape(width, height, grid.blocks, grid.barsRight, grid.barsBelow), width)) {
      // The span must be recorded before the text is appended, while the buffer's size is still
      // the offset where this clue will begin.
      out.clues.push_back({out.clueTexts.size(), clue.size()});
      out.clueTexts += clue;
    }
  } else if (out.standardWords) {
    out.clues.reserve(cellOf.size() * 2);
    // Gives one word start its clue, an empty clue or no word at all. The empty one keeps the list
    // in step with the word starts, so that later clues do not slide onto the wrong words. Starts
    // left out are recorded in `none` by cell, not by number.
    const auto place = [&](int number, const std::vector<std::optional<TextSpan>>& texts,
                           std::set<int>& none) {
      const std::optional<TextSpan>& text = texts[static_cast<std::size_t>(number)];
      if (text) {
        out.clues.push_back(*text);
        return;
      }
      const int cell = cellOf[static_cast<std::size_t>(number)];
      if (labels.empty() || labelOf(cell)) {
        out.clues.emplace_back();
      } else {
        none.insert(cell);  // an unlabelled start without a clue is no word at all
      }
    };
    for (int number = 1; number <= count; ++number) {
      // Across goes before down for the same number. The open 3 by 3 grid gives 1 across, 1 down,
      // 2 down, 3 down, 4 across, 5 across.
      if (startsAcross[static_cast<std::size_t>(number)]) place(number, acrossTexts, out.noAcross);
      if (startsDown[static_cast<std::size_t>(number)]) place(number, downTexts, out.noDown);
    }
  }

  // The labels are kept where the standard numbers would not show them.
  if (customLabels || !out.noAcross.empty() || !out.noDown.empty() ||
      (!out.standardWords && !labels.empty())) {
    // Left unset otherwise, which tells the caller that the standard numbering already shows the
    // right labels. A left-out word or a puzzle of clue groups alone needs them even when they
    // equal the standard numbers.
    out.labels.emplace(labels.begin(), labels.end());
  }
  return out;
}

}  // namespace quillet::ipuz
