/*
 * Turns a JPZ crossword, as bare XML or inside a zip, into .puz bytes. The entry points at the end
 * choose the XML and hand it to jpzXmlToPuz, whose steps build on each other: the grid walk fills
 * blocks, bars and labels, word elements become cell lists keyed by id, the grid is numbered, and
 * clues find their cells through the word ids. The clues then go out in the standard order of the
 * numbered grid or, when they do not fit it, as named groups with their own cells. Cells are
 * indexed row by row from 0, and input that cannot be converted ends in an exception.
 */
#include "jpz.hpp"

#include <pugixml.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "clean_text.hpp"
#include "import_zip.hpp"
#include "ipuz.hpp"
#include "ipuz_clues.hpp"
#include "page_text.hpp"
#include "platform/text.hpp"
#include "puz_writer.hpp"
#include "read_problem.hpp"

namespace quillet::jpz {

namespace {

// Bounds the whole input, XML or zip, and also the size a zip entry declares; exactly this many
// bytes still passes.
constexpr std::size_t sizeLimit = 2'097'152;

// Strips a namespace prefix, so "p:cell" and "cell" both match "cell" whatever prefix the document
// binds. The view points into the document's own text.
std::string_view localName(const char* name) {
  std::string_view s(name);
  const std::size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Changes only A to Z; other bytes, including those of multi-byte UTF-8 characters, pass through
// untouched.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Calls `f` on every descendant node of `root` in document order, without recursion.
template <class F>
void forEachDescendant(pugi::xml_node root, F f) {
  pugi::xml_node n = root.first_child();
  while (n) {
    // Returning false from the callback ends the whole walk, not just the current branch; callers
    // use this to stop at a first match or at a limit.
    if (!f(n)) return;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    // The climb above stops at the first ancestor with a next sibling. Reaching root means the
    // subtree is used up, and without this check the walk would go on into root's own siblings.
    if (n == root) return;
    n = n.next_sibling();
  }
}

// Looks at direct children only and gives a null node when none match. pugixml lets a null node be
// queried like an empty one, so callers may chain lookups and test the result once.
pugi::xml_node firstChild(pugi::xml_node parent, std::string_view name) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
  }
  return {};
}

pugi::xml_node firstDescendant(pugi::xml_node root, std::string_view name) {
  pugi::xml_node found;
  forEachDescendant(root, [&](pugi::xml_node n) {
    if (n.type() == pugi::node_element && localName(n.name()) == name) found = n;
    return !found;
  });
  return found;
}

// Attribute names must match exactly, prefix included, unlike element names. A missing attribute
// and an empty one both give an empty view, which is why hasAttr exists. The view is valid only
// while the document lives.
std::string_view attr(pugi::xml_node n, std::string_view name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (name == a.name()) return a.value();
  }
  return {};
}

bool hasAttr(pugi::xml_node n, std::string_view name) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (name == a.name()) return true;
  }
  return false;
}

// All character data inside `n`, entities replaced, cleaned to 4000 with line breaks.
std::string textOf(pugi::xml_node n) {
  // The walk visits text in document order, so words inside nested markup such as italics join up
  // with the text around them.
  std::string raw;
  forEachDescendant(n, [&](pugi::xml_node d) {
    if (d.type() == pugi::node_pcdata || d.type() == pugi::node_cdata) raw += d.value();
    return true;
  });
  return puz::cleanText(ipuz::htmlEntities(raw), 4000, true);
}

std::string cleanAttr(pugi::xml_node n, std::string_view name, std::size_t max) {
  return puz::cleanText(attr(n, name), max);
}

// A decimal integer attribute (an optional sign and digits).
std::optional<int> intAttr(pugi::xml_node n, std::string_view name) {
  int value = 0;
  if (!hasAttr(n, name) || !formats::parseDecimal(attr(n, name), value)) return std::nullopt;
  return value;
}

