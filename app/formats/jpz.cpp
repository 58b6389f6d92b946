/*
 * Turns a JPZ crossword, given as plain XML or inside a zip archive, into .puz data. The entry
 * points check the size, unpack if needed and hand the XML to one converter. It gathers the grid's
 * cells in a walk over the parsed tree, then builds blocks and bars, then words by id, then clue
 * lists that point at those words; each step relies on the one before. At the end it decides
 * whether the clues fit standard across and down numbering, and otherwise stores them as groups
 * with explicit cells. Arrow-word grids go to another reader.
 */
#include "formats/jpz.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

#include "formats/arrow_words.hpp"
#include "formats/page_text.hpp"
#include "formats/xml_nodes.hpp"
#include "import/import_zip.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/ipuz_clues.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::jpz {

namespace {

constexpr std::size_t sizeLimit = 2'097'152;

using xml::attr;
using xml::firstChild;
using xml::isElement;
using xml::localName;

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `a` is lowered, so `b` has to be in lower case already: "Across" matches "across", but not
// with the arguments swapped.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != b[i]) return false;
  }
  return true;
}

// True when the local part of the zero-terminated `name` holds "diagramless" in any
// letter case.
bool namesDiagramless(const char* name) {
  constexpr std::string_view word = "diagramless";
  const char* local = name;
  for (const char* p = name; *p; ++p) {
    if (*p == ':') local = p + 1;
  }
  for (const char* p = local; *p; ++p) {
    std::size_t k = 0;
    while (k < word.size() && p[k] && lowerAscii(p[k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// All character data inside `n`, entities replaced, cleaned to 4000 with line breaks.
std::string textOf(pugi::xml_node n) {
  const pugi::xml_node only = n.first_child();
  if (only && !only.next_sibling() && only.type() == pugi::node_pcdata) {
    // One run of text, the common case: read in place.
    const std::string_view text = only.value();
    // The parser has already expanded its own entities, so an ampersand left over may begin an
    // HTML one, as "&amp;eacute;" leaves "&eacute;". Such text goes the long way below, as does an
    // element with other elements inside it.
    if (text.find('&') == std::string_view::npos) return puz::cleanText(text, 4000, true);
  }
  return puz::cleanText(ipuz::htmlEntities(xml::rawText(n)), 4000, true);
}

// A decimal integer attribute (an optional sign and digits).
std::optional<int> intAttr(pugi::xml_attribute a) {
  int value = 0;
  if (!a || !formats::parseDecimal(a.value(), value)) return std::nullopt;
  return value;
}

// The attributes of a grid cell, read in one pass over them; the first of a repeated
// name counts. An absent attribute has no data.
struct CellAttributes {
  // The views point into the parsed document and are good only while it lives. An attribute
  // written empty gives an empty view whose data pointer is not null, which tells it from an
  // absent one.
  std::string_view x, y, type, solution, number, shape, colour, rightBar, leftBar, bottomBar,
      topBar, hint, solveStatus, topRightNumber;

  explicit CellAttributes(pugi::xml_node cell) {
    using xml::nameIs;
    for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
      const char* name = a.name();
      std::string_view* field = nullptr;
      // The first letter narrows the search to three name comparisons at most, which counts when a
      // grid has thousands of cells.
      switch (name[0]) {
        case 'x':
          field = nameIs(name, "x") ? &x : nullptr;
          break;
        case 'y':
          field = nameIs(name, "y") ? &y : nullptr;
          break;
        case 't':
          field = nameIs(name, "type")               ? &type
                  : nameIs(name, "top-bar")          ? &topBar
                  : nameIs(name, "top-right-number") ? &topRightNumber
                                                     : nullptr;
          break;
        case 's':
          field = nameIs(name, "solution")       ? &solution
                  : nameIs(name, "solve-status") ? &solveStatus
                                                 : nullptr;
          break;
        case 'n':
          field = nameIs(name, "number") ? &number : nullptr;
          break;
        case 'h':
          field = nameIs(name, "hint") ? &hint : nullptr;
          break;
        case 'l':
          field = nameIs(name, "left-bar") ? &leftBar : nullptr;
          break;
        case 'r':
          field = nameIs(name, "right-bar") ? &rightBar : nullptr;
          break;
        case 'b':
          field = nameIs(name, "bottom-bar")         ? &bottomBar
                  : nameIs(name, "background-shape") ? &shape
                  : nameIs(name, "background-color") ? &colour
                                                     : nullptr;
          break;
        default:
          break;
      }
      if (field && !field->data()) *field = a.value();
    }
  }
};

std::optional<int> decimal(std::string_view text) {
  int value = 0;
  if (!text.data() || !formats::parseDecimal(text, value)) return std::nullopt;
  return value;
}

// The cells of a word element's x and y (x outer, y inner), appended to `cells` while
// it holds at most `limit` of them; false once it would hold more.
bool squares(pugi::xml_node n, int width, int height, std::size_t limit, std::vector<int>& cells) {
  const auto xs = formats::numberRange(attr(n, "x"), width);
  const auto ys = formats::numberRange(attr(n, "y"), height);
  // The count is tested before anything is reserved or appended, so a refusal leaves `cells`
  // unchanged. At width 10, an x of 3 with y from 2 to 4 gives the squares 12, 22 and 32.
  const auto count = static_cast<std::size_t>(xs.size() * ys.size());
  if (cells.size() + count > limit) return false;
  cells.reserve(cells.size() + count);
  for (int i = 0; i < xs.size(); ++i) {
    for (int j = 0; j < ys.size(); ++j) cells.push_back((ys[j] - 1) * width + (xs[i] - 1));
  }
  return true;
}

bool hexColour(std::string_view s, std::uint32_t& out) {
  // The "#" is optional, and `out` is written only on success. "#00ff10" gives 65296. Six digits
  // fill 24 bits, so the value cannot overflow.
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.size() != 6) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * 16 + static_cast<std::uint32_t>(d);
  }
  out = v;
  return true;
}

struct Clue {
  std::string number;
  // Points at a value in the `words` map of jpzXmlToPuz. Values of an unordered map keep their
  // address, and the map is not changed once clues are read.
  const std::vector<int>* cells;
  std::string text;
  std::string citation;
};

struct ClueList {
  std::string heading;
  std::vector<Clue> clues;
};

// Never returns: it names the puzzle's kind if a child element gives it away and reports a
// non-crossword otherwise. The caller relies on that, since it goes on to use the crossword
// element.
void checkKind(pugi::xml_node puzzle) {
  static const std::pair<std::string_view, const char*> kinds[] = {
      {"acrostic", "acrostic"}, {"coded", "codeword"},  {"word-search", "word search"},
      {"sudoku", "sudoku"},     {"fill-in", "fill-in"}, {"fillin", "fill-in"}};
  for (pugi::xml_node c = puzzle.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    for (const auto& [name, kind] : kinds) {
      if (localName(c.name()) == name) throw UnsupportedPuzzle(kind);
    }
  }
  throw ReadProblem(Why::notACrossword);
}

// True when the text holds "diagramless" in any letter case.
bool containsDiagramless(std::string_view text) {
  constexpr std::string_view word = "diagramless";
  // Jumps between the letters d and D instead of testing each position, as this runs over the
  // whole text. Near the end `substr` gives a shorter piece, which fails on length.
  for (const char first : {'d', 'D'}) {
    for (std::size_t at = text.find(first); at != std::string_view::npos;
         at = text.find(first, at + 1)) {
      if (equalsIgnoringCase(text.substr(at, word.size()), word)) return true;
    }
  }
  return false;
}

// An element that marks a diagramless puzzle: "diagramless" in its name, or in the name
// of an attribute whose value is not "false" (letter case ignored throughout).
bool diagramless(pugi::xml_node n) {
  if (namesDiagramless(n.name())) return true;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    // Only "false" switches the mark off; an empty value or "no" still counts as diagramless.
    if (namesDiagramless(a.name()) && !equalsIgnoringCase(a.value(), "false")) {
      return true;
    }
  }
  return false;
}

// What one walk over the document finds: the first `completion` element and the first
// `limit` cell elements inside the grid. On the way it refuses a diagramless crossword
// (the crossword or an element inside it naming "diagramless"). Names are written out in
// the text, so when the text names neither "completion" nor "diagramless" only the grid
// is walked.
struct DocumentWalk {
  pugi::xml_node completion;
  std::vector<pugi::xml_node> cells;
};

struct Names {
  bool diagramless;
  bool completion;
};

// What the text may name, looked up before it is parsed.
Names namesIn(std::string_view text) {
  // A word found in plain text rather than in a name counts too; that costs a full walk but
  // changes no result.
  return {containsDiagramless(text), text.find("completion") != std::string_view::npos};
}

DocumentWalk walkDocument(const pugi::xml_document& doc, Names names, pugi::xml_node crossword,
                          pugi::xml_node grid, std::size_t limit) {
  const bool mayBeDiagramless = names.diagramless;
  const bool whole = names.diagramless || names.completion;
  const pugi::xml_node root = whole ? pugi::xml_node(doc) : grid;
  DocumentWalk found;
  found.cells.reserve(std::min<std::size_t>(limit, 3600));
  // Depths of the crossword and grid elements while the walk is inside them, else −1.
  int crosswordDepth = whole ? -1 : 0;
  int gridDepth = whole ? -1 : 0;
  int depth = 1;
  pugi::xml_node n = root.first_child();
  while (n) {
    // Arriving at a node no deeper than the recorded element means that the walk has left that
    // element.
    if (crosswordDepth >= depth) crosswordDepth = -1;
    if (gridDepth >= depth) gridDepth = -1;
    if (n.type() == pugi::node_element) {
      const char* name = n.name();
      if (!found.completion && xml::localNameIs(name, "completion")) found.completion = n;
      // Set before the test below, so that the crossword element's own name and attributes are
      // tested; the grid's depth is set after the cell test, so that only nodes inside the grid
      // can be cells.
      if (n == crossword) crosswordDepth = depth;
      if (mayBeDiagramless && crosswordDepth >= 0 && diagramless(n)) {
        throw UnsupportedPuzzle("diagramless");
      }
      if (gridDepth >= 0 && found.cells.size() < limit && xml::localNameIs(name, "cell")) {
        found.cells.push_back(n);
      }
      if (n == grid) gridDepth = depth;
    }
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      ++depth;
      continue;
    }
    // Climbs until an ancestor has a next sibling. Depth 0 is the root the walk began at, so it
    // stops there and does not stray into what follows the grid.
    while (!n.next_sibling()) {
      n = n.parent();
      if (--depth == 0) return found;
    }
    n = n.next_sibling();
  }
  return found;
}

