// The Exolve reader: sections between "exolve-begin" and "exolve-end".

#include <algorithm>
#include <map>
#include <set>

#include "formats/page_text.hpp"
#include "formats/text_formats.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::text_formats {

namespace {

using formats::isJsSpace;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Sections in the order they were opened, each with its values.
struct Sections {
  // The values are views into the puzzle text, which must outlive this struct. A section opened
  // twice adds to the same list. The transparent std::less<> lets of() look up a string_view
  // without building a string.
  std::map<std::string, std::vector<std::string_view>, std::less<>> values;

  const std::vector<std::string_view>& of(std::string_view name) const {
    static const std::vector<std::string_view> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
  }
  // The values joined with single spaces, trimmed.
  std::string textOf(std::string_view name) const {
    std::string out;
    for (auto v : of(name)) {
      if (!out.empty()) out.push_back(' ');
      out.append(v);
    }
    return std::string(formats::jsTrim(out));
  }
};

// "^(exolve-[a-z0-9-]+):?\s*(.*)$" on a trimmed line: the section name and the value.
bool sectionLine(std::string_view line, std::string_view& name, std::string_view& rest) {
  // "exolve-width: 15" gives the name exolve-width and the value 15; the colon may be missing.
  // name and rest are set before the last test, so use them only when this returns true.
  constexpr std::string_view prefix = "exolve-";
  if (line.substr(0, prefix.size()) != prefix) return false;
  std::size_t i = prefix.size();
  while (i < line.size() &&
         ((line[i] >= 'a' && line[i] <= 'z') || isDigit(line[i]) || line[i] == '-')) {
    ++i;
  }
  if (i == prefix.size()) return false;
  name = line.substr(0, i);
  if (i < line.size() && line[i] == ':') ++i;
  rest = formats::jsTrim(line.substr(i));
  // The dot of the pattern does not match a line break. readSections splits at CR and LF alone, so
  // U+2028 can still sit inside the value, and such a line is then treated as plain text.
  return !formats::hasLineTerminator(rest);
}

void refuseSection(std::string_view name) {
  static const std::pair<std::string_view, Why> refused[] = {
      {"exolve-nodir", Why::exolveNoDirection},
      {"exolve-3d", Why::exolve3d},
      {"exolve-jigsaw", Why::exolveJigsaw},
      {"exolve-relabel", Why::exolveRelabel},
      {"exolve-grid-lines", Why::exolveGridLines}};
  for (const auto& [section, why] : refused) {
    // Whole names are compared, so exolve-grid is not caught by the entry for exolve-grid-lines.
    if (name == section) throw ReadProblem(why);
  }
}

// Walks the lines with one open section at a time: a section line opens the next one and may bring
// its first value along, and the non-empty lines after it join that section. Blank lines are
// dropped, so they do not count as grid rows or clues. Reading stops without an error after 5,000
// lines.
Sections readSections(std::string_view puzzle) {
  Sections sections;
  std::vector<std::string_view>* current = nullptr;
  std::size_t count = 0;
  std::size_t start = 0;
  while (start <= puzzle.size() && count < 5000) {
    std::size_t end = puzzle.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = puzzle.size();
    const std::string_view line = formats::jsTrim(puzzle.substr(start, end - start));
    ++count;
    std::string_view name;
    std::string_view rest;
    if (sectionLine(line, name, rest)) {
      refuseSection(name);
      // The pointer stays valid while later sections are added because std::map does not move its
      // nodes; a container that does would break this.
      current = &sections.values[std::string(name)];
      if (!rest.empty()) current->push_back(rest);
    } else if (!line.empty() && current) {
      current->push_back(line);
    }
    if (end >= puzzle.size()) break;
    start =
        end + (puzzle[end] == '\r' && end + 1 < puzzle.size() && puzzle[end + 1] == '\n' ? 2 : 1);
  }
  return sections;
}

// Squares are numbered row by row from the top left, as row * width + column. In cells an empty
// optional is a block, and blocks says the same as a flag; given holds square numbers.
struct Grid {
  int width = 0;
  int height = 0;
  std::vector<std::optional<std::string>> cells;
  std::vector<bool> blocks;
  std::vector<bool> circles;
  std::vector<bool> barRight;
  std::vector<bool> barBelow;
  std::set<int> given;
};

// A character that is no mark opens a square, and the marks after it change that last square. For
// width 3, "A|B@." is an A with a bar on its right, a circled B and a block. Squares are collected
// first and copied into the grid once their count matches the width, so the indexes stay inside
// the row.
void readRow(Grid& g, int row, std::string_view text) {
  struct Square {
    std::optional<std::string> answer;
    bool right = false, below = false, circle = false, given = false;
  };
  std::vector<Square> squares;
  const std::string compact = formats::withoutJsSpace(text);
  for (std::size_t p = 0; p < compact.size();) {
    const std::size_t start = p;
    const char32_t c = text::nextCodePoint(compact, p);
    const std::string_view ch = std::string_view(compact).substr(start, p - start);
    // The ASCII test must come before the cast: as a char, U+017C would keep just its low byte
    // 0x7C and pass for a bar mark.
    if (c < 128 &&
        std::string_view("|_+@!*~").find(static_cast<char>(c)) != std::string_view::npos) {
      if (squares.empty()) throw ReadProblem(Why::markBeforeSquare);
      Square& s = squares.back();
      switch (c) {
        case U'|':
          s.right = true;
          break;
        case U'_':
          s.below = true;
          break;
        case U'+':
          s.right = s.below = true;
          break;
        case U'@':
          s.circle = true;
          break;
        case U'!':
          // A block has no answer to give away, so the mark has no effect on it.
          s.given = s.answer.has_value();
          break;
        case U'*':
          throw UnsupportedPuzzle("diagramless");
        default:
          throw ReadProblem(Why::exolveOwnNumbering);
      }
      continue;
    }
    // These squares come without an answer, and one of them is enough to refuse the whole puzzle.
    if (c == U'0' || c == U'?') throw ReadProblem(Why::exolveNoAnswers);
    Square square;
    if (c != U'.') {
      square.answer = ipuz::asciiAnswer(ch);
      if (square.answer->empty()) throw ReadProblem(Why::squareCharUnreadable, {std::string(ch)});
    }
    squares.push_back(std::move(square));
  }
  if (squares.size() != static_cast<std::size_t>(g.width)) {
    throw ReadProblem(Why::rowDoesntMatchWidth);
  }
  for (int column = 0; column < g.width; ++column) {
    Square& s = squares[static_cast<std::size_t>(column)];
    const int index = row * g.width + column;
    const auto at = static_cast<std::size_t>(index);
    g.blocks[at] = !s.answer;
    g.cells[at] = std::move(s.answer);
    g.barRight[at] = s.right;
    g.barBelow[at] = s.below;
    g.circles[at] = s.circle;
    if (s.given) g.given.insert(index);
  }
}

const char* directionName(bool across) {
  return across ? "Across" : "Down";
}

struct Ref {
  int number = 0;
  bool across = true;
};

// The clue-line pattern; `text` is what follows the white space after the numbers.
bool clueLine(std::string_view line, bool listAcross, Ref& main, std::vector<Ref>& linked,
              std::string_view& text) {
  // Reads a number with an optional direction letter, then linked numbers after a comma or
  // ampersand, then white space and the text. In "5d, 7 Some clue (4)" the main clue is 5 Down, 7
  // inherits Down, ends holds 2 and 5, and the text starts at 6.
  if (formats::hasLineTerminator(line)) return false;
  std::size_t i = 0;
  auto number = [&](int& out) {
    const std::size_t start = i;
    int value = 0;
    while (i < line.size() && isDigit(line[i]) && i - start < 3)
      value = value * 10 + (line[i++] - '0');
    if (i == start || (i < line.size() && isDigit(line[i]))) return false;
    out = value;
    return true;
  };
  auto letter = [&](bool fallback) {
    if (i < line.size() && std::string_view("adAD").find(line[i]) != std::string_view::npos) {
      // The two tests run left to right, so line[i - 1] is the letter just passed. Any other
      // character is left in place and the fallback applies.
      return line[i++] == 'a' || line[i - 1] == 'A';
    }
    return fallback;
  };
  auto skipSpace = [&](std::size_t from) {
    while (from < line.size()) {
      std::size_t next = from;
      if (!isJsSpace(text::nextCodePoint(line, next))) break;
      from = next;
    }
    return from;
  };
  if (!number(main.number)) return false;
  main.across = letter(listAcross);
  // Greedy linked clues; each end is a place where the white space and text may begin.
  std::vector<std::size_t> ends{i};
  linked.clear();
  std::vector<Ref> found;
  while (true) {
    std::size_t p = skipSpace(i);
    if (p >= line.size() || (line[p] != ',' && line[p] != '&')) break;
    const std::size_t save = i;
    i = skipSpace(p + 1);
    Ref ref;
    if (!number(ref.number)) {
      i = save;
      break;
    }
    ref.across = letter(main.across);
    found.push_back(ref);
    ends.push_back(i);
  }
  // Tries the longest list of links first and gives them up one by one until white space and text
  // follow. In "3 & 4" nothing follows the 4, so the line becomes clue 3 with the text "& 4" and
  // no links.
  for (std::size_t k = ends.size(); k-- > 0;) {
    const std::size_t at = ends[k];
    const std::size_t after = skipSpace(at);
    if (after > at && after < line.size()) {
      linked.assign(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(k));
      text = line.substr(after);
      return true;
    }
  }
  return false;
}

// Splits the text at its last enumeration "(\s*[0-9][0-9,\-\s'.]*\)": the clue runs up
// to and including it, the rest is the explanation.
void splitEnumeration(std::string_view s, std::string_view& clue, std::string_view& explanation) {
  // "Fruit (5) [hidden] An apple" gives the clue "Fruit (5)" and the explanation "An apple"; the
  // square-bracketed part is dropped. Without an enumeration the whole text is the clue.
  std::size_t lastEnd = std::string_view::npos;
  std::size_t i = 0;
  while ((i = s.find('(', i)) != std::string_view::npos) {
    std::size_t p = i + 1;
    auto spaceAt = [&](std::size_t& q) {
      if (q >= s.size()) return false;
      std::size_t next = q;
      if (!isJsSpace(text::nextCodePoint(s, next))) return false;
      q = next;
      return true;
    };
    while (spaceAt(p)) {
    }
    if (p < s.size() && isDigit(s[p])) {
      ++p;
      while (p < s.size()) {
        const char c = s[p];
        if (isDigit(c) || c == ',' || c == '-' || c == '\'' || c == '.') {
          ++p;
        } else if (!spaceAt(p)) {
          break;
        }
      }
      if (p < s.size() && s[p] == ')') lastEnd = p + 1;
    }
    // The characters already scanned hold no opening bracket, so jumping to p misses none and
    // reads each stretch once.
    i = std::max(i + 1, p);
  }
  if (lastEnd == std::string_view::npos) {
    clue = s;
    explanation = {};
    return;
  }
  clue = s.substr(0, lastEnd);
  std::string_view rest = formats::jsTrim(s.substr(lastEnd));
  if (!rest.empty() && rest[0] == '[') {
    // "^\[[^\]]{0,200}\]\s*": at most 200 UTF-16 units before the closing bracket.
    const std::size_t close = rest.find(']', 1);
    // A longer or unclosed bracket is kept as part of the explanation.
    if (close != std::string_view::npos && text::utf16Length(rest.substr(1, close - 1)) <= 200) {
      rest = formats::jsTrim(rest.substr(close + 1));
    }
  }
  explanation = rest;
}

// Clue texts are keyed by number and direction, true for across; explanations are keyed by words
// such as "Across 5".
struct Clues {
  std::map<std::pair<int, bool>, std::string> text;
  std::map<std::string, std::string> explanations;
};

// Reads one clue list into clues. words holds the entries the grid has, and a number outside it is
// refused. across is just the default direction: a letter on the line overrides it, so 5d in the
// across list sets 5 Down.
void readList(const std::vector<std::string_view>& lines, bool across,
              const std::set<std::pair<int, bool>>& words, Clues& clues) {
  Ref main;
  std::vector<Ref> linked;
  std::string_view body;
  for (auto line : lines) {
    if (!clueLine(line, across, main, linked, body)) {
      if (!line.empty() && line[0] == '#') throw ReadProblem(Why::exolveCluesBySquare);
      throw ReadProblem(Why::clueUnreadable, {puz::cleanText(line, 40)});
    }
    auto check = [&](const Ref& ref) {
      if (!words.contains({ref.number, ref.across})) {
        throw ReadProblem(Why::clueNotInGrid,
                          {std::to_string(ref.number), directionName(ref.across)});
      }
    };
    check(main);
    std::string_view clue;
    std::string_view explanation;
    splitEnumeration(body, clue, explanation);
    std::string text = _clueText(clue);
    if (!linked.empty()) {
      text += " (with ";
      for (std::size_t k = 0; k < linked.size(); ++k) {
        if (k) text += ", ";
        text += std::to_string(linked[k].number) + " " + directionName(linked[k].across);
      }
      text = puz::cleanText(text + ")", 500);
    }
    // Assignment here and emplace below give an entry's own text priority over a "See" line,
    // whichever comes first. Of two full clues for one entry the later stays.
    clues.text[{main.number, main.across}] = std::move(text);
    if (!explanation.empty()) {
      std::string why = _clueText(explanation);
      if (!why.empty()) {
        clues.explanations[std::string(directionName(main.across)) + " " +
                           std::to_string(main.number)] = std::move(why);
      }
    }
    for (const Ref& ref : linked) {
      check(ref);
      clues.text.emplace(std::pair{ref.number, ref.across},
                         "See " + std::to_string(main.number) + " " + directionName(main.across));
    }
  }
}

// "^([a-z])(\d{1,2})$" after lower-casing: column from "a", row from 1 at the bottom.
std::optional<int> cellNamed(std::string_view name, int width, int height) {
  // Rows count from the bottom while square numbers count from the top. In a 5 by 5 grid b3 is
  // column 1, so (5 - 3) * 5 + 1 = 11. A single letter names the column, so columns past the 26th
  // cannot be named.
  if (name.size() < 2 || name.size() > 3) return std::nullopt;
  char letter = name[0];
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  if (letter < 'a' || letter > 'z') return std::nullopt;
  int row = 0;
  for (char c : name.substr(1)) {
    if (!isDigit(c)) return std::nullopt;
    row = row * 10 + (c - '0');
  }
  const int column = letter - 'a';
  if (column >= width || row < 1 || row > height) return std::nullopt;
  return (height - row) * width + column;
}

// The first word of a line is the colour, the rest are squares. An unknown colour drops the line,
// and a name that is no square, or is a block, is passed over without an error. A square named
// twice takes the last colour.
void shadeLines(const std::vector<std::string_view>& lines, const Grid& g,
                std::map<int, std::uint32_t>& shades) {
  for (auto line : lines) {
    std::vector<std::string_view> tokens;
    for (std::size_t p = 0; p < line.size();) {
      while (p < line.size()) {
        std::size_t next = p;
        if (!isJsSpace(text::nextCodePoint(line, next))) break;
        p = next;
      }
      const std::size_t start = p;
      while (p < line.size()) {
        std::size_t next = p;
        if (isJsSpace(text::nextCodePoint(line, next))) break;
        p = next;
      }
      if (p > start) tokens.push_back(line.substr(start, p - start));
    }
    if (tokens.empty()) continue;
    const auto colour = _colour(tokens[0]);
    if (!colour) continue;
    for (std::size_t k = 1; k < tokens.size(); ++k) {
      const auto cell = cellNamed(tokens[k], g.width, g.height);
      if (cell && !g.blocks[static_cast<std::size_t>(*cell)]) shades[*cell] = *colour;
    }
  }
}

}  // namespace

