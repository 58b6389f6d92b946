// Coquetel XML: answer squares name the words they belong to; clue squares inside the
// grid carry up to four clues, each with an arrow naming its word. The words become two
// clue groups with their own cells, numbered by their start squares.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "clean_text.hpp"
#include "intl_formats.hpp"
#include "ipuz.hpp"
#include "page_text.hpp"
#include "platform/text.hpp"
#include "puz_writer.hpp"
#include "xml_nodes.hpp"

namespace quillet::intl_formats {

namespace {

using xml::attr;
using xml::firstChild;

constexpr std::size_t pageLimit = 4'194'304;
// Corners past the twelfth and clues past the fourth in one square are ignored, not refused.
constexpr std::size_t maxCorners = 12;
constexpr std::size_t maxClues = 4;

bool named(pugi::xml_node n, std::string_view name) {
  return xml::isElement(n, name);
}

bool hasAttr(pugi::xml_node n, std::string_view name) {
  return static_cast<bool>(xml::attribute(n, name));
}

// A decimal number, trimmed; −1 when missing or unreadable.
double coordinate(pugi::xml_node n, std::string_view name) {
  // −1 can stand for a failure because the caller refuses negative coordinates anyway. The whole
  // text must be a number: "3px" and "2,5" both give −1, as does an infinite value.
  const std::string_view s = formats::jsTrim(attr(n, name));
  double value = -1;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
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

// A checked word: cells run in reading direction and start repeats the first of them, so that
// sorting and numbering need not look into the list.
struct Word {
  int start;
  std::vector<int> cells;
  std::string clue;
};

// Direction code and connection id; ids are read in place from the parsed document.
using WordKey = std::pair<int, std::string_view>;

}  // namespace

// A cheap test of size and opening text; the file may still be refused by coquetelToPuz.
bool looksLikeCoquetel(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return false;
  const std::string head = formats::_head(bytes, 600);
  return head.starts_with("<") && head.find("<palavrascruzadas") != std::string::npos;
}

// Works in two passes. The first walks the squares and gathers letters, the squares of each word,
// and the clues, both under a key of direction and id. The second joins each clue with its
// squares, checks that they form an unbroken line, and numbers the words. Anything inconsistent
// throws ReadProblem, so no partial puzzle is returned.
std::vector<std::uint8_t> coquetelToPuz(std::span<const std::uint8_t> bytes,
                                        std::string_view lang) {
  // Parsed in place: the document, and the string views used as map keys below, point into this
  // string. It must stay alive and unchanged until the function ends.
  std::string xml = formats::_text(bytes);
  // Checked on the raw text, before the parser builds any nodes.
  if (xml.find("<!ENTITY") != std::string::npos || xml::tooMuchMarkup(xml)) {
    throw ReadProblem(Why::puzzleFileUnreadable);
  }
  pugi::xml_document doc;
  // Only the predefined entities and character references are expanded; a document type
  // declaration is skipped, never loaded.
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
    throw ReadProblem(Why::puzzleFileUnreadable);
  }
  const pugi::xml_node root = doc.document_element();
  if (!named(root, "palavrascruzadas")) throw ReadProblem(Why::notCrosswordFile);
  const pugi::xml_node format = firstChild(root, "formatacao");
  // pugixml's null nodes allow this chain: a missing element yields an empty text instead of a
  // crash.
  const auto width = integer(firstChild(format, "colunas").text().get());
  const auto height = integer(firstChild(format, "linhas").text().get());
  if (!width || !height) throw ReadProblem(Why::gridSizeUnplayable);
  // Has to come before the product and the arrays sized by it.
  formats::_checkSize(*width, *height);
  const int n = *width * *height;

  PuzContent content{.width = *width, .height = *height};
  content.cells.resize(static_cast<std::size_t>(n));
  content.circles.assign(static_cast<std::size_t>(n), false);
  GridExtras extras{.standardWords = false};
  // Holds answer squares only. A word is named by the id of its first square, so this map later
  // gives the place where the word must begin.
  std::map<std::string_view, int> squareIds;
  std::map<WordKey, std::vector<int>> wordSquares;
  std::vector<std::pair<WordKey, std::string>> clues;
  std::set<WordKey> clued;

