// Crossword Compiler XML whose grid holds clue squares: each clue inside a clue square
// names its word, and the word's place relative to the square gives the arrow.

#include <pugixml.hpp>

#include <map>

#include "formats/arrow_words.hpp"
#include "formats/page_text.hpp"
#include "formats/xml_nodes.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::arrow_words {

namespace {

using xml::attr;
using xml::firstChild;
using xml::isElement;

// A word's places as written: a run of columns and a run of rows.
struct Places {
  // One-based numbers as the XML writes them, x for columns and y for rows. Either range may be
  // empty, and the count is then zero.
  formats::NumberRange xs;
  formats::NumberRange ys;

  int size() const { return xs.size() * ys.size(); }
  // The k-th square, rows outer and columns inner.
  int square(int k, int width) const {
    // Takes one off both row and column to get the zero-based, row-major index. With columns 3 to
    // 5, row 2 and a width of 10, k = 1 gives (2 - 1) × 10 + 4 - 1 = 13. An empty column range
    // would divide by zero, so callers check the size first.
    return (ys[k / xs.size()] - 1) * width + xs[k % xs.size()] - 1;
  }
};

Places placesOf(pugi::xml_node n, int width, int height) {
  return {formats::numberRange(attr(n, "x"), width), formats::numberRange(attr(n, "y"), height)};
}

// A missing node gives an empty string, so callers can pass the result of a failed lookup straight
// in.
std::string textOf(pugi::xml_node n) {
  return n ? puz::cleanText(ipuz::htmlEntities(xml::rawText(n)), 500) : std::string();
}

bool holdsPicture(pugi::xml_node clue) {
  bool found = false;
  xml::forEachDescendant(clue, [&](pugi::xml_node d) {
    if (d.type() == pugi::node_element) {
      const std::string_view name = xml::localName(d.name());
      // Each element overwrites `found`, which works only because the walk is told to stop at the
      // first match.
      found = name == "img" || name == "image" || name == "picture" || name == "background-picture";
    }
    return !found;
  });
  return found;
}

}  // namespace

std::string _ccClue(std::string_view text) {
  std::string unescaped;
  unescaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The two characters must become a real line break before the text is split into lines. A
    // backslash before anything else, or at the very end, is kept.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      unescaped.push_back('\n');
      ++i;
    } else {
      unescaped.push_back(text[i]);
    }
  }
  std::string out;
  formats::LineCursor lines(unescaped);
  while (auto next = lines.next()) {
    const std::string_view line = puz::trimText(*next);
    if (line.empty()) continue;
    std::size_t pos = 0;
    const bool startsWithLetter = formats::isLetter(text::nextCodePoint(line, pos));
    bool hyphenAfterLetter = false;
    // Steps back over UTF-8 continuation bytes to the start of the character before the hyphen,
    // then checks that it is a letter ending exactly at the hyphen. "cross-" then "word" gives
    // "crossword", while "1990-" then "95" keeps its hyphen and gains a space.
    if (out.size() >= 2 && out.back() == '-') {
      std::size_t before = out.size() - 2;
      while (before > 0 && (static_cast<unsigned char>(out[before]) & 0xC0) == 0x80) --before;
      std::size_t at = before;
      hyphenAfterLetter = formats::isLetter(text::nextCodePoint(out, at)) && at == out.size() - 1;
    }
    if (hyphenAfterLetter && startsWithLetter) {
      out.pop_back();
    } else if (!out.empty()) {
      out.push_back(' ');
    }
    out.append(line);
  }
  return puz::cleanText(out, 500);
}