// Every letter-cell flag runs across when all its cells share the first cell's row.
bool runs(const std::vector<int>& cells, int width, bool across) {
  // Squares are numbered along the rows, so dividing by the width gives the row and the remainder
  // gives the column: at width 5, squares 5, 6, 7 run across and 2, 7, 12 run down. A single
  // square passes both ways.
  for (int c : cells) {
    if (across ? c / width != cells[0] / width : c % width != cells[0] % width) return false;
  }
  return true;
}

}  // namespace

bool looksLikeJpzXml(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
  std::size_t i = 0;
  while (i < n && puz::isTrimmed(bytes[i])) ++i;
  // White space may come before the byte order mark, but "<" has to follow the mark at once.
  // Lengths are tested first, so short or empty input gives false.
  if (i + 3 <= n && bytes[i] == 0xEF && bytes[i + 1] == 0xBB && bytes[i + 2] == 0xBF) i += 3;
  if (i >= n || bytes[i] != '<') return false;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()) + i, n - i);
  return head.find("rectangular-puzzle") != std::string_view::npos ||
         head.find("crossword-compiler") != std::string_view::npos;
}

std::vector<std::uint8_t> jpzXmlToPuz(std::span<const std::uint8_t> bytes,
                                      std::string_view credit) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  // A copy, because the parser rewrites its buffer and `bytes` is needed again for arrow words. It
  // is declared ahead of `doc`, whose nodes point into it, so that it outlives them.
  std::string xml = formats::headText(bytes, bytes.size());
  if (xml.starts_with("\xEF\xBB\xBF")) xml.erase(0, 3);
  if (xml::refusedUnparsed(xml)) {
    throw ReadProblem(Why::notReadableJpz);
  }
  const Names names = namesIn(xml);  // before the parse, which works in place

  pugi::xml_document doc;
  // Only the predefined entities and character references are expanded; a document
  // type declaration is skipped, never loaded.
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    throw ReadProblem(Why::notReadableJpz);
  }
  const pugi::xml_node puzzle = xml::firstDescendant(doc, "rectangular-puzzle");
  if (!puzzle) throw ReadProblem(Why::notReadableJpz);
  const pugi::xml_node crossword = firstChild(puzzle, "crossword");
  if (!crossword) checkKind(puzzle);

  const pugi::xml_node gridNode = firstChild(crossword, "grid");
  const auto w = intAttr(xml::attribute(gridNode, "width"));
  const auto h = intAttr(xml::attribute(gridNode, "height"));
  const bool sized = w && h && *w >= 1 && *w <= 60 && *h >= 1 && *h <= 60;
  // Runs before a bad size is refused, with room for 0 cells then, so that a diagramless puzzle is
  // reported as such even when its grid has no usable size.
  const DocumentWalk walk =
      walkDocument(doc, names, crossword, gridNode, sized ? static_cast<std::size_t>(*w * *h) : 0);
  if (!sized) throw ReadProblem(Why::gridSizeOutOfRange);
  const int width = *w;
  const int height = *h;
  const auto n = static_cast<std::size_t>(width * height);

  // Squares begin as blocks and only a cell with an answer opens one, so a square the document
  // leaves out stays a block.
  std::vector<bool> blocks(n, true);
  std::vector<bool> barRight(n, false);
  std::vector<bool> barBelow(n, false);
  std::vector<std::optional<std::string>> cells(n);
  std::vector<bool> circles(n, false);
  GridExtras extras;
  std::map<int, std::string> labels;
  bool seen = false;
  enum class ClueSquare { none, named, unnamed } clueSquare = ClueSquare::none;
  for (const pugi::xml_node cell : walk.cells) {
    const CellAttributes a(cell);
    const auto x = decimal(a.x);
    const auto y = decimal(a.y);
    if (!x || !y || *x < 1 || *y < 1 || *x > width || *y > height) continue;
    seen = true;
    const int index = (*y - 1) * width + (*x - 1);
    const auto at = static_cast<std::size_t>(index);
    if (a.type == "block") continue;
    if (a.type == "void") {
      extras.voids.insert(index);
      continue;
    }
    // The first clue square settles how the file is read, so the loop ends here and what it
    // gathered is not used.
    if (a.type == "clue") {
      // An arrow-word grid: read as one when every clue of the square names its word.
      clueSquare = ClueSquare::named;
      for (pugi::xml_node clue = cell.first_child(); clue; clue = clue.next_sibling()) {
        if (isElement(clue, "clue") && !xml::attribute(clue, "word")) {
          clueSquare = ClueSquare::unnamed;
        }
      }
      break;
    }
    std::string answer = ipuz::answerLetters(a.solution);
    if (answer.empty()) throw ReadProblem(Why::noAnswers);
    blocks[at] = false;
    cells[at] = std::move(answer);
    if (!a.number.empty()) {
      if (std::string number = puz::cleanText(a.number, 8); !number.empty()) {
        labels[index] = std::move(number);
      }
    }
    if (a.shape == "circle") circles[at] = true;
    std::uint32_t colour = 0;
    if (hexColour(a.colour, colour) && colour != 0xFFFFFF) extras.shades[index] = colour;
    // Bars are kept only as right of or below a square, so a left or top bar goes to the
    // neighbour: at width 5, a left bar on square 7 becomes a right bar on 6, and a top bar on 12
    // becomes one below 7. The edge tests drop bars on the grid's outline and keep a left bar from
    // wrapping into the row above.
    if (a.rightBar == "true" && *x < width) barRight[at] = true;
    if (a.leftBar == "true" && *x > 1) barRight[at - 1] = true;
    if (a.bottomBar == "true" && *y < height) barBelow[at] = true;
    if (a.topBar == "true" && *y > 1) barBelow[at - static_cast<std::size_t>(width)] = true;
    if (a.hint == "true" || a.solveStatus == "pre-filled") extras.given.insert(index);
    if (!a.topRightNumber.empty()) {
      if (std::string mark = puz::cleanText(a.topRightNumber, 8); !mark.empty()) {
        extras.marks[index] = {{"TR", std::move(mark)}};
      }
    }
  }
  if (clueSquare == ClueSquare::named) return arrow_words::crosswordCompilerArrowsToPuz(bytes);
  if (clueSquare == ClueSquare::unnamed) throw UnsupportedPuzzle("arrowword");
  if (!seen) throw ReadProblem(Why::noGrid);

  // Bars on blocks or against a block go.
  for (std::size_t i = 0; i < n; ++i) {
    // This waits until the cells are read, since a bar's neighbour may come later in the document.
    // The column keeps the last square of a row from being judged by the first of the next.
    const int column = static_cast<int>(i) % width;
    if (barRight[i] && (blocks[i] || (column + 1 < width && blocks[i + 1]))) barRight[i] = false;
    if (barBelow[i] && (blocks[i] || (i + static_cast<std::size_t>(width) < n &&
                                      blocks[i + static_cast<std::size_t>(width)]))) {
      barBelow[i] = false;
    }
    if (barRight[i]) extras.barsRight.insert(static_cast<int>(i));
    if (barBelow[i]) extras.barsBelow.insert(static_cast<int>(i));
  }

  // Words: their cells in order, only those within the grid and on letter cells.
  std::unordered_map<std::string_view, std::vector<int>> words;
  std::size_t wordsLooked = 0;
  // A square starts at most one across and one down word, which makes 2 * n a roomy bound.
  for (pugi::xml_node word = crossword.first_child(); word && wordsLooked < 2 * n;
       word = word.next_sibling()) {
    if (!isElement(word, "word")) continue;
    ++wordsLooked;
    const pugi::xml_attribute id = xml::attribute(word, "id");
    if (!id) continue;
    std::vector<int> wordCells;
    bool fits = squares(word, width, height, n, wordCells);
    for (pugi::xml_node part = word.first_child(); part && fits; part = part.next_sibling()) {
      if (isElement(part, "cells")) {
        fits = squares(part, width, height, n, wordCells);
      }
    }
    if (!fits || wordCells.empty()) continue;
    bool open = true;
    // A word that crosses a block is left out like one that is empty or too long, and clues that
    // name it are dropped below. For a repeated id the last usable word stays.
    for (int c : wordCells) open = open && !blocks[static_cast<std::size_t>(c)];
    if (open) words[id.value()] = std::move(wordCells);
  }

  const auto numbers = formats::numberGrid(width, height, blocks, barRight, barBelow);
  bool labelsDiffer = false;
  // Compares the printed labels with the numbers the grid gets from numberGrid; when they agree
  // and the words are standard, the labels are not stored.
  if (!labels.empty()) {
    std::map<int, std::string> standard;
    for (std::size_t i = 0; i < n; ++i) {
      if (numbers.numbers[i]) standard[static_cast<int>(i)] = std::to_string(numbers.numbers[i]);
    }
    labelsDiffer = !ipuz::labelsAreNumbers(labels, standard);
  }

  std::vector<ClueList> lists;
  std::size_t listsLooked = 0;
  for (pugi::xml_node list = crossword.first_child(); list && listsLooked < 8;
       list = list.next_sibling()) {
    if (!isElement(list, "clues")) continue;
    ++listsLooked;
    ClueList out;
    const pugi::xml_node title = firstChild(list, "title");
    out.heading = title ? puz::cleanText(textOf(title), 24) : std::string();
    if (out.heading.empty()) out.heading = "Clues";
    std::size_t cluesLooked = 0;
    for (pugi::xml_node clue = list.first_child(); clue && cluesLooked < 2 * n;
         clue = clue.next_sibling()) {
      if (!isElement(clue, "clue")) continue;
      ++cluesLooked;
      // The clue's attributes in one pass; the first of a repeated name counts.
      std::string_view wordId, number, format, citation;
      for (pugi::xml_attribute a = clue.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        std::string_view* field = name == "word"       ? &wordId
                                  : name == "number"   ? &number
                                  : name == "format"   ? &format
                                  : name == "citation" ? &citation
                                                       : nullptr;
        if (field && !field->data()) *field = a.value();
      }
      if (!wordId.data()) continue;
      auto word = words.find(wordId);
      if (word == words.end()) continue;
      std::string text = textOf(clue);
      if (std::string cleanFormat = puz::cleanText(format, 24); !cleanFormat.empty()) {
        // " (format)" unless the text ends with "(format)" already.
        const std::string_view end = text;
        // The order of the tests guards the subtractions: each length is taken off only once the
        // text is known to end with that much. Format "5" turns "Tree" into "Tree (5)" and leaves
        // "Tree (5)" alone.
        const bool ends = end.ends_with(')') &&
                          end.substr(0, end.size() - 1).ends_with(cleanFormat) &&
                          end.substr(0, end.size() - 1 - cleanFormat.size()).ends_with('(');
        if (!ends) text.append(" (").append(cleanFormat).push_back(')');
      }
      out.clues.push_back({puz::cleanText(number, 8), &word->second, std::move(text),
                           puz::cleanText(citation, 1000)});
    }
    if (!out.clues.empty()) lists.push_back(std::move(out));
  }
  if (lists.empty()) throw ReadProblem(Why::noClues);

  // Standard words: lists headed across and down, or two lists whose words run so.
  bool headed = true;
  for (const auto& list : lists) {
    headed = headed && (equalsIgnoringCase(list.heading, "across") ||
                        equalsIgnoringCase(list.heading, "down"));
  }
  bool standardWords = headed;
  // Other headings, such as "Horizontal", still qualify when there are exactly two lists, the
  // first running wholly across and the second wholly down. This is a first verdict; the numbering
  // below can overturn it.
  if (!headed && lists.size() == 2) {
    standardWords = true;
    for (const auto& clue : lists[0].clues)
      standardWords = standardWords && runs(*clue.cells, width, true);
    for (const auto& clue : lists[1].clues)
      standardWords = standardWords && runs(*clue.cells, width, false);
  }
  // The clue text of each (number, direction), at number × 2 + (down ? 1 : 0).
  std::vector<std::string*> texts(2 * numbers.cellOf.size(), nullptr);
  // Membership of long words, built once: many clues may name one long word.
  std::map<const std::vector<int>*, std::vector<bool>> members;
  // A word over 64 squares gets a table of n flags on first use, keyed by its address, so that
  // later clues for it need no search.
  auto holds = [&](const std::vector<int>& wordCells, int cell) -> bool {
    if (wordCells.size() <= 64) {
      return std::find(wordCells.begin(), wordCells.end(), cell) != wordCells.end();
    }
    auto& m = members[&wordCells];
    if (m.empty()) {
      m.assign(n, false);
      for (int c : wordCells) m[static_cast<std::size_t>(c)] = true;
    }
    return m[static_cast<std::size_t>(cell)];
  };
  if (standardWords) {
    for (std::size_t l = 0; l < lists.size() && standardWords; ++l) {
      const bool across = headed ? equalsIgnoringCase(lists[l].heading, "across") : l == 0;
      const std::uint8_t bit = across ? 1 : 2;
      // Bounds the number before it indexes `cellOf`, which refuses 0 and numbers past the last;
      // the bit then tells whether a word in this list's direction starts there.
      auto startsHere = [&](int number) {
        return number >= 1 && static_cast<std::size_t>(number) < numbers.cellOf.size() &&
               (numbers.starts[static_cast<std::size_t>(
                    numbers.cellOf[static_cast<std::size_t>(number)])] &
                bit);
      };
      for (auto& clue : lists[l].clues) {
        int number = 0;
        int given = 0;
        const auto& wordCells = *clue.cells;
        // The clue's own number is used when a word starts there in this direction and that square
        // lies in the clue's word. Otherwise the number of the word's first square is tried, which
        // helps where the printed numbers follow another scheme.
        if (formats::parseDecimal(clue.number, given) && startsHere(given) &&
            holds(wordCells, numbers.cellOf[static_cast<std::size_t>(given)])) {
          number = given;
        } else {
          number = numbers.numbers[static_cast<std::size_t>(wordCells[0])];
        }
        // One clue without a standard start turns the whole puzzle to groups; a first square
        // numbered 0 ends here as well.
        if (!startsHere(number)) {
          standardWords = false;
          break;
        }
        // The slot for 3 across is 6 and for 3 down is 7.
        texts[static_cast<std::size_t>(2 * number + (across ? 0 : 1))] = &clue.text;
        if (!clue.citation.empty()) {
          auto label = labels.find(wordCells[0]);
          const std::string name =
              labelsDiffer && label != labels.end() ? label->second : std::to_string(number);
          extras.explanations[(across ? "Across " : "Down ") + name] = clue.citation;
        }
      }
    }
  }

  std::vector<std::string> clues;
  if (standardWords) {
    for (const auto& [number, across] : formats::clueOrder(numbers)) {
      // A word without a clue gets an empty text, so that the list keeps one entry for each word
      // in clue order.
      std::string* text = texts[static_cast<std::size_t>(2 * number + (across ? 0 : 1))];
      clues.push_back(text ? std::move(*text) : std::string());
    }
  } else {
    // The loop above may have filled in names for standard words before it gave up; the groups use
    // heading and clue number instead.
    extras.explanations.clear();
    std::size_t groupCells = 0;
    for (auto& list : lists) {
      ClueGroup group{.name = list.heading};
      for (auto& clue : list.clues) {
        // Each cell costs at least two bytes of the section: a group that large could
        // never be written.
        groupCells += clue.cells->size();
        // Many clues can name one long word: 8 lists of 7200 clues over 3600 squares would make
        // about 207 million cells. The total runs across the lists and is tested before the cells
        // are copied.
        if (groupCells > 1'048'576 / 2) throw ReadProblem(Why::fileTooLarge);
        group.words.push_back({clue.number, *clue.cells, std::move(clue.text)});
        if (!clue.citation.empty()) {
          extras.explanations[list.heading + " " + clue.number] = clue.citation;
        }
      }
      extras.groups.push_back(std::move(group));
    }
  }
  extras.standardWords = standardWords;
  // Groups have no standard numbering to fall back on, so their labels are kept even when they
  // equal it.
  if (labelsDiffer || (!standardWords && !labels.empty())) extras.labels = std::move(labels);

  PuzContent content{.width = width, .height = height};
  content.cells = std::move(cells);
  content.circles = std::move(circles);
  content.clues = std::move(clues);
  const pugi::xml_node metadata = firstChild(puzzle, "metadata");
  auto meta = [&](std::string_view name) {
    const pugi::xml_node node = metadata ? firstChild(metadata, name) : pugi::xml_node();
    return node ? textOf(node) : std::string();
  };
  content.title = meta("title");
  content.author = meta("creator");
  content.copyright = meta("copyright");
  std::string notes;
  const pugi::xml_node instructions = firstChild(puzzle, "instructions");
  // Instructions, description and credit follow in that order; an empty part adds no blank line.
  for (std::string part : {instructions ? textOf(instructions) : std::string(), meta("description"),
                           puz::cleanText(credit, 600)}) {
    if (part.empty()) continue;
    if (!notes.empty()) notes += "\n\n";
    notes += part;
  }
  content.notes = std::move(notes);
  if (const pugi::xml_node done = walk.completion) {
    if (std::string text = textOf(done); !text.empty()) extras.completion = std::move(text);
  }
  content.extras = std::move(extras);
  return ipuz::writePuz(content);
}