  // Bounds the work on files with far more squares than the grid has room for; elements with other
  // names do not count.
  int cellsRead = 0;
  for (pugi::xml_node cell = root.first_child(); cell && cellsRead < 4 * n;
       cell = cell.next_sibling()) {
    if (!named(cell, "cell")) continue;
    ++cellsRead;
    double minX = 0, minY = 0;
    std::size_t corners = 0;
    for (pugi::xml_node vert = firstChild(cell, "vertices").first_child();
         vert && corners < maxCorners; vert = vert.next_sibling()) {
      if (!named(vert, "vert")) continue;
      const double x = coordinate(vert, "x");
      const double y = coordinate(vert, "y");
      // Coordinates equal to the width or height are allowed, since the outer corners of the last
      // column and row lie there.
      if (x < 0 || y < 0 || x > *width || y > *height) throw ReadProblem(Why::entryOffGrid);
      // The first corner sets the minimum; starting from 0 would keep it at 0 for every square.
      minX = corners == 0 ? x : std::min(minX, x);
      minY = corners == 0 ? y : std::min(minY, y);
      ++corners;
    }
    if (corners == 0) throw ReadProblem(Why::entryOffGrid);
    // The top left corner names the square. In a grid 10 wide, corners from (3, 2) to (4, 3) give
    // 2 * 10 + 3 = 23.
    const int index =
        static_cast<int>(std::floor(minY)) * *width + static_cast<int>(std::floor(minX));
    if (index < 0 || index >= n) throw ReadProblem(Why::entryOffGrid);

    const pugi::xml_node answer = firstChild(cell, "resposta");
    // A square without an answer holds clues, or is blank when it has neither clues nor arrows.
    // Its cell in the content stays empty.
    if (!answer) {
      std::vector<pugi::xml_node> definitions, arrows;
      for (pugi::xml_node c = cell.first_child(); c; c = c.next_sibling()) {
        if (named(c, "definicao")) definitions.push_back(c);
        if (named(c, "seta")) arrows.push_back(c);
      }
      // Clues and arrows are paired by position, so unequal counts would leave it open which
      // belongs to which.
      if (definitions.size() != arrows.size()) throw ReadProblem(Why::pictureClues);
      for (std::size_t p = 0; p < std::min(definitions.size(), maxClues); ++p) {
        std::string raw = ipuz::htmlEntities(attr(definitions[p], "texto"));
        std::erase_if(raw, [](char c) { return c == '[' || c == ']'; });
        std::string clue = puz::cleanText(raw, 500);
        if (clue.empty()) throw ReadProblem(Why::pictureClues);
        // Line elements are the one kind of child element accepted, as the clue's wording comes
        // from the attribute; others are refused as picture clues.
        for (pugi::xml_node c = definitions[p].first_child(); c; c = c.next_sibling()) {
          if (c.type() == pugi::node_element && !named(c, "line")) {
            throw ReadProblem(Why::pictureClues);
          }
        }
        const auto direction = integer(attr(arrows[p], "direcao"));
        if (!hasAttr(arrows[p], "direcao") || !direction || *direction < 0 || *direction > 3 ||
            !hasAttr(arrows[p], "cnxid")) {
          throw ReadProblem(Why::unreadableEntry);
        }
        WordKey key{*direction, attr(arrows[p], "cnxid")};
        // A second clue for the same word is refused. The joining pass relies on this, because it
        // moves the word's squares out of the map.
        if (!clued.insert(key).second) throw ReadProblem(Why::theCluesDontMatchGrid);
        clues.emplace_back(std::move(key), std::move(clue));
      }
      continue;
    }

    std::string letters = ipuz::answerLetters(attr(answer, "texto"));
    if (letters.empty()) throw ReadProblem(Why::emptyAnswerSquare);
    const std::u32string points = text::codePoints(letters);
    auto& square = content.cells[static_cast<std::size_t>(index)];
    // Refuses a square described twice as well as one with more than two letters.
    if (points.size() > 2 || square) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    if (points.size() == 2) {
      // For two letters the swapped order is stored as an alternative: "AB" also gets "BA".
      extras.alternates[index] = {text::toUtf8(std::u32string{points[1], points[0]})};
    }
    square = std::move(letters);
    squareIds[attr(cell, "id")] = index;
    // Every answer square must name a horizontal and a vertical word. Words that no clue refers to
    // stay in the map unused; a one-square crossing may be such a case.
    for (const auto& [directionName, idName] :
         {std::pair{"direcaoH", "definicaoH"}, std::pair{"direcaoV", "definicaoV"}}) {
      const auto direction = integer(attr(answer, directionName));
      if (!hasAttr(answer, directionName) || !hasAttr(answer, idName) || !direction) {
        throw ReadProblem(Why::unreadableEntry);
      }
      wordSquares[{*direction, attr(answer, idName)}].push_back(index);
    }
  }
  if (clues.empty()) throw ReadProblem(Why::noClues);

