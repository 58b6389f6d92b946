// CrosswordLabs pages and the word-list writer the page readers share.

#include "formats/grid_pages.hpp"

#include <cctype>
#include <map>

#include "formats/page_scan.hpp"
#include "formats/page_text.hpp"
#include "platform/json_in.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/ipuz.hpp"
#include "puzzle/puz_writer.hpp"

namespace quillet::grid_pages {

namespace {

namespace scan = formats::scan;

// Turns a CrosswordLabs page into .puz bytes by joining two separate parts of the page: the grid
// array in a script, parsed as JSON, and the clue items in the two ordered lists. The join key is
// a direction plus a word index, which grid squares carry in their data and list items carry in
// their id. Squares give a word's start and length, items give its clue and printed number, and
// _wordsToPuz then checks the words against the slots it measures itself before writing. A single
// scan::Page over the decoded text serves both lists and the title. Recognising a page and finding
// an embed link are separate entry points that convert nothing.
constexpr std::size_t pageLimit = 4'194'304;
// Scheme, host and path are matched together, so an http address or another host is not accepted,
// and the closing slash makes the id start right after the prefix.
constexpr std::string_view embedPrefix = "https://crosswordlabs.com/embed/";

// The start of "var", white space, "grid", optional white space, "=", optional white
// space and "[[" at `i`: the position of "[[", or none.
std::optional<std::size_t> gridAssignmentAt(std::string_view s, std::size_t i) {
  if (!scan::at(s, i, "var")) return std::nullopt;
  std::size_t k = scan::space(s, i + 3);
  // At least one white space character must follow "var", so "vargrid" does not match.
  if (k == i + 3 || !scan::at(s, k, "grid")) return std::nullopt;
  k = scan::space(s, k + 4);
  if (!scan::at(s, k, "=")) return std::nullopt;
  k = scan::space(s, k + 1);
  if (!scan::at(s, k, "[[")) return std::nullopt;
  return k;
}

// Scripts usually hold many "var" statements, so each failed match moves on to the next one.
std::optional<std::size_t> firstGridAssignment(std::string_view s) {
  for (std::size_t i = s.find("var"); i != std::string_view::npos; i = s.find("var", i + 1)) {
    if (auto found = gridAssignmentAt(s, i)) return found;
  }
  return std::nullopt;
}

// The grid array of the page: the shortest text from "[[" to a "]]" that is followed by
// optional white space and ";".
std::optional<std::string_view> gridText(std::string_view s) {
  const auto open = firstGridAssignment(s);
  if (!open) return std::nullopt;
  // Requiring ";" skips a "]]" that only closes nested arrays. Stepping by one character also
  // handles "]]];", where the first "]]" is followed by "]" and the second, overlapping one by
  // ";".
  for (std::size_t close = s.find("]]", *open + 2); close != std::string_view::npos;
       close = s.find("]]", close + 1)) {
    if (scan::at(s, scan::space(s, close + 2), ";")) {
      return s.substr(*open, close + 2 - *open);
    }
  }
  return std::nullopt;
}

// `<ol`, white space, `id=` and the quoted name at `i`: the position after the closing
// quote, or none.
std::optional<std::size_t> listTagAt(std::string_view s, std::size_t i, std::string_view name) {
  // The id must be the first attribute, and the name must be followed directly by a quote, so
  // "across-list" does not pass for "across". The two quotes may be of different kinds.
  if (!scan::at(s, i, "<ol")) return std::nullopt;
  const std::size_t k = scan::space(s, i + 3);
  if (k == i + 3 || !scan::at(s, k, "id=")) return std::nullopt;
  const std::size_t q = k + 3;
  if (q >= s.size() || (s[q] != '"' && s[q] != '\'')) return std::nullopt;
  if (!scan::at(s, q + 1, name)) return std::nullopt;
  const std::size_t end = q + 1 + name.size();
  if (end >= s.size() || (s[end] != '"' && s[end] != '\'')) return std::nullopt;
  return end + 1;
}

// The bytes [begin, end) of the body of the first across or down list, up to its
// "</ol>"; empty when missing.
std::pair<std::size_t, std::size_t> listBody(scan::Page& page, std::string_view name) {
  const std::string_view s = page.text();
  for (std::size_t i = s.find("<ol"); i != std::string_view::npos; i = s.find("<ol", i + 1)) {
    const auto afterId = listTagAt(s, i, name);
    if (!afterId) continue;
    const auto gt = page.tagEnd(*afterId, 200);
    if (!gt) continue;
    const std::size_t close = s.find("</ol>", *gt + 1);
    // Without a "</ol>" after this tag there is none after a later tag either, so the search ends.
    if (close == std::string_view::npos) break;
    return {*gt + 1, close};
  }
  return {0, 0};
}

// The content is a view into the page text and is valid only as long as that text lives.
struct Item {
  int index;
  std::string_view content;
};

// The `li` items of the bytes [begin, end) whose id is "clue-" and 1 to 5 digits (the id
// within 300 characters of the tag name, at most 300 more before ">"), at most `most`.
std::vector<Item> listItems(scan::Page& page, std::pair<std::size_t, std::size_t> range,
                            std::size_t most) {
  // Only the end is cut off, not the beginning, so positions in s remain positions in the page, as
  // tagEnd and within need. A tag whose end lies beyond the list is rejected by comparing gt with
  // the size of s.
  const std::string_view s = page.text().substr(0, range.second);
  std::vector<Item> items;
  std::size_t i = s.find("<li", range.first);
  while (i != std::string_view::npos && items.size() < most) {
    const std::size_t name = i + 3;
    const auto gt = page.tagEnd(name, 601);
    std::optional<int> index;
    // A letter or digit after "<li" means another element, such as "<link".
    if (gt && *gt < s.size() && !std::isalnum(static_cast<unsigned char>(s[name]))) {
      const std::string_view tag = s.substr(0, *gt);
      for (std::size_t a = tag.find("id=", name); a != std::string_view::npos && !index;
           a = tag.find("id=", a + 1)) {
        // Later matches lie even farther from the tag name, so the search can stop here.
        if (!page.within(name, a, 300)) break;
        // White space must stand before "id=", which keeps "data-id=" from counting as the id.
        if (!formats::isJsSpace(static_cast<unsigned char>(s[a - 1]))) continue;
        const std::size_t q = a + 3;
        if (q >= tag.size() || (s[q] != '"' && s[q] != '\'')) continue;
        if (!scan::at(s, q + 1, "clue-")) continue;
        // The digits start at q + 6, after the quote and the five characters of "clue-". At most
        // five are taken and a quote must follow, so "clue-12" gives 12 and a sixth digit rejects
        // the id.
        const auto end = scan::digits(s, q + 6, 5);
        if (!end || *end >= *gt || (s[*end] != '"' && s[*end] != '\'')) continue;
        if (!page.within(*end + 1, *gt, 300)) continue;
        int value = 0;
        formats::parseDecimal(s.substr(q + 6, *end - q - 6), value);
        index = value;
      }
    }
    if (!index) {
      i = s.find("<li", i + 1);
      continue;
    }
    const std::size_t close = s.find("</li>", *gt + 1);
    if (close == std::string_view::npos) break;
    items.push_back({*index, s.substr(*gt + 1, close - *gt - 1)});
    i = s.find("<li", close + 5);
  }
  return items;
}

// A leading `<strong>` holding 1 to 4 digits and an optional ".": the number and the
// position after `</strong>`.
std::optional<std::pair<int, std::size_t>> printedNumber(std::string_view s) {
  // For "<strong>12.</strong> Clue" the digits end at 10, the dot moves i to 11, and the result is
  // 12 with position 20. Any other shape gives none, and the caller then keeps the whole text as
  // the clue.
  std::size_t i = scan::space(s, 0);
  if (!scan::at(s, i, "<strong>")) return std::nullopt;
  i = scan::space(s, i + 8);
  const auto end = scan::digits(s, i, 4);
  if (!end || (*end < s.size() && scan::isDigit(s[*end]))) return std::nullopt;
  int number = 0;
  formats::parseDecimal(s.substr(i, *end - i), number);
  i = *end;
  if (scan::at(s, i, ".")) ++i;
  i = scan::space(s, i);
  if (!scan::at(s, i, "</strong>")) return std::nullopt;
  return std::pair{number, i + 9};
}

}  // namespace

std::string _pageClue(std::string_view text) {
  return formats::cleanClue(text, 300, " ");
}

std::vector<std::uint8_t> _wordsToPuz(int width, int height,
                                      const std::vector<std::optional<std::string>>& cells,
                                      const std::vector<Word>& words, std::string_view lang,
                                      std::string_view title, std::string_view author) {
  // The word of each start and direction: [2 × cell] across, [2 × cell + 1] down. A
  // start off the grid matches no slot.
  const auto squares = static_cast<std::size_t>(width * height);
  std::vector<const Word*> byStart(2 * squares, nullptr);
  for (const Word& word : words) {
    const auto start = static_cast<std::size_t>(word.start);
    // The range tests come before the lookup, so byStart is not read out of bounds. A second word
    // with the same start and direction is refused.
    if (word.start < 0 || start >= squares || byStart[2 * start + (word.across ? 0 : 1)]) {
      throw ReadProblem(Why::theCluesDontMatchGrid);
    }
    byStart[2 * start + (word.across ? 0 : 1)] = &word;
  }
  // Squares outside the grid count as closed, so the edges end a slot just as blocks do. This
  // relies on cells holding width × height entries.
  auto open = [&](int r, int c) {
    return r >= 0 && c >= 0 && r < height && c < width &&
           cells[static_cast<std::size_t>(r * width + c)].has_value();
  };
  GridExtras extras;
  std::vector<std::pair<int, int>> labels;  // cell, printed number
  PuzContent content{.width = width, .height = height, .cells = cells};
  content.circles.assign(cells.size(), false);
  std::size_t placed = 0;
  int running = 0;
  bool standard = true;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (!open(r, c)) continue;
      const int cell = r * width + c;
      bool matched = false;
      std::optional<int> label;
      for (const bool across : {true, false}) {
        const int dr = across ? 0 : 1;
        const int dc = across ? 1 : 0;
        // A slot starts where the square before is closed and the square after is open, so a lone
        // square makes no slot. With columns 2 to 4 open in a row, only column 2 starts an across
        // slot, of length 3.
        if (open(r - dr, c - dc) || !open(r + dr, c + dc)) continue;
        int length = 0;
        while (open(r + dr * length, c + dc * length)) ++length;
        const Word* found = byStart[2 * static_cast<std::size_t>(cell) + (across ? 0 : 1)];
        if (!found) {
          (across ? extras.noAcross : extras.noDown).insert(cell);
          continue;
        }
        const Word& word = *found;
        if (word.length != length) throw ReadProblem(Why::theCluesDontMatchGrid);
        // Clues are pushed row by row, across before down at the same cell, which is the order
        // .puz expects. Changing the loops would attach clues to the wrong slots.
        content.clues.push_back(word.clue);
        // When both words at a cell have a printed number, the across one is used.
        if (!label) label = word.number;
        matched = true;
        ++placed;
      }
      if (!matched) continue;
      // The standard number advances only at cells where a word was matched, so slots without a
      // word use up no number.
      ++running;
      if (label) labels.emplace_back(cell, *label);
      if (!label || *label != running) standard = false;
    }
  }
  // A shortfall means some word starts at a cell where no slot of its direction begins.
  if (placed < words.size()) throw ReadProblem(Why::theCluesDontMatchGrid);
  // Printed numbers 1, 2, 4 on three starts differ from 1, 2, 3 and become labels. With 1, none, 3
  // there are two labels for three starts, so they are dropped and standard numbering stays.
  if (!standard && labels.size() >= static_cast<std::size_t>(running)) {
    auto& shown = extras.labels.emplace();
    for (const auto& [cell, number] : labels) shown.emplace(cell, std::to_string(number));
  }
  if (!lang.empty()) extras.lang = std::string(lang);
  content.title = puz::cleanText(title, 120);
  content.author = puz::cleanText(author, 120);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

