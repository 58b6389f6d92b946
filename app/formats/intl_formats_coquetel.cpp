// Coquetel XML: answer squares name the words they belong to; clue squares inside the
// grid carry up to four clues, each with an arrow naming its word. The words become two
// clue groups with their own cells, numbered by their start squares.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "formats/intl_formats.hpp"
#include "formats/page_text.hpp"
#include "formats/xml_nodes.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::intl_formats {

namespace {

using xml::attr;
using xml::firstChild;

// Checked only in looksLikeCoquetel, on the raw bytes before anything is decoded.
constexpr std::size_t pageLimit = 4'194'304;
// Vertices past the twelfth are not read, so they neither move the square nor get a range check.
constexpr std::size_t maxCorners = 12;
// Sets the size of both arrays in SquareParts and bounds the loop that pairs clues with arrows, so
// the two must use the same constant.
constexpr std::size_t maxClues = 4;

// A decimal number, trimmed; −1 when missing or unreadable.
double coordinate(pugi::xml_attribute a) {
  const std::string_view raw = a.value();
  // Plain digits, the common case: their value without the general parse.
  if (!raw.empty() && raw.size() <= 9 &&
      std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int value = 0;
    for (const char c : raw) value = value * 10 + (c - '0');
    return value;
  }
  const std::string_view s = formats::jsTrim(raw);
  double value = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole trimmed text must be consumed, so "3.5x" gives −1 although 3.5 was read. from_chars
  // also accepts "inf" and "nan", which is why the value must be finite. A negative number comes
  // back as it is, and the caller refuses it just as it refuses −1.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) {
    return -1;
  }
  return value;
}

std::optional<int> integer(std::string_view s) {
  int value = 0;
  if (!formats::parseDecimal(formats::jsTrim(s), value)) return std::nullopt;
  return value;
}

// The children of a square that the reader looks at, found in one pass: the first
// vertices and answer elements, and the first `maxClues` clues and arrows with their
// counts.
struct SquareParts {
  pugi::xml_node vertices;
  pugi::xml_node answer;
  std::array<pugi::xml_node, maxClues> definitions;
  std::array<pugi::xml_node, maxClues> arrows;
  std::size_t definitionCount = 0;
  std::size_t arrowCount = 0;

  // One walk over the children sorts them by local name. For vertices and answers the first
  // element wins; for clues and arrows the position is kept, because the clue and the arrow at the
  // same position belong together.
  explicit SquareParts(pugi::xml_node cell) {
    for (pugi::xml_node c = cell.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const char* name = xml::localPart(c.name());
      if (xml::nameIs(name, "vertices")) {
        if (!vertices) vertices = c;
      } else if (xml::nameIs(name, "resposta")) {
        if (!answer) answer = c;
      } else if (xml::nameIs(name, "definicao")) {
        // The count goes on rising after the array is full, so the caller compares the real
        // totals, while entries past the fourth are not stored. Any loop over the array must
        // therefore be capped at maxClues.
        if (definitionCount < maxClues) definitions[definitionCount] = c;
        ++definitionCount;
      } else if (xml::nameIs(name, "seta")) {
        if (arrowCount < maxClues) arrows[arrowCount] = c;
        ++arrowCount;
      }
    }
  }
};

// The squares are in the order the word is read, so a backwards word has descending indexes, and
// `start` equals cells[0].
struct Word {
  int start;
  std::vector<int> cells;
  std::string clue;
};

// Direction code and connection id; ids are read in place from the parsed document.
using WordKey = std::pair<int, std::string_view>;

// Hashes the characters of the id, not its address, so the same id read from an answer square and
// from an arrow finds the same entry.
struct WordKeyHash {
  std::size_t operator()(const WordKey& k) const {
    return std::hash<std::string_view>()(k.second) * 31 + static_cast<std::size_t>(k.first);
  }
};

}  // namespace

bool looksLikeCoquetel(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return false;
  // Only the head is searched, so recognising the format needs no parse; the root element has to
  // show up in that part.
  const std::string head = formats::_head(bytes, 600);
  return head.starts_with("<") && head.find("<palavrascruzadas") != std::string::npos;
}