namespace {

// The zipped form: the first entry that looks like JPZ XML, converted. `readEntry`
// reads one entry's data capped at 2 MiB.
template <typename ReadEntry>
std::vector<std::uint8_t> zippedJpz(std::span<const std::uint8_t> bytes, std::string_view credit,
                                    ReadEntry readEntry) {
  for (const ZipEntry& entry : readZipDirectory(bytes)) {
    // Folders and entries whose declared size is too large are passed over, so that they do not
    // stop the search.
    if (entry.name.ends_with('/') || entry.size > sizeLimit) continue;
    const std::vector<std::uint8_t> data = readEntry(entry);
    if (looksLikeJpzXml(data)) return jpzXmlToPuz(data, credit);
  }
  throw ReadProblem(Why::noCrosswordInJpz);
}

}  // namespace

// `credit` and `password` are taken by value and so live in the coroutine; `bytes` is only a view,
// and its owner has to keep it alive until the task is done.
Task<std::vector<std::uint8_t>> jpzToPuz(std::span<const std::uint8_t> bytes, std::string credit,
                                         std::optional<std::string> password) {
  co_return jpzToPuzSync(bytes, credit, password);
}

std::vector<std::uint8_t> jpzToPuzSync(std::span<const std::uint8_t> bytes, std::string_view credit,
                                       const std::optional<std::string>& password) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  if (!isZip(bytes)) return jpzXmlToPuz(bytes, credit);
  // Entry reads never wait on the loop, so the synchronous form of the entry read is
  // the asynchronous one's whole work.
  auto readEntry = [&](const ZipEntry& entry) {
    return entry.readSync(bytes, sizeLimit, password);
  };
  return zippedJpz(bytes, credit, readEntry);
}

std::vector<std::uint8_t> jpzToPuzSync(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  if (!isZip(bytes)) return jpzXmlToPuz(bytes);
  // Without a password to pass on, entries are read by readPlainSync, and the credit stays empty.
  return zippedJpz(bytes, {}, [&](const ZipEntry& entry) { return entry.readPlainSync(bytes); });
}

}  // namespace quillet::jpz