// "^\s*(\d+)\s*(?:-\s*(\d+))?\s*$": the run a..b (downwards when b < a), each in 1..max.
std::vector<int> range(std::string_view text, int max) {
  // Text that breaks the pattern or leaves 1..max gives an empty run, not an error. With max 15,
  // "3-5" gives 3, 4, 5, "5-3" gives 5, 4, 3, "7" gives 7 alone, and "14-16" gives nothing.
  std::size_t i = 0;
  auto space = [&] {
    while (i < text.size()) {
      std::size_t next = i;
      if (!formats::isJsSpace(text::nextCodePoint(text, next))) break;
      i = next;
    }
  };
  auto number = [&](long long& out) {
    const std::size_t start = i;
    out = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Capping at 1,000,000 keeps a long digit string from overflowing while the loop still
      // consumes its digits; the capped value is far above any grid side, so the check against max
      // rejects it.
      out = std::min<long long>(out * 10 + (text[i] - '0'), 1'000'000);
      ++i;
    }
    return i > start;
  };
  long long a = 0;
  long long b = 0;
  space();
  if (!number(a)) return {};
  space();
  b = a;
  if (i < text.size() && text[i] == '-') {
    ++i;
    space();
    if (!number(b)) return {};
    space();
  }
  if (i != text.size() || a < 1 || b < 1 || a > max || b > max) return {};
  std::vector<int> out;
  // The end test sits after the push so that b itself is included and a run of one cell works.
  for (long long v = a;; v += (b < a ? -1 : 1)) {
    out.push_back(static_cast<int>(v));
    if (v == b) break;
  }
  return out;
}

// The cells of a word element's x and y (x outer, y inner), appended to `cells` while
// it holds at most `limit` of them; false once it would hold more.
bool squares(pugi::xml_node n, int width, int height, std::size_t limit, std::vector<int>& cells) {
  // A missing or malformed x or y gives an empty run, so the product is 0 and the call succeeds
  // without adding cells. With width 5, x "2-3" and y "2" append 6 and 7.
  const auto xs = range(attr(n, "x"), width);
  const auto ys = range(attr(n, "y"), height);
  if (cells.size() + xs.size() * ys.size() > limit) return false;
  for (int x : xs) {
    for (int y : ys) cells.push_back((y - 1) * width + (x - 1));
  }
  return true;
}

// Takes six hex digits in either case with an optional "#", so "#FFcc00" gives 0xFFCC00. On
// failure out keeps its old value.
bool hexColour(std::string_view s, std::uint32_t& out) {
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
  // Points into the words map of jpzXmlToPuz, whose entries do not move, so it holds as long as
  // that map is left alone. Clues naming the same word share one pointer.
  const std::vector<int>* cells;
  std::string text;
  std::string citation;
};

struct ClueList {
  std::string heading;
  std::vector<Clue> clues;
};

// Called when the puzzle has no crossword child, and it never returns normally: a known other kind
// is named in the exception, anything else is reported as not a crossword. Callers may therefore
// treat crossword as present afterwards.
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

void checkDiagramless(pugi::xml_node crossword) {
  // An element counts by its own name or by an attribute name containing the word in any letter
  // case. An attribute set to "false" does not count, but one with any other value, even an empty
  // one, does.
  auto diagramless = [](pugi::xml_node n) {
    if (lowerAscii(localName(n.name())).find("diagramless") != std::string::npos) return true;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      if (lowerAscii(localName(a.name())).find("diagramless") != std::string::npos &&
          lowerAscii(a.value()) != "false") {
        return true;
      }
    }
    return false;
  };
  // The crossword element is tested by itself first because the walk below covers only its
  // descendants.
  bool found = diagramless(crossword);
  if (!found) {
    forEachDescendant(crossword, [&](pugi::xml_node n) {
      if (n.type() == pugi::node_element) found = diagramless(n);
      return !found;
    });
  }
  if (found) throw UnsupportedPuzzle("diagramless");
}

// Every letter-cell flag runs across when all its cells share the first cell's row.
bool runs(const std::vector<int>& cells, int width, bool across) {
  for (int c : cells) {
    if (across ? c / width != cells[0] / width : c % width != cells[0] % width) return false;
  }
  return true;
}

}  // namespace