// Works in three stages: read every cell, collecting answers, clues and the squares that claim
// each word; gather those squares per word; then check each clue's word against the grid and
// number it. The checks wait for the second stage because a clue may come before its squares in
// the document. Any contradiction throws ReadProblem, so no partial puzzle is returned.
std::vector<std::uint8_t> coquetelToPuz(std::span<const std::uint8_t> bytes,
                                        std::string_view lang) {
  // Must stay alive and unchanged until the function ends: the parse works inside this buffer, and
  // the ids in the word keys are views into it. The variable shares its name with the xml
  // namespace, which is fine because a name in front of :: is not looked up among variables.
  std::string xml = formats::_text(bytes);
  if (xml::refusedUnparsed(xml)) {
    throw ReadProblem(Why::puzzleFileUnreadable);
  }
  pugi::xml_document doc;
  // Only the predefined entities and character references are expanded; a document type
  // declaration is skipped, never loaded.
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    throw ReadProblem(Why::puzzleFileUnreadable);
  }
  const pugi::xml_node root = doc.document_element();
  if (!xml::isElement(root, "palavrascruzadas")) throw ReadProblem(Why::notCrosswordFile);
  const pugi::xml_node format = firstChild(root, "formatacao");
  const auto width = integer(firstChild(format, "colunas").text().get());
  const auto height = integer(firstChild(format, "linhas").text().get());
  if (!width || !height) throw ReadProblem(Why::gridSizeUnplayable);
  // Comes before the multiplication and before the containers are sized from its result.
  formats::_checkSize(*width, *height);
  const int n = *width * *height;

  PuzContent content{.width = *width, .height = *height};
  content.cells.resize(static_cast<std::size_t>(n));
  content.circles.assign(static_cast<std::size_t>(n), false);
  GridExtras extras{.standardWords = false};
  std::unordered_map<std::string_view, int> squareIds;
  // Each word's squares: the word's slot by key, then (slot, square) pairs in document
  // order, gathered per slot once every square is read.
  std::unordered_map<WordKey, int, WordKeyHash> wordSlots;
  std::vector<std::pair<int, int>> wordSquares;
  std::vector<std::pair<WordKey, std::string>> clues;
  // Keys that already have a clue; a second arrow with the same direction and id is refused.
  std::unordered_set<WordKey, WordKeyHash> clued;
  squareIds.reserve(static_cast<std::size_t>(n));
  wordSlots.reserve(static_cast<std::size_t>(n));
  wordSquares.reserve(2 * static_cast<std::size_t>(n));

  int cellsRead = 0;
  // The cap counts cell elements only, other children being skipped first. It is above n because
  // clue squares and empty squares are cells too.
  for (pugi::xml_node cell = root.first_child(); cell && cellsRead < 4 * n;
       cell = cell.next_sibling()) {
    if (!xml::isElement(cell, "cell")) continue;
    ++cellsRead;
    const SquareParts parts(cell);
    double minX = 0, minY = 0;
    std::size_t corners = 0;
    for (pugi::xml_node vert = parts.vertices.first_child(); vert && corners < maxCorners;
         vert = vert.next_sibling()) {
      if (!xml::isElement(vert, "vert")) continue;
      const double x = coordinate(vert.attribute("x"));
      const double y = coordinate(vert.attribute("y"));
      // The limits are inclusive because these are corners, not squares: the right edge of the
      // last column lies at x = width.
      if (x < 0 || y < 0 || x > *width || y > *height) throw ReadProblem(Why::entryOffGrid);
      minX = corners == 0 ? x : std::min(minX, x);
      minY = corners == 0 ? y : std::min(minY, y);
      ++corners;
    }
    if (corners == 0) throw ReadProblem(Why::entryOffGrid);
    // A square is placed by its top left corner. With width 10, corners (3,2), (4,2), (4,3) and
    // (3,3) have the minimum (3,2), which gives index 2 * 10 + 3 = 23.
    const int index =
        static_cast<int>(std::floor(minY)) * *width + static_cast<int>(std::floor(minX));
    if (index < 0 || index >= n) throw ReadProblem(Why::entryOffGrid);

    const pugi::xml_node answer = parts.answer;
    // A cell without an answer is a clue square or an empty one. With no clues and no arrows the
    // totals agree at zero, the loop does nothing and the grid square stays unset.
    if (!answer) {
      if (parts.definitionCount != parts.arrowCount) throw ReadProblem(Why::pictureClues);
      for (std::size_t p = 0; p < std::min(parts.definitionCount, maxClues); ++p) {
        std::string raw = ipuz::htmlEntities(attr(parts.definitions[p], "texto"));
        std::erase_if(raw, [](char c) { return c == '[' || c == ']'; });
        std::string clue = puz::cleanText(raw, 500);
        if (clue.empty()) throw ReadProblem(Why::pictureClues);
        // Only line elements may sit inside a clue; any other element means the clue is more than
        // text, which cannot be carried over.
        for (pugi::xml_node c = parts.definitions[p].first_child(); c; c = c.next_sibling()) {
          if (c.type() == pugi::node_element && !xml::isElement(c, "line")) {
            throw ReadProblem(Why::pictureClues);
          }
        }
        const pugi::xml_attribute directionAttribute = parts.arrows[p].attribute("direcao");
        const pugi::xml_attribute idAttribute = parts.arrows[p].attribute("cnxid");
        const auto direction = integer(directionAttribute.value());
        // Codes 1 and 3 run across, 0 and 2 down, and 2 and 3 run backwards. The range is checked
        // here because the later code derives axis and sense from the number alone.
        if (!directionAttribute || !direction || *direction < 0 || *direction > 3 || !idAttribute) {
          throw ReadProblem(Why::unreadableEntry);
        }
        WordKey key{*direction, idAttribute.value()};
        if (!clued.insert(key).second) throw ReadProblem(Why::theCluesDontMatchGrid);
        clues.emplace_back(std::move(key), std::move(clue));
      }
      continue;
    }

    std::string letters = ipuz::answerLetters(attr(answer, "texto"));
    if (letters.empty()) throw ReadProblem(Why::emptyAnswerSquare);
    const std::u32string points = text::codePoints(letters);
    auto& square = content.cells[static_cast<std::size_t>(index)];
    // A square holds one or two code points, and a second answer cell landing on a filled square
    // is refused.
    if (points.size() > 2 || square) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    // Two letters may be entered in either order: a square holding "AB" also gets "BA" as an
    // alternate.
    if (points.size() == 2) {
      extras.alternates[index] = {text::toUtf8(std::u32string{points[1], points[0]})};
    }
    square = std::move(letters);
    squareIds[attr(cell, "id")] = index;
    // Each answer square must name a word in both directions, or the file is refused. The code's
    // range is not tested here: one outside 0 to 3 only makes a slot that no clue can ask for.
    for (const auto& [directionAttribute, idAttribute] :
         {std::pair{answer.attribute("direcaoH"), answer.attribute("definicaoH")},
          std::pair{answer.attribute("direcaoV"), answer.attribute("definicaoV")}}) {
      const auto direction = integer(directionAttribute.value());
      if (!directionAttribute || !idAttribute || !direction) {
        throw ReadProblem(Why::unreadableEntry);
      }
      // The map's size is taken before the insertion, so new words get slots 0, 1, 2 and so on,
      // and a known key keeps the slot it has.
      const auto [slot, added] = wordSlots.try_emplace(WordKey{*direction, idAttribute.value()},
                                                       static_cast<int>(wordSlots.size()));
      wordSquares.emplace_back(slot->second, index);
    }
  }
  if (clues.empty()) throw ReadProblem(Why::noClues);

  // The squares of each slot, in document order.
  std::vector<std::size_t> slotStart(wordSlots.size() + 1, 0);
  // Counts are stored one place to the right so that the running sum turns them into start
  // positions. Two slots with 3 and 2 squares give 0, 3, 2 and then 0, 3, 5: slot 0 owns places 0
  // to 2, slot 1 places 3 and 4.
  for (const auto& [slot, square] : wordSquares) ++slotStart[static_cast<std::size_t>(slot) + 1];
  for (std::size_t i = 1; i < slotStart.size(); ++i) slotStart[i] += slotStart[i - 1];
  std::vector<int> slotSquares(wordSquares.size());
  {
    // A separate set of write positions, since slotStart is still needed to cut out each word's
    // range.
    std::vector<std::size_t> next(slotStart.begin(), slotStart.end() - 1);
    for (const auto& [slot, square] : wordSquares) {
      slotSquares[next[static_cast<std::size_t>(slot)]++] = square;
    }
  }

  std::vector<Word> across, down;
  // Driven by the clues, so a word that squares claim but no clue names is dropped without an
  // error.
  for (auto& [key, clue] : clues) {
    const auto& [direction, id] = key;
    const auto found = wordSlots.find(key);
    std::vector<int> cells;
    if (found != wordSlots.end()) {
      const auto slot = static_cast<std::size_t>(found->second);
      cells.assign(slotSquares.begin() + static_cast<std::ptrdiff_t>(slotStart[slot]),
                   slotSquares.begin() + static_cast<std::ptrdiff_t>(slotStart[slot + 1]));
    }
    // The id in an arrow does double duty: with the direction it names the word, and alone it is
    // the id of the word's first square.
    const auto start = squareIds.find(id);
    if (start == squareIds.end()) throw ReadProblem(Why::entryOffGrid);
    const bool backwards = direction >= 2;
    const bool isAcross = direction == 1 || direction == 3;
    // Document order says nothing about reading order, so the squares are sorted along the word,
    // descending when it runs left or up. That puts the start at cells[0].
    if (backwards) {
      std::sort(cells.begin(), cells.end(), std::greater<>());
    } else {
      std::sort(cells.begin(), cells.end());
    }
    if (cells.empty() || cells[0] != start->second) throw ReadProblem(Why::theCluesDontMatchGrid);
    // With width 10 the step is 1 for code 1, −1 for code 3, 10 for code 0 and −10 for code 2.
    const int step = (isAcross ? 1 : *width) * (backwards ? -1 : 1);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      // Exact spacing rules out gaps and repeated squares. The row test is needed because, with
      // width 10, squares 9 and 10 are neighbours by index but lie in different rows.
      if (cells[i] != cells[0] + step * static_cast<int>(i) ||
          (isAcross && cells[i] / *width != cells[0] / *width)) {
        throw ReadProblem(Why::unreadableEntry);
      }
    }
    const int first = cells[0];
    (isAcross ? across : down).push_back({first, std::move(cells), std::move(clue)});
  }

  // An ordered set gives one entry per square in reading order, so a square that starts both an
  // across and a down word gets a single number shared by both.
  std::set<int> starts;
  for (const auto* list : {&across, &down}) {
    for (const Word& w : *list) starts.insert(w.start);
  }
  std::map<int, std::string> labels;
  int number = 0;
  for (int start : starts) labels[start] = std::to_string(++number);
  for (auto [list, name] : {std::pair{&across, "Horizontais"}, std::pair{&down, "Verticais"}}) {
    // Two words of one group can share a start, one running right and one left; the stable sort
    // leaves them in clue order.
    std::stable_sort(list->begin(), list->end(),
                     [](const Word& a, const Word& b) { return a.start < b.start; });
    ClueGroup group{.name = name};
    for (Word& w : *list) {
      // Copies the label, because the map itself is handed to the extras after this loop.
      group.words.push_back({labels[w.start], std::move(w.cells), std::move(w.clue)});
    }
    extras.groups.push_back(std::move(group));
  }
  extras.labels = std::move(labels);
  if (!lang.empty()) extras.lang = std::string(lang);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

}  // namespace quillet::intl_formats