std::vector<std::uint8_t> crosswordCompilerArrowsToPuz(std::span<const std::uint8_t> bytes,
                                                       std::string_view lang) {
  // The parser works inside this buffer, and nodes and attribute values point into it. It must
  // therefore stay unchanged and outlive `doc` and the views taken from it.
  std::string text = formats::_text(bytes);
  if (xml::refusedUnparsed(text)) {
    throw ReadProblem(Why::notReadableJpz);
  }
  pugi::xml_document doc;
  // Only the predefined entities and character references are expanded; a document type
  // declaration is skipped, never loaded.
  if (!doc.load_buffer_inplace(text.data(), text.size(), pugi::parse_default,
                               pugi::encoding_utf8)) {
    throw ReadProblem(Why::notReadableJpz);
  }
  const pugi::xml_node puzzle = xml::firstDescendant(doc, "rectangular-puzzle");
  if (!puzzle) throw ReadProblem(Why::notReadableJpz);
  const pugi::xml_node crossword = firstChild(puzzle, "crossword");
  if (!crossword) throw ReadProblem(Why::notACrossword);

  const pugi::xml_node gridNode = firstChild(crossword, "grid");
  int width = 0;
  int height = 0;
  // The limits of 2 to 60 keep the square count at 3,600 or less, so index arithmetic fits an int.
  if (!gridNode || !formats::parseDecimal(attr(gridNode, "width"), width) ||
      !formats::parseDecimal(attr(gridNode, "height"), height) || width < 2 || width > 60 ||
      height < 2 || height > 60) {
    throw ReadProblem(Why::gridSizeUnplayable);
  }
  const int n = width * height;
  auto at = [](int i) { return static_cast<std::size_t>(i); };

  // An entry stays empty unless a letter cell fills it, which is how clue squares, blocks and
  // voids are told from letters later.
  std::vector<std::optional<std::string>> answers(at(n));
  std::vector<bool> isVoid(at(n), false);
  // Clue squares in document order; a square named again keeps its first place and
  // takes the later element.
  std::vector<std::pair<int, pugi::xml_node>> clueSquares;
  // Position of each square's entry in `clueSquares`, or -1 while it has none.
  std::vector<int> clueSlot(at(n), -1);
  int looked = 0;
  xml::forEachDescendant(gridNode, [&](pugi::xml_node cell) {
    if (!isElement(cell, "cell")) return true;
    // At most one cell element per grid square is examined; surplus ones are ignored.
    if (looked++ >= n) return false;
    const Places places = placesOf(cell, width, height);
    if (places.xs.empty() || places.ys.empty()) throw ReadProblem(Why::entryOffGrid);
    const std::string_view type = attr(cell, "type");
    if (type == "void" || type == "block") {
      // A plain block leaves no mark beyond its empty answer; one with a background picture counts
      // as a void. Both may span several squares, unlike the cells below.
      if (type == "void" || firstChild(cell, "background-picture")) {
        for (int k = 0; k < places.size(); ++k) isVoid[at(places.square(k, width))] = true;
      }
      return true;
    }
    if (places.size() != 1) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    const int square = places.square(0, width);
    if (type == "clue") {
      int& slot = clueSlot[at(square)];
      if (slot < 0) {
        slot = static_cast<int>(clueSquares.size());
        clueSquares.emplace_back(square, cell);
      } else {
        clueSquares[at(slot)].second = cell;
      }
      return true;
    }
    std::string answer = ipuz::answerLetters(attr(cell, "solution"));
    if (answer.empty()) throw ReadProblem(Why::noAnswers);
    answers[at(square)] = std::move(answer);
    return true;
  });

  // The keys are views into the parsed document. An id that appears again replaces the earlier
  // places.
  std::map<std::string_view, Places, std::less<>> words;
  std::size_t wordsRead = 0;
  for (pugi::xml_node word = crossword.first_child(); word && wordsRead < 2 * at(n);
       word = word.next_sibling()) {
    if (!isElement(word, "word")) continue;
    const pugi::xml_attribute id = xml::attribute(word, "id");
    if (!id) continue;
    ++wordsRead;
    words[id.value()] = placesOf(word, width, height);
  }

  std::vector<ArrowClue> clues;
  for (const auto& [clueSquare, cell] : clueSquares) {
    int taken = 0;
    // Reads no more than four clue elements from a square; other nodes do not count towards the
    // limit.
    for (pugi::xml_node clue = cell.first_child(); clue && taken < 4; clue = clue.next_sibling()) {
      if (!isElement(clue, "clue")) continue;
      ++taken;
      if (holdsPicture(clue)) throw ReadProblem(Why::pictureClues);
      const pugi::xml_attribute wordId = xml::attribute(clue, "word");
      const auto word = wordId ? words.find(std::string_view(wordId.value())) : words.end();
      if (word == words.end()) throw ReadProblem(Why::unreadableEntry);
      const Places& places = word->second;
      const int count = places.size();
      // Also catches empty ranges, before `square` would divide by their size.
      if (count < 2) throw ReadProblem(Why::theCluesDontMatchGrid);
      const int first = places.square(0, width);
      // The second square decides the direction, and the loop then holds the rest to that line. At
      // width 10, squares 12, 13, 14 read across and 12, 22, 32 down; a two-by-two block gives 12,
      // 13, 22 and is refused at 22.
      const bool across = places.square(1, width) == first + 1;
      const int step = across ? 1 : width;
      for (int k = 1; k < count; ++k) {
        if (places.square(k, width) != first + k * step) throw ReadProblem(Why::unreadableEntry);
      }
      // Compares zero-based rows and columns separately, since a plain index difference could not
      // tell a neighbour from a wrap to the next row.
      const auto arrow =
          _arrowFor(first / width - clueSquare / width, first % width - clueSquare % width, across);
      if (!arrow) throw ReadProblem(Why::unreadableEntry);
      std::string text = _ccClue(ipuz::htmlEntities(xml::rawText(clue)));
      if (text.empty()) throw ReadProblem(Why::pictureClues);
      std::string answer;
      for (int k = 0; k < count; ++k) {
        // Relies on the grid walk having finished. A square may hold several letters, so the
        // answer can be longer than `count`.
        const auto& letters = answers[at(first + k * step)];
        if (!letters) throw ReadProblem(Why::entryOffGrid);
        answer += *letters;
      }
      clues.push_back({clueSquare, *arrow, std::move(text), std::move(answer)});
    }
    if (taken == 0) throw ReadProblem(Why::pictureClues);
  }
  if (clues.empty()) throw ReadProblem(Why::noClues);

  ArrowGrid grid{.width = width, .height = height};
  // Moved only now because the clue loop above still reads the letters.
  grid.cells = std::move(answers);
  grid.clues = std::move(clues);
  for (int i = 0; i < n; ++i) {
    if (isVoid[at(i)]) grid.voids.insert(i);
  }
  const pugi::xml_node metadata = firstChild(puzzle, "metadata");
  grid.title = textOf(firstChild(metadata, "title"));
  grid.author = textOf(firstChild(metadata, "creator"));
  grid.copyright = textOf(firstChild(metadata, "copyright"));
  if (grid.copyright.empty()) {
    xml::forEachDescendant(doc, [&](pugi::xml_node node) {
      if (!isElement(node, "applet-settings")) return true;
      const pugi::xml_node copyright = firstChild(node, "copyright");
      if (!copyright) return true;
      grid.copyright = textOf(copyright);
      return false;
    });
  }
  if (!lang.empty()) grid.lang = std::string(lang);
  return arrowWordsToPuz(grid);
}

}  // namespace quillet::arrow_words