  std::vector<Word> across, down;
  for (const auto& [key, clue] : clues) {
    const auto& [direction, id] = key;
    // Every key is clued once: its squares are taken, not copied.
    auto found = wordSquares.find(key);
    // A clue without squares gets an empty list here and is refused by the comparison with the
    // start square.
    std::vector<int> cells =
        found == wordSquares.end() ? std::vector<int>{} : std::move(found->second);
    const auto start = squareIds.find(id);
    if (start == squareIds.end()) throw ReadProblem(Why::entryOffGrid);
    // The codes as used here: 0 runs down, 1 right, 2 up and 3 left.
    const bool backwards = direction >= 2;
    const bool isAcross = direction == 1 || direction == 3;
    if (backwards) {
      // Sorting puts the squares in reading order whatever their order in the file; backward words
      // begin at the highest index.
      std::sort(cells.begin(), cells.end(), std::greater<>());
    } else {
      std::sort(cells.begin(), cells.end());
    }
    if (cells.empty() || cells[0] != start->second) throw ReadProblem(Why::theCluesDontMatchGrid);
    // In a grid 10 wide, direction 3 from 23 expects 22, 21 and so on, while direction 0 expects
    // 33, 43.
    const int step = (isAcross ? 1 : *width) * (backwards ? -1 : 1);
    for (std::size_t i = 1; i < cells.size(); ++i) {
      // Catches gaps and repeated squares. The row test is needed because 19 and 20 are neighbours
      // by index but lie in different rows of a grid 10 wide.
      if (cells[i] != cells[0] + step * static_cast<int>(i) ||
          (isAcross && cells[i] / *width != cells[0] / *width)) {
        throw ReadProblem(Why::unreadableEntry);
      }
    }
    (isAcross ? across : down).push_back({cells[0], std::move(cells), clue});
  }

  // Both directions share one numbering in grid order, and a square where two words start gets one
  // number. Across starts 0 and 5 with down starts 0 and 12 are numbered 1, 2 and 3.
  std::set<int> starts;
  for (const auto* list : {&across, &down}) {
    for (const Word& w : *list) starts.insert(w.start);
  }
  std::map<int, std::string> labels;
  int number = 0;
  for (int start : starts) labels[start] = std::to_string(++number);
  for (auto [list, name] : {std::pair{&across, "Horizontais"}, std::pair{&down, "Verticais"}}) {
    // Words starting at the same square, such as one running right and one running left, keep the
    // order of their clues in the file.
    std::stable_sort(list->begin(), list->end(),
                     [](const Word& a, const Word& b) { return a.start < b.start; });
    ClueGroup group{.name = name};
    for (Word& w : *list) group.words.push_back({labels[w.start], std::move(w.cells), w.clue});
    extras.groups.push_back(std::move(group));
  }
  // Moved only now, since the groups above still looked up their numbers in it.
  extras.labels = std::move(labels);
  if (!lang.empty()) extras.lang = std::string(lang);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

}  // namespace quillet::intl_formats