std::optional<std::uint32_t> _colour(std::string_view token) {
  std::string t(formats::jsTrim(token));
  for (char& c : t) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (!t.empty() && t[0] == '#') {
    const std::string_view hex = std::string_view(t).substr(1);
    if ((hex.size() != 3 && hex.size() != 6) ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return isHex(c); })) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : hex) {
      const std::uint32_t digit = isDigit(c) ? static_cast<std::uint32_t>(c - '0')
                                             : static_cast<std::uint32_t>(c - 'a' + 10);
      // Three-digit colours repeat each digit, which is what digit * 17 does: #f80 gives 255, 136
      // and 0, so 0xFF8800. Six digits are shifted in one at a time.
      value = value * (hex.size() == 3 ? 256 : 16) + (hex.size() == 3 ? digit * 17 : digit);
    }
    return value;
  }
  static const std::pair<std::string_view, std::uint32_t> names[] = {
      {"red", 0xFF0000},        {"green", 0x008000},       {"blue", 0x0000FF},
      {"yellow", 0xFFFF00},     {"orange", 0xFFA500},      {"pink", 0xFFC0CB},
      {"purple", 0x800080},     {"cyan", 0x00FFFF},        {"magenta", 0xFF00FF},
      {"grey", 0x808080},       {"gray", 0x808080},        {"lightgrey", 0xD3D3D3},
      {"lightgray", 0xD3D3D3},  {"silver", 0xC0C0C0},      {"lightblue", 0xADD8E6},
      {"lightgreen", 0x90EE90}, {"lightyellow", 0xFFFFE0}, {"lightpink", 0xFFB6C1},
      {"gold", 0xFFD700},       {"violet", 0xEE82EE},      {"lavender", 0xE6E6FA},
      {"beige", 0xF5F5DC},      {"khaki", 0xF0E68C},       {"salmon", 0xFA8072},
      {"aqua", 0x00FFFF},       {"teal", 0x008080},        {"tan", 0xD2B48C},
      {"white", 0xFFFFFF},      {"black", 0x000000}};
  for (const auto& [name, value] : names) {
    if (t == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> exolveIn(std::string_view text) {
  // The view starts with the word exolve-begin itself, which readSections takes as a section name
  // like any other. A missing end counts as no puzzle.
  const std::size_t begin = text.find("exolve-begin");
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.find("exolve-end", begin);
  if (end == std::string_view::npos) return std::nullopt;
  return text.substr(begin, end - begin);
}

// Runs the whole conversion: decode, cut out the puzzle, split it into sections, read and number
// the grid, match the clues, and write the .puz bytes. The order is forced, since clues are
// checked against the numbered grid and shades against its blocks. text must stay alive while
// sections is in use, because sections holds views into it.
std::vector<std::uint8_t> exolveToPuz(std::span<const std::uint8_t> bytes) {
  const std::string text = _decode(bytes);
  const auto puzzle = exolveIn(text);
  if (!puzzle) throw ReadProblem(Why::noExolve);
  const Sections sections = readSections(*puzzle);

  Grid g;
  if (!formats::parseDecimal(sections.textOf("exolve-width"), g.width) ||
      !formats::parseDecimal(sections.textOf("exolve-height"), g.height)) {
    throw ReadProblem(Why::exolveNoSize);
  }
  // Runs before width * height is computed and the vectors are sized from it.
  formats::_checkSize(g.width, g.height);
  const auto& rows = sections.of("exolve-grid");
  if (rows.size() != static_cast<std::size_t>(g.height)) throw ReadProblem(Why::exolveRowCount);
  const auto n = static_cast<std::size_t>(g.width * g.height);
  g.cells.resize(n);
  g.blocks.assign(n, true);
  g.circles.assign(n, false);
  g.barRight.assign(n, false);
  g.barBelow.assign(n, false);
  for (int r = 0; r < g.height; ++r) readRow(g, r, rows[static_cast<std::size_t>(r)]);

  std::set<int> barsRight;
  std::set<int> barsBelow;
  for (int i = 0; i < static_cast<int>(n); ++i) {
    const auto at = static_cast<std::size_t>(i);
    // A bar on the grid's outer edge divides nothing and is cleared before numbering. In a 5-wide
    // grid square 9 has 9 % 5 = 4, the last column, so its right bar goes. The flags serve the
    // numbering, the sets go into the extras.
    if (g.barRight[at] && i % g.width == g.width - 1) g.barRight[at] = false;
    if (g.barBelow[at] && i / g.width == g.height - 1) g.barBelow[at] = false;
    if (g.barRight[at]) barsRight.insert(i);
    if (g.barBelow[at]) barsBelow.insert(i);
  }

  const auto numbers = formats::numberGrid(g.width, g.height, g.blocks, g.barRight, g.barBelow);
  const auto order = formats::clueOrder(numbers);
  const std::set<std::pair<int, bool>> words(order.begin(), order.end());
  Clues clues;
  readList(sections.of("exolve-across"), true, words, clues);
  readList(sections.of("exolve-down"), false, words, clues);

  PuzContent content{.width = g.width, .height = g.height};
  content.clues.reserve(order.size());
  for (const auto& key : order) {
    // Each entry of the grid needs a clue, its own or a "See" line. The clues are stored in the
    // order clueOrder gives, not that of the file.
    auto it = clues.text.find(key);
    if (it == clues.text.end()) {
      throw ReadProblem(Why::clueMissing, {std::to_string(key.first), directionName(key.second)});
    }
    content.clues.push_back(std::move(it->second));
  }

  std::map<int, std::uint32_t> shades;
  // Both spellings are read; where they shade the same square, exolve-color wins because it comes
  // second.
  shadeLines(sections.of("exolve-colour"), g, shades);
  shadeLines(sections.of("exolve-color"), g, shades);

  std::string notes;
  // The preamble and the postscript become one note with a line break between them; an empty part
  // adds no break.
  for (const char* name : {"exolve-preamble", "exolve-postscript"}) {
    std::string part = _clueText(sections.textOf(name));
    if (part.empty()) continue;
    if (!notes.empty()) notes.push_back('\n');
    notes += part;
  }
  content.notes = puz::cleanText(notes, 4000, true);
  content.title = _clueText(sections.textOf("exolve-title"));
  content.author = _clueText(sections.textOf("exolve-setter"));
  content.copyright = _clueText(sections.textOf("exolve-copyright"));
  content.cells = std::move(g.cells);
  content.circles = std::move(g.circles);

  std::optional<std::string> completion;
  // completion stays unset, rather than holding an empty string, when the section is absent or
  // cleans to nothing.
  if (std::string done = _clueText(sections.textOf("exolve-explanations")); !done.empty()) {
    completion = std::move(done);
  }
  GridExtras extras{.shades = std::move(shades),
                    .barsRight = std::move(barsRight),
                    .barsBelow = std::move(barsBelow),
                    .given = std::move(g.given),
                    .completion = std::move(completion),
                    .explanations = std::move(clues.explanations)};
  // A puzzle with none of these features is written without extras.
  if (!extras.isEmpty()) content.extras = std::move(extras);
  return ipuz::writePuz(content);
}

}  // namespace quillet::text_formats
