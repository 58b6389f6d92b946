#include "ipuz_clues.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "clean_text.hpp"
#include "platform/text.hpp"
#include "puz_writer.hpp"
#include "read_problem.hpp"

namespace quillet::ipuz {

namespace {

// One clue as the file gives it.
struct Clue {
  std::string number;  // number or label as written, at most 8 characters
  std::string label;
  std::string text;
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> cells;  // (column, row) from 1
  std::string explanation;
};

std::string _number(const JsonValue& value) {
  if (!value.isInt() && !value.isString()) return {};
  return puz::cleanText(*value.textForm(), 8);
}

// Every run of white space becomes one comma ("3 4" → "3,4").
std::string commaSeparated(const std::string& s) {
  std::string out;
  bool inSpace = false;
  for (const char c : s) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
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

std::optional<Clue> _clue(const JsonValue& value, bool showEnumerations) {
  if (value.isArray()) {
    if (value.size() < 2) return std::nullopt;
    Clue clue;
    clue.number = _number(value.at(0));
    clue.text = _text(value.at(1));
    return clue;
  }
  if (!value.isObject()) return std::nullopt;
  Clue clue;
  if (!value["number"].isNull()) {
    clue.number = _number(value["number"]);
  } else if (value["numbers"].isArray() && value["numbers"].size() > 0) {
    clue.number = _number(value["numbers"].at(0));
  }
  clue.text = _text(value["clue"]);
  const std::string enumeration = commaSeparated(_text(value["enumeration"]));
  if (showEnumerations && !enumeration.empty() && !clue.text.ends_with("(" + enumeration + ")")) {
    clue.text += " (" + enumeration + ")";
  }
  const JsonValue cells = value["cells"];
  if (cells.isArray()) {
    clue.cells.emplace();
    const std::size_t count = std::min<std::size_t>(cells.size(), 3600);
    for (std::size_t k = 0; k < count; ++k) {
      const JsonValue pair = cells.at(k);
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

bool fits(LineLabels style, const std::vector<std::string>& numbers, int count) {
  std::set<std::string_view> seen;  // a file may repeat a number many times
  return std::all_of(numbers.begin(), numbers.end(), [&](const std::string& n) {
    return !seen.insert(n).second || positionOf(style, n, count).has_value();
  });
}

bool isRomanNumber(std::string_view s) {
  s = puz::trimText(s);
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return c == 'I' || c == 'V' || c == 'X' || c == 'L' || c == 'C';
  });
}

using LineStyles = std::pair<LineLabels, LineLabels>;

std::optional<LineStyles> _lineStyles(const std::vector<ClueList>& lists, int width, int height,
                                      bool rowColumn, bool noLabels) {
  if (!rowColumn && !noLabels) return std::nullopt;
  const auto numbers = [&](std::string_view direction) {
    std::vector<std::string> out;
    for (const ClueList& list : lists) {
      if (list.direction != direction) continue;
      for (std::size_t k = 0; k < list.entries.size(); ++k) {
        const auto number = clueNumber(list.entries.at(k));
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
  if (rowColumn) {
    return LineStyles{rowStyle.value_or(LineLabels::roman),
                      columnStyle.value_or(LineLabels::numbers)};
  }
  return std::nullopt;
}

const char* directionWord(bool across) {
  return across ? "Across" : "Down";
}

}  // namespace

bool labelsAreNumbers(const std::map<int, std::string>& labels,
                      const std::map<int, std::string>& standard) {
  if (labels.size() != standard.size()) return false;
  return std::all_of(standard.begin(), standard.end(), [&](const auto& entry) {
    const auto it = labels.find(entry.first);
    return it != labels.end() && it->second == entry.second;
  });
}

FittedClues fitClues(const JsonValue& root, const ClueGrid& grid) {
  const int width = grid.width;
  const int height = grid.height;
  const std::map<int, std::string>& labels = grid.labels;

  // The standard numbering of the grid's shape, and which labels the squares show:
  // the file's own labels when they are not just those numbers.
  const Numbering numbering = gridShape(width, height, grid.blocks, grid.barsRight, grid.barsBelow);
  std::map<int, int> cellOf;  // number → cell
  std::map<int, std::string> standardLabels;
  for (int i = 0; i < static_cast<int>(numbering.numbers.size()); ++i) {
    const int number = numbering.numbers[static_cast<std::size_t>(i)];
    if (number >= 1) {
      cellOf.emplace(number, i);
      standardLabels[i] = std::to_string(number);
    }
  }
  const bool customLabels = !labels.empty() && !labelsAreNumbers(labels, standardLabels);
  const bool showEnumerations = !root["showenumerations"].isFalse();
  const auto labelAt = [&](int cell) -> std::string {
    if (customLabels) {
      const auto it = labels.find(cell);
      return it == labels.end() ? std::string() : it->second;
    }
    const int number = numbering.numbers[static_cast<std::size_t>(cell)];
    return number >= 1 ? std::to_string(number) : std::string();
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
  std::map<int, std::string> acrossTexts;
  std::map<int, std::string> downTexts;
  std::map<int, std::vector<std::string>> rowLines;
  std::map<int, std::vector<std::string>> columnLines;
  // The first word start (by number) whose label is each text, per direction.
  std::unordered_map<std::string, int> acrossByLabel;
  std::unordered_map<std::string, int> downByLabel;
  for (const auto& [number, text] : numbering.across)
    acrossByLabel.emplace(labelAt(cellOf.at(number)), number);
  for (const auto& [number, text] : numbering.down)
    downByLabel.emplace(labelAt(cellOf.at(number)), number);
  const auto inside = [&](std::int64_t column, std::int64_t row) {
    return column >= 1 && column <= width && row >= 1 && row <= height;
  };
  const auto indexOf = [&](std::int64_t column, std::int64_t row) {
    return static_cast<int>((row - 1) * width + (column - 1));
  };

  for (const ClueList& list : lists) {
    const bool across = list.direction == "across";
    const bool standard = across || list.direction == "down";
    if (!standard) {
      ClueGroup group{list.name, {}};
      for (std::size_t k = 0; k < list.entries.size(); ++k) {
        auto clue = _clue(list.entries.at(k), showEnumerations);
        if (!clue) continue;
        if (!clue->cells || clue->cells->empty()) {
          throw ReadProblem(Why::groupCluesWithoutSquares, {list.name});
        }
        GroupWord word{clue->label.empty() ? clue->number : clue->label, {}, std::move(clue->text)};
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
    out.standardWords = true;
    for (std::size_t k = 0; k < list.entries.size(); ++k) {
      auto clue = _clue(list.entries.at(k), showEnumerations);
      if (!clue) continue;
      if (lineStyles) {
        const LineLabels style = across ? lineStyles->first : lineStyles->second;
        const auto position = positionOf(style, clue->number, across ? height : width);
        if (!position)
          throw ReadProblem(Why::clueDoesntMatchGrid, {clue->number, directionWord(across)});
        (across ? rowLines : columnLines)[*position - 1].push_back(std::move(clue->text));
        continue;
      }
      const ClueMap& starts = across ? numbering.across : numbering.down;
      std::optional<int> number;
      if (clue->cells && !clue->cells->empty()) {
        const auto [column, row] = clue->cells->front();
        if (inside(column, row)) {
          const int n = numbering.numbers[static_cast<std::size_t>(indexOf(column, row))];
          if (n >= 1 && starts.contains(n)) number = n;
        }
      }
      if (!number) {
        const auto& byLabel = across ? acrossByLabel : downByLabel;
        const auto it = byLabel.find(clue->number);
        if (it != byLabel.end()) number = it->second;
      }
      if (!number)
        throw ReadProblem(Why::clueDoesntMatchGrid, {clue->number, directionWord(across)});
      (across ? acrossTexts : downTexts)[*number] = std::move(clue->text);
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
    out.lines = LineNumbering::styled(toLines(columnLines), height, toLines(rowLines), width,
                                      lineStyles->first, lineStyles->second);
    out.clues = out.lines->puzClues(numbering, width);
  } else if (out.standardWords) {
    const auto place = [&](int number, std::map<int, std::string>& texts, std::set<int>& none) {
      const auto it = texts.find(number);
      if (it != texts.end()) {
        out.clues.push_back(std::move(it->second));
        return;
      }
      const int cell = cellOf.at(number);
      if (labels.empty() || labels.contains(cell)) {
        out.clues.emplace_back();
      } else {
        none.insert(cell);  // an unlabelled start without a clue is no word at all
      }
    };
    for (const auto& [number, cell] : cellOf) {
      if (numbering.across.contains(number)) place(number, acrossTexts, out.noAcross);
      if (numbering.down.contains(number)) place(number, downTexts, out.noDown);
    }
  }

  // The labels are kept where the standard numbers would not show them.
  if (customLabels || !out.noAcross.empty() || !out.noDown.empty() ||
      (!out.standardWords && !labels.empty())) {
    out.labels = labels;
  }
  return out;
}

}  // namespace quillet::ipuz
