// 42 puzzles: a crossword as JSON, the grid given twice (display values with blocks,
// clue numbers and shading marks, and the solution letters), clues keyed by number.

#include <algorithm>
#include <map>

#include "formats/intl_formats.hpp"
#include "formats/page_text.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::intl_formats {

namespace {

constexpr std::size_t pageLimit = 4 * 1024 * 1024;
constexpr std::uint32_t shade = 0xD8D8D8;

// Keeps the parsed document together with the values taken from it, so a caller holds all three
// for as long as it reads any of them.
struct FortyTwo {
  JsonDocument document;
  JsonValue root;
  JsonValue puzzle;
};

// The decoded file when it is in the format: at most 4 MiB, JSON starting with "{", an
// object with a text `playerId` and a `puzzle` object whose values and solution are lists.
std::optional<FortyTwo> _fortyTwo(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return std::nullopt;
  std::string text = formats::headText(bytes, bytes.size());
  // A byte order mark would otherwise stand in front of the "{" that is tested next.
  const std::size_t bom = text.find("\xEF\xBB\xBF");
  if (bom != std::string::npos) text.erase(bom, 3);
  const std::string_view json = formats::trimStart(text);
  if (!json.starts_with("{")) return std::nullopt;
  auto document = JsonDocument::parse(json, json.size());
  if (!document) return std::nullopt;
  const JsonValue root = document->root();
  const JsonValue puzzle = root["puzzle"];
  if (!root["playerId"].isString() || !puzzle.isObject() || !puzzle["values"].isArray() ||
      !puzzle["solution"].isArray()) {
    return std::nullopt;
  }
  return FortyTwo{std::move(*document), root, puzzle};
}

// True for an empty text, so callers check the length or emptiness themselves.
bool allAsciiDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A day written YYYY-MM-DD.
std::optional<std::chrono::year_month_day> isoDay(std::string_view s) {
  // The fixed length and positions make the three pieces certain: "2024-03-09" splits at 0, 5 and
  // 8. Since all are digits, stoi cannot throw; judging the month and day is left to dayOf.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !allAsciiDigits(s.substr(0, 4)) ||
      !allAsciiDigits(s.substr(5, 2)) || !allAsciiDigits(s.substr(8, 2))) {
    return std::nullopt;
  }
  return formats::dayOf(std::stoi(std::string(s.substr(0, 4))),
                        std::stoi(std::string(s.substr(5, 2))),
                        std::stoi(std::string(s.substr(8, 2))));
}

// A clue number: optional white space and sign around decimal digits.
std::optional<int> clueNumber(std::string_view key) {
  key = puz::trimText(key);
  int value = 0;
  if (!formats::parseDecimal(key, value)) return std::nullopt;
  return value;
}

// One clue map: at most `limit` entries whose keys are numbers and whose values texts.
std::map<int, std::string> clueMap(JsonValue clues, std::size_t limit) {
  std::map<int, std::string> out;
  if (!clues.isObject()) return out;
  // The limit counts entries looked at, including those skipped for a bad key or a value that is
  // not text.
  for (std::size_t i = 0; i < clues.size() && i < limit; ++i) {
    const auto number = clueNumber(clues.nameAt(i));
    const JsonValue value = clues.valueAt(i);
    if (!number || !value.isString()) continue;
    std::string_view text = formats::trimStart(value.str());
    // Removes at most one leading mark and the white space around it: "* Rivier" becomes "Rivier",
    // while "** Rivier" keeps its second star.
    for (std::string_view mark : {"\u2297", "*"}) {
      if (text.starts_with(mark)) {
        text = formats::trimStart(text.substr(mark.size()));
        break;
      }
    }
    // Keys that read as the same number, such as "7" and " 7", share one entry and the later text
    // wins. A clue that is empty after cleaning still counts as an entry.
    out[*number] = puz::cleanText(text, 500);
  }
  return out;
}