bool looksLikeCrosswordLabs(std::span<const std::uint8_t> bytes) {
  // The empty test must come before bytes[0] is read.
  if (bytes.empty() || bytes.size() > pageLimit || bytes[0] == '{') return false;
  const std::string text = formats::headText(bytes, bytes.size());
  if (!firstGridAssignment(text)) return false;
  for (std::size_t i = text.find("<ol"); i != std::string::npos; i = text.find("<ol", i + 1)) {
    if (listTagAt(text, i, "across") || listTagAt(text, i, "down")) return true;
  }
  return false;
}

std::vector<std::uint8_t> crosswordLabsToPuz(std::span<const std::uint8_t> bytes,
                                             std::string_view lang) {
  // The grid text, list items and title are views into this string, so it must outlive them all.
  const std::string page = formats::_text(bytes);
  const auto grid = gridText(page);
  if (!grid) throw ReadProblem(Why::noCrosswordOnPage);
  const auto document = JsonDocument::parse(*grid, pageLimit);
  if (!document) throw ReadProblem(Why::puzzleFileUnreadable);
  const JsonValue rows = document->root();
  if (!rows.isArray() || rows.size() == 0 || !rows.at(0).isArray()) throw ReadProblem(Why::noGrid);
  // The upper bound of 60 also keeps the int products small: 2 × 60 × 60 is 7200.
  if (rows.size() < 2 || rows.size() > 60 || rows.at(0).size() < 2 || rows.at(0).size() > 60) {
    throw ReadProblem(Why::gridSizeUnplayable);
  }
  const int height = static_cast<int>(rows.size());
  const int width = static_cast<int>(rows.at(0).size());
  std::vector<std::optional<std::string>> cells(static_cast<std::size_t>(width * height));
  // Both maps are keyed by direction and word index. An across word 3 on cells 10, 11 and 12,
  // flagged as starting at 10, gives a start of 10 and a size of 3.
  std::map<std::pair<bool, std::int64_t>, int> starts;
  std::map<std::pair<bool, std::int64_t>, int> sizes;
  for (int j = 0; j < height; ++j) {
    const JsonValue row = rows.at(static_cast<std::size_t>(j));
    if (!row.isArray() || row.size() != static_cast<std::size_t>(width)) {
      throw ReadProblem(Why::rowsDontMatchWidth);
    }
    for (int i = 0; i < width; ++i) {
      const JsonValue square = row.at(static_cast<std::size_t>(i));
      if (square.isNull()) continue;
      if (!square.isObject() || !square["char"].isString()) {
        throw ReadProblem(Why::gridHoldsUnreadableSquare);
      }
      std::string answer = ipuz::answerLetters(square["char"].str());
      if (answer.empty()) throw ReadProblem(Why::emptyAnswerSquare);
      const int cell = j * width + i;
      cells[static_cast<std::size_t>(cell)] = std::move(answer);
      for (const bool across : {true, false}) {
        const JsonValue word = square[across ? "across" : "down"];
        if (!word.isObject()) continue;
        const JsonValue rtl = word["rtl"];
        // Starts and lengths are measured rightwards and downwards, so a word marked as running
        // the other way is refused.
        if (rtl.isInt() && rtl.asInt() != 0) throw ReadProblem(Why::unreadableEntry);
        const JsonValue index = word["index"];
        if (!index.isInt()) throw ReadProblem(Why::unreadableEntry);
        const std::pair key{across, index.asInt()};
        // This counts the squares that name the word without checking that they adjoin. A word
        // split by a block is caught later, when _wordsToPuz compares the count with the slot
        // length.
        ++sizes[key];
        if (word["is_start_of_word"].isTrue() && !starts.emplace(key, cell).second) {
          throw ReadProblem(Why::unreadableEntry);
        }
      }
    }
  }

  std::vector<Word> words;
  // A cell can start at most one word in each direction, which bounds the useful items of a list.
  const auto most = static_cast<std::size_t>(2 * width * height);
  scan::Page scanned(page);
  for (const bool across : {true, false}) {
    const auto body = listBody(scanned, across ? "across" : "down");
    for (const Item& item : listItems(scanned, body, most)) {
      if (formats::mentionsPicture(item.content)) throw ReadProblem(Why::pictureClues);
      Word word{.across = across};
      std::string_view content = item.content;
      if (auto printed = printedNumber(content)) {
        word.number = printed->first;
        content.remove_prefix(printed->second);
      }
      word.clue = _pageClue(content);
      // A clue with no text left after cleaning is refused in the same way as a picture clue.
      if (word.clue.empty()) throw ReadProblem(Why::pictureClues);
      const std::pair key{across, std::int64_t{item.index}};
      auto start = starts.find(key);
      if (start == starts.end()) throw ReadProblem(Why::theCluesDontMatchGrid);
      word.start = start->second;
      // The entry exists, because the grid loop counts a square before it records a start.
      word.length = sizes[key];
      words.push_back(std::move(word));
    }
  }
  if (words.empty()) throw ReadProblem(Why::noClues);
  // Every start needs a clue. A repeated item could hide a missing one from this count, but
  // _wordsToPuz refuses the repeated start.
  if (words.size() != starts.size()) throw ReadProblem(Why::theCluesDontMatchGrid);
  const auto title = scan::elementText(scanned, "title", 0);
  const std::string entitled = title ? ipuz::htmlEntities(*title) : std::string();
  return _wordsToPuz(width, height, cells, words, lang, puz::trimText(entitled));
}

std::optional<std::string> crosswordLabsEmbedLink(std::string_view text) {
  scan::Page page(text);
  std::size_t checked = 0;
  auto embedLink = [&](std::size_t j) -> std::optional<std::string> {
    // White space must stand before "src=", so "data-src=" is passed over.
    if (!formats::isJsSpace(static_cast<unsigned char>(text[j - 1]))) return std::nullopt;
    const auto value = scan::quotedAt(text, j + 4, embedPrefix.size() + 120);
    if (!value || !value->value.starts_with(embedPrefix)) return std::nullopt;
    const std::string_view id = value->value.substr(embedPrefix.size());
    // The id must run to the closing quote in these characters alone, so a link with a further
    // path, a query or a fragment is rejected.
    if (id.empty() || id.size() > 120 ||
        id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") !=
            std::string_view::npos) {
      return std::nullopt;
    }
    return std::string(value->value);
  };
  for (std::size_t i = text.find("<iframe"); i != std::string_view::npos;
       i = text.find("<iframe", i + 1)) {
    // `src=` begins within the first 400 characters after the tag name.
    if (auto link = page.firstInTag(i + 7, 400, "src=", checked, embedLink)) return link;
  }
  return std::nullopt;
}

}  // namespace quillet::grid_pages