bool looksLikeJpzXml(std::span<const std::uint8_t> bytes) {
  // Only this prefix is examined, so the cost of probing a zip entry does not grow with its size.
  const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
  std::size_t i = 0;
  while (i < n && puz::isTrimmed(bytes[i])) ++i;
  if (i + 3 <= n && bytes[i] == 0xEF && bytes[i + 1] == 0xBB && bytes[i + 2] == 0xBF) i += 3;
  if (i >= n || bytes[i] != '<') return false;
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()) + i, n - i);
  return head.find("rectangular-puzzle") != std::string_view::npos ||
         head.find("crossword-compiler") != std::string_view::npos;
}

std::vector<std::uint8_t> jpzXmlToPuz(std::span<const std::uint8_t> bytes,
                                      std::string_view credit) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  std::string xml = formats::headText(bytes, bytes.size());
  if (xml.starts_with("\xEF\xBB\xBF")) xml.erase(0, 3);
  // The search covers the raw text before parsing, so an entity declaration refuses the file
  // wherever it stands, even inside a comment.
  if (xml.find("<!ENTITY") != std::string::npos) throw ReadProblem(Why::notReadableJpz);

  pugi::xml_document doc;
  // Only the predefined entities and character references are expanded; a document
  // type declaration is skipped, never loaded.
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    throw ReadProblem(Why::notReadableJpz);
  }
  const pugi::xml_node puzzle = firstDescendant(doc, "rectangular-puzzle");
  if (!puzzle) throw ReadProblem(Why::notReadableJpz);
  const pugi::xml_node crossword = firstChild(puzzle, "crossword");
  if (!crossword) checkKind(puzzle);
  checkDiagramless(crossword);

  const pugi::xml_node gridNode = firstChild(crossword, "grid");
  const auto w = gridNode ? intAttr(gridNode, "width") : std::nullopt;
  const auto h = gridNode ? intAttr(gridNode, "height") : std::nullopt;
  // A missing grid element or an unreadable side ends here too. The bound of 60 keeps the grid to
  // at most 3,600 cells, and the loop limits below are derived from that count.
  if (!w || !h || *w < 1 || *w > 60 || *h < 1 || *h > 60) {
    throw ReadProblem(Why::gridSizeOutOfRange);
  }
  const int width = *w;
  const int height = *h;
  const auto n = static_cast<std::size_t>(width * height);

  // Positions start as blocks and become open only when a letter cell names them, so a cell the
  // file leaves out stays a block.
  std::vector<bool> blocks(n, true);
  std::vector<bool> barRight(n, false);
  std::vector<bool> barBelow(n, false);
  std::vector<std::optional<std::string>> cells(n);
  std::vector<bool> circles(n, false);
  GridExtras extras;
  std::map<int, std::string> labels;
  bool seen = false;
  std::size_t looked = 0;
  bool arrowWord = false;
  forEachDescendant(gridNode, [&](pugi::xml_node cell) {
    if (cell.type() != pugi::node_element || localName(cell.name()) != "cell") return true;
    // At most one cell element per grid position is examined. Those with bad coordinates count
    // too, so a long list of useless cells cannot prolong the walk.
    if (looked++ >= n) return false;
    const auto x = intAttr(cell, "x");
    const auto y = intAttr(cell, "y");
    if (!x || !y || *x < 1 || *y < 1 || *x > width || *y > height) return true;
    // Set before the type is looked at: a grid made only of blocks still counts as a grid.
    seen = true;
    // File coordinates start at 1. With width 5, x 3 and y 2 give (2 - 1) * 5 + 2 = 7.
    const int index = (*y - 1) * width + (*x - 1);
    const auto at = static_cast<std::size_t>(index);
    const std::string_view type = attr(cell, "type");
    if (type == "block") return true;
    if (type == "void") {
      // The position also stays in blocks, so numbering and words treat a void like a block; the
      // set records the difference.
      extras.voids.insert(index);
      return true;
    }
    if (type == "clue") {
      arrowWord = true;
      return false;
    }
    std::string answer = ipuz::answerLetters(attr(cell, "solution"));
    // One letter cell without a usable solution refuses the whole puzzle.
    if (answer.empty()) throw ReadProblem(Why::noAnswers);
    blocks[at] = false;
    cells[at] = std::move(answer);
    if (std::string number = cleanAttr(cell, "number", 8); !number.empty()) {
      labels[index] = std::move(number);
    }
    if (attr(cell, "background-shape") == "circle") circles[at] = true;
    std::uint32_t colour = 0;
    // White is the normal background, so it is not stored as a shade.
    if (hexColour(attr(cell, "background-color"), colour) && colour != 0xFFFFFF) {
      extras.shades[index] = colour;
    }
    if (attr(cell, "right-bar") == "true" && *x < width) barRight[at] = true;
    // Each bar is stored once, on the cell to its left or above it. With width 5, a left bar on
    // cell 7 becomes the right bar of cell 6, and a top bar becomes the lower bar of cell 2. The x
    // and y conditions drop bars on the outer edge, which would otherwise wrap to another row or
    // leave the vector.
    if (attr(cell, "left-bar") == "true" && *x > 1) barRight[at - 1] = true;
    if (attr(cell, "bottom-bar") == "true" && *y < height) barBelow[at] = true;
    if (attr(cell, "top-bar") == "true" && *y > 1)
      barBelow[at - static_cast<std::size_t>(width)] = true;
    if (attr(cell, "hint") == "true" ||
        (attr(cell, "hint") != "true" && attr(cell, "solve-status") == "pre-filled")) {
      extras.given.insert(index);
    }
    if (std::string mark = cleanAttr(cell, "top-right-number", 8); !mark.empty()) {
      extras.marks[index] = {{"TR", std::move(mark)}};
    }
    return true;
  });
  // Arrow-word grids are read by a reader of their own, which this build does not have.
  if (arrowWord) throw UnsupportedPuzzle("arrowword");
  if (!seen) throw ReadProblem(Why::noGrid);

  // Bars on blocks or against a block go.
  for (std::size_t i = 0; i < n; ++i) {
    const int column = static_cast<int>(i) % width;
    // Needs the finished grid, since a neighbour may come later in the file than the cell carrying
    // the bar. The column test keeps the last cell of a row from being compared with the first of
    // the next.
    if (barRight[i] && (blocks[i] || (column + 1 < width && blocks[i + 1]))) barRight[i] = false;
    if (barBelow[i] && (blocks[i] || (i + static_cast<std::size_t>(width) < n &&
                                      blocks[i + static_cast<std::size_t>(width)]))) {
      barBelow[i] = false;
    }
    if (barRight[i]) extras.barsRight.insert(static_cast<int>(i));
    if (barBelow[i]) extras.barsBelow.insert(static_cast<int>(i));
  }

  // Words: their cells in order, only those within the grid and on letter cells.
  std::map<std::string, std::vector<int>, std::less<>> words;
  std::size_t wordsLooked = 0;
  // Twice the cell count is the ceiling on word elements examined, those without an id included.
  for (pugi::xml_node word = crossword.first_child(); word && wordsLooked < 2 * n;
       word = word.next_sibling()) {
    if (word.type() != pugi::node_element || localName(word.name()) != "word") continue;
    ++wordsLooked;
    if (!hasAttr(word, "id")) continue;
    std::vector<int> wordCells;
    // Cells may come from the word's own x and y, from its cells children, or from both, own ones
    // first. A word that would exceed n cells is dropped whole.
    bool fits = squares(word, width, height, n, wordCells);
    for (pugi::xml_node part = word.first_child(); part && fits; part = part.next_sibling()) {
      if (part.type() == pugi::node_element && localName(part.name()) == "cells") {
        fits = squares(part, width, height, n, wordCells);
      }
    }
    if (!fits || wordCells.empty()) continue;
    bool open = true;
    for (int c : wordCells) open = open && !blocks[static_cast<std::size_t>(c)];
    // One blocked cell discards the word. A later valid word with the same id replaces an earlier
    // one; an invalid one leaves it in place.
    if (open) words[std::string(attr(word, "id"))] = std::move(wordCells);
  }

  // Must follow the bar clean-up, because bars as well as blocks decide where entries start. A
  // number of 0 marks a cell where none starts.
  const auto numbers = formats::numberGrid(width, height, blocks, barRight, barBelow);
  std::map<int, std::string> standard;
  for (std::size_t i = 0; i < n; ++i) {
    if (numbers.numbers[i]) standard[static_cast<int>(i)] = std::to_string(numbers.numbers[i]);
  }
  const bool labelsDiffer = !labels.empty() && !ipuz::labelsAreNumbers(labels, standard);

  std::vector<ClueList> lists;
  std::size_t listsLooked = 0;
  for (pugi::xml_node list = crossword.first_child(); list && listsLooked < 8;
       list = list.next_sibling()) {
    if (list.type() != pugi::node_element || localName(list.name()) != "clues") continue;
    ++listsLooked;
    ClueList out;
    const pugi::xml_node title = firstChild(list, "title");
    out.heading = title ? puz::cleanText(textOf(title), 24) : std::string();
    if (out.heading.empty()) out.heading = "Clues";
    std::size_t cluesLooked = 0;
    for (pugi::xml_node clue = list.first_child(); clue && cluesLooked < 2 * n;
         clue = clue.next_sibling()) {
      if (clue.type() != pugi::node_element || localName(clue.name()) != "clue") continue;
      ++cluesLooked;
      if (!hasAttr(clue, "word")) continue;
      // Clues whose word was dropped above, or never existed, are skipped silently.
      auto word = words.find(attr(clue, "word"));
      if (word == words.end()) continue;
      std::string text = textOf(clue);
      if (std::string format = cleanAttr(clue, "format", 24); !format.empty()) {
        // With format "5", "Big dog" becomes "Big dog (5)", while a text already ending in "(5)"
        // is left as it is.
        const std::string tail = "(" + format + ")";
        if (!text.ends_with(tail)) text += " " + tail;
      }
      out.clues.push_back({cleanAttr(clue, "number", 8), &word->second, std::move(text),
                           cleanAttr(clue, "citation", 1000)});
    }
    // Dropping empty lists here means the test for exactly two lists counts only those with clues.
    if (!out.clues.empty()) lists.push_back(std::move(out));
  }
  if (lists.empty()) throw ReadProblem(Why::noClues);

  // Standard words: lists headed across and down, or two lists whose words run so.
  bool headed = true;
  for (const auto& list : lists) {
    const std::string h = lowerAscii(list.heading);
    headed = headed && (h == "across" || h == "down");
  }
  bool standardWords = headed;
  if (!headed && lists.size() == 2) {
    // Without usual headings, position decides: the first list must run across and the second
    // down.
    standardWords = true;
    for (const auto& clue : lists[0].clues)
      standardWords = standardWords && runs(*clue.cells, width, true);
    for (const auto& clue : lists[1].clues)
      standardWords = standardWords && runs(*clue.cells, width, false);
  }
  std::map<std::pair<int, bool>, std::string> texts;
  // Membership per word, built once: many clues may name one long word.
  std::map<const std::vector<int>*, std::vector<bool>> members;
  auto holds = [&](const std::vector<int>& wordCells, int cell) {
    auto& m = members[&wordCells];
    // An empty vector marks a word not yet expanded; a finished one has n entries and n is at
    // least 1, so the work is done once per word.
    if (m.empty()) {
      m.assign(n, false);
      for (int c : wordCells) m[static_cast<std::size_t>(c)] = true;
    }
    return m[static_cast<std::size_t>(cell)];
  };
  if (standardWords) {
    for (std::size_t l = 0; l < lists.size() && standardWords; ++l) {
      const bool across = headed ? lowerAscii(lists[l].heading) == "across" : l == 0;
      const std::uint8_t bit = across ? 1 : 2;
      // Checks the range before indexing, so 0 and numbers past the end are refused. Bit 1 of
      // starts stands for an across entry and bit 2 for a down entry.
      auto startsHere = [&](int number) {
        return number >= 1 && static_cast<std::size_t>(number) < numbers.cellOf.size() &&
               (numbers.starts[static_cast<std::size_t>(
                    numbers.cellOf[static_cast<std::size_t>(number)])] &
                bit);
      };
      for (const auto& clue : lists[l].clues) {
        int number = 0;
        int given = 0;
        const auto& wordCells = *clue.cells;
        // The clue's own number is trusted only if an entry of this direction starts there and the
        // word covers that cell. Otherwise the number of the word's first cell is used, which may
        // be 0 and then fails the next check.
        if (formats::parseDecimal(clue.number, given) && startsHere(given) &&
            holds(wordCells, numbers.cellOf[static_cast<std::size_t>(given)])) {
          number = given;
        } else {
          number = numbers.numbers[static_cast<std::size_t>(wordCells[0])];
        }
        if (!startsHere(number)) {
          // One clue that fits no entry moves the entire puzzle to groups; the outer loop stops on
          // the same flag.
          standardWords = false;
          break;
        }
        // The text is copied, not moved, because a later clue may still force the group form,
        // which needs it. A repeated number and direction keeps the last text.
        texts[{number, across}] = clue.text;
        if (!clue.citation.empty()) {
          auto label = labels.find(wordCells[0]);
          // The explanation is keyed by what the player sees: the printed label where labels
          // differ from the standard numbers, else the number.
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
      auto it = texts.find({number, across});
      // Every numbered entry gets a slot, empty when no clue was given, so later clues stay
      // aligned with their entries.
      clues.push_back(it == texts.end() ? std::string() : std::move(it->second));
    }
  } else {
    // The abandoned standard attempt may already have stored explanations under Across and Down
    // names.
    extras.explanations.clear();
    std::size_t groupCells = 0;
    for (auto& list : lists) {
      ClueGroup group{.name = list.heading};
      for (auto& clue : list.clues) {
        // Each cell costs at least two bytes of the section: a group that large could
        // never be written.
        groupCells += clue.cells->size();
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
  // In group form labels are kept even if they match the standard numbers.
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
  // Fixes the order of the notes: instructions, description, credit. Empty parts are skipped
  // before the separator is added, so no stray blank lines appear.
  for (std::string part : {instructions ? textOf(instructions) : std::string(), meta("description"),
                           puz::cleanText(credit, 600)}) {
    if (part.empty()) continue;
    if (!notes.empty()) notes += "\n\n";
    notes += part;
  }
  content.notes = std::move(notes);
  // Searched from the document root, so the element is found wherever it is nested.
  if (const pugi::xml_node done = firstDescendant(doc, "completion")) {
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
    if (entry.name.ends_with('/') || entry.size > sizeLimit) continue;
    const std::vector<std::uint8_t> data = readEntry(entry);
    // The first match is final: if its conversion throws, later entries are not tried.
    if (looksLikeJpzXml(data)) return jpzXmlToPuz(data, credit);
  }
  throw ReadProblem(Why::noCrosswordInJpz);
}

}  // namespace

// The caller must keep the memory behind bytes alive until the task finishes, as the span does not
// own it. Credit and password are taken by value and live in the coroutine itself.
Task<std::vector<std::uint8_t>> jpzToPuz(std::span<const std::uint8_t> bytes, std::string credit,
                                         std::optional<std::string> password) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  if (!isZip(bytes)) co_return jpzXmlToPuz(bytes, credit);
  // Entry reads never wait on the loop, so the synchronous form of the entry read is
  // the asynchronous one's whole work.
  auto readEntry = [&](const ZipEntry& entry) {
    return entry.readSync(bytes, sizeLimit, password);
  };
  co_return zippedJpz(bytes, credit, readEntry);
}

// Takes neither password nor credit, and reads zip entries through the plain reader.
std::vector<std::uint8_t> jpzToPuzSync(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > sizeLimit) throw ReadProblem(Why::fileTooLarge);
  if (!isZip(bytes)) return jpzXmlToPuz(bytes);
  return zippedJpz(bytes, {}, [&](const ZipEntry& entry) { return entry.readPlainSync(bytes); });
}

}  // namespace quillet::jpz