std::string author(JsonValue origin) {
  if (!origin.isString()) return {};
  std::string name = puz::cleanText(origin.str(), 60);
  // Only a name made wholly of a to z, spaces and hyphens gets a capital, and only on its first
  // letter: "de puzzelaar" becomes "De puzzelaar". One capital, digit or accented letter anywhere
  // leaves the name as written.
  const bool plain = !name.empty() && name[0] >= 'a' && name[0] <= 'z' &&
                     std::all_of(name.begin(), name.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || c == ' ' || c == '-';
                     });
  if (plain) name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace

// Runs the full decode rather than a quick look; nothing is kept, so the day and the conversion
// each decode the file again.
bool looksLikeFortyTwoPuzzles(std::span<const std::uint8_t> bytes) {
  return _fortyTwo(bytes).has_value();
}

std::optional<std::chrono::year_month_day> fortyTwoPuzzlesDay(std::span<const std::uint8_t> bytes) {
  const auto file = _fortyTwo(bytes);
  if (!file || !file->root["date"].isString()) return std::nullopt;
  return isoDay(file->root["date"].str());
}

// First turns the two lists into letters, printed labels, shading and voids, then scans the
// finished grid for word starts and looks up each start's clue by its printed label. The scan
// needs the whole grid, since a start depends on the squares before and after it.
std::vector<std::uint8_t> fortyTwoPuzzlesToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang) {
  // _fortyTwo also turns down large files, but without a reason; testing first gives the reader
  // the specific one.
  if (bytes.size() > pageLimit) throw ReadProblem(Why::unofficialFileTooLarge);
  const auto file = _fortyTwo(bytes);
  if (!file) throw ReadProblem(Why::notCrosswordFile);
  const JsonValue puzzle = file->puzzle;
  const int width = formats::_int(puzzle["width"]);
  const int height = formats::_int(puzzle["height"]);
  formats::_checkSize(width, height);
  const auto n = static_cast<std::size_t>(width * height);
  const JsonValue values = puzzle["values"];
  const JsonValue solution = puzzle["solution"];
  // Both lists are read with the same index, one entry per square in row order, so each must have
  // exactly n.
  if (values.size() != n || solution.size() != n) throw ReadProblem(Why::gridWrongSize);

  std::vector<std::optional<std::string>> cells(n);
  std::vector<int> labels(n, 0);
  GridExtras extras;
  for (std::size_t i = 0; i < n; ++i) {
    const JsonValue value = values.at(i);
    // A block leaves its cell unset and, unlike a void, adds nothing to the extras.
    if (value.isString() && value.str() == "@") continue;
    std::string display;
    if (value.isString()) {
      display = value.str();
    } else if (value.isInt()) {
      // Zero means no number, so it becomes an empty display and the square is treated as an
      // ordinary letter square.
      if (value.asInt() != 0) display = std::to_string(value.asInt());
    } else {
      throw ReadProblem(Why::gridHoldsUnreadableSquare);
    }
    std::string rest(puz::trimText(display));
    // The mark may stand beside a number: "12#" is a shaded square with label 12.
    const bool shaded = rest.find('#') != std::string::npos;
    std::erase(rest, '#');
    // Three digits at most keeps stoi in range. A longer number falls through to the next test,
    // where its digits cause a refusal.
    const bool number = !rest.empty() && rest.size() <= 3 && allAsciiDigits(rest);
    if (!rest.empty() && !number) {
      // What is left is neither empty nor a number. If it has no letter or digit, the square is a
      // void; if it has one, the square's meaning is unclear and the file is refused.
      for (std::size_t k = 0; k < rest.size();) {
        if (formats::isLetterOrDigit(text::nextCodePoint(rest, k))) {
          throw ReadProblem(Why::gridHoldsUnreadableSquare);
        }
      }
      extras.voids.insert(static_cast<int>(i));
      continue;
    }
    if (number) labels[i] = std::stoi(rest);
    std::string letters;
    if (const JsonValue answer = solution.at(i); answer.isString()) {
      std::string text(answer.str());
      for (auto [from, to] : {std::pair{"\u0132", "IJ"}, std::pair{"\u0133", "ij"}}) {
        // Searching on from `at` is enough and must end, because the two plain letters put in
        // never contain the character being replaced.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
          text.replace(at, std::string_view(from).size(), to);
        }
      }
      letters = ipuz::answerLetters(text);
    }
    if (letters.empty()) throw ReadProblem(Why::emptyAnswerSquare);
    cells[i] = std::move(letters);
    if (shaded) extras.shades[static_cast<int>(i)] = shade;
  }

  const std::map<int, std::string> across = clueMap(puzzle["hclues"], n);
  const std::map<int, std::string> down = clueMap(puzzle["vclues"], n);
  if (across.empty() && down.empty()) throw ReadProblem(Why::noClues);

  // Squares outside the grid count as having no letter, so the edges close words as blocks do. Row
  // and column are passed apart so that the end of one row does not run into the next.
  auto letter = [&](int row, int column) {
    return row >= 0 && row < height && column >= 0 && column < width &&
           cells[static_cast<std::size_t>(row * width + column)].has_value();
  };
  std::vector<std::string> clues;
  std::vector<int> numbers(n, 0);
  int next = 1;
  // Reading order with across before down is the order in which a puz file lists its clues, so the
  // clues can simply be appended.
  for (int i = 0; i < static_cast<int>(n); ++i) {
    const int row = i / width;
    const int column = i % width;
    if (!letter(row, column)) continue;
    bool clued = false;
    for (const bool isAcross : {true, false}) {
      const int dr = isAcross ? 0 : 1;
      const int dc = isAcross ? 1 : 0;
      // A word starts where no letter comes before and one follows, which leaves out single
      // letters.
      if (letter(row - dr, column - dc) || !letter(row + dr, column + dc)) continue;
      const auto& map = isAcross ? across : down;
      const int label = labels[static_cast<std::size_t>(i)];
      // A start with no label, or with a label this direction has no clue for, is recorded as
      // having no word that way and takes no clue.
      const auto clue = label > 0 ? map.find(label) : map.end();
      if (clue == map.end()) {
        (isAcross ? extras.noAcross : extras.noDown).insert(i);
        continue;
      }
      clues.push_back(clue->second);
      clued = true;
    }
    // Only squares that received a clue use up a number, and a square with both directions uses
    // one.
    if (clued) numbers[static_cast<std::size_t>(i)] = next++;
  }
  // Compares clues placed with clues given. If 10 across and 9 down are given and one label begins
  // no word, only 18 of the 19 are placed and the file is refused.
  if (clues.size() != across.size() + down.size()) throw ReadProblem(Why::theCluesDontMatchGrid);

  // The printed labels are stored only when they differ from the numbers just counted. One letter
  // square is enough: a label where no clued word starts, or a 7 where the count says 6.
  bool labelsAreNumbers = true;
  for (std::size_t i = 0; i < n; ++i) {
    if (cells[i] && labels[i] != numbers[i]) labelsAreNumbers = false;
  }
  if (!labelsAreNumbers) {
    std::map<int, std::string> shown;
    for (std::size_t i = 0; i < n; ++i) {
      if (labels[i] > 0) shown[static_cast<int>(i)] = std::to_string(labels[i]);
    }
    extras.labels = std::move(shown);
  }
  if (!lang.empty()) extras.lang = std::string(lang);

  PuzContent content{.width = width, .height = height};
  // Empties the vector that `letter` reads by reference, so no square may be tested after this.
  content.cells = std::move(cells);
  content.circles.assign(n, false);
  content.clues = std::move(clues);
  content.author = author(puzzle["origin"]);
  if (puzzle["title"].isString()) content.title = puz::cleanText(puzzle["title"].str(), 120);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

}  // namespace quillet::intl_formats
