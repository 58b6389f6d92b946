// RCI Jeux: a page script assigning one object literal to `gamedata`, describing a mots
// fléchés grid (arrow words, clue squares coded by letter) or a mots croisés grid (clues
// per row and per column).

#include <unicode/uchar.h>

#include <algorithm>

#include "formats/arrow_words.hpp"
#include "formats/intl_formats.hpp"
#include "formats/page_text.hpp"
#include "formats/script_literal.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/numbering.hpp"
#include "puzzle/puz_writer.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::intl_formats {

namespace {

using arrow_words::Arrow;
using formats::JsLiteral;

// Larger input, above 4,194,304 bytes, is turned down by looksLikeRciJeux before its text is
// looked at.
constexpr std::size_t pageLimit = 4 * 1024 * 1024;

// After "var", white space, "gamedata", "=" (white space around it) at the start of
// `text`: the position after them, or npos.
std::size_t gamedataValue(std::string_view text) {
  // Goes by code point, because a JavaScript white space character can take several bytes; `i`
  // moves on only after the character has passed the test.
  auto spaces = [&](std::size_t i) {
    while (i < text.size()) {
      std::size_t next = i;
      if (!formats::isJsSpace(text::nextCodePoint(text, next))) break;
      i = next;
    }
    return i;
  };
  if (!text.starts_with("var")) return std::string_view::npos;
  // `spaces(3)` returning 3 means that nothing parts the two words, so "vargamedata" is refused.
  // The name's end needs no test of its own: in "gamedata2 =" the 2 stands where the equals sign
  // must be. For "var gamedata = {", `name` is 4, `equals` is 13 and the result is 15.
  const std::size_t name = spaces(3);
  if (name == 3 || !text.substr(name).starts_with("gamedata")) return std::string_view::npos;
  const std::size_t equals = spaces(name + 8);
  if (equals >= text.size() || text[equals] != '=') return std::string_view::npos;
  // Equals the text's size when nothing follows the sign, so a caller has to compare before
  // indexing.
  return spaces(equals + 1);
}

bool isList(const JsLiteral* v) {
  return v && v->kind == JsLiteral::Kind::list;
}

// An absent key and a value of another kind both read as empty text. The view points into the
// literal, which has to outlive it.
std::string_view textOf(const JsLiteral* v) {
  return v && v->kind == JsLiteral::Kind::text ? std::string_view(v->text) : std::string_view();
}

// A letter square's character: one that upper-casing leaves and lower-casing changes.
bool isUpperLetter(char32_t c) {
  // Both tests are needed: 'a' fails the first, while a digit passes the first and fails the
  // second. Accented capitals such as 'É' count as letters.
  const auto u = static_cast<UChar32>(c);
  return u_toupper(u) == u && u_tolower(u) != u;
}

// The arrows a clue square's code names, in order; none for a code not in the table.
std::optional<std::vector<Arrow>> arrowsOf(char32_t code) {
  // The order within a pair matters, because _motsFleches hands the next unused definition to each
  // arrow in turn: at a 'k' the first goes to rightThenDown and the second to down.
  switch (code) {
    case 'a':
      return std::vector{Arrow::right};
    case 'b':
      return std::vector{Arrow::down};
    case 'c':
      return std::vector{Arrow::rightThenDown};
    case 'd':
      return std::vector{Arrow::downThenRight};
    case 'f':
    case 'g':
    case 'h':
      return std::vector{Arrow::right, Arrow::down};
    case 'k':
    case 'l':
    case 'm':
      return std::vector{Arrow::rightThenDown, Arrow::down};
    case 'q':
    case 'r':
      return std::vector{Arrow::right, Arrow::downThenRight};
    case 'v':
    case 'w':
      return std::vector{Arrow::rightThenDown, Arrow::downThenRight};
    default:
      return std::nullopt;
  }
}

// The grid's rows: exactly `height` texts (or lists of one text) of `width` UTF-16 units.
std::vector<std::u32string> _rows(const JsLiteral& data, int width, int height) {
  const JsLiteral* grille = data.find("grille");
  if (!isList(grille) || grille->items.size() != static_cast<std::size_t>(height)) {
    throw ReadProblem(Why::gridWrongSize);
  }
  std::vector<std::u32string> rows;
  for (const JsLiteral& entry : grille->items) {
    const JsLiteral* row = &entry;
    if (entry.kind == JsLiteral::Kind::list && entry.items.size() == 1) row = &entry.items[0];
    if (row->kind != JsLiteral::Kind::text ||
        text::utf16Length(row->text) != static_cast<std::size_t>(width)) {
      throw ReadProblem(Why::rowsDontMatchWidth);
    }
    std::u32string characters = text::codePoints(row->text);
    // A character outside the Basic Multilingual Plane fills two places of the row and
    // can be no square.
    for (char32_t c : characters) {
      if (c > 0xFFFF) throw ReadProblem(Why::gridHoldsUnreadableSquare);
    }
    // With wider characters refused, one character is one UTF-16 unit, so the row holds exactly
    // `width` characters and callers can index it by column unchecked.
    rows.push_back(std::move(characters));
  }
  return rows;
}

// The lines of a mots fléchés clue square joined: after an en dash the next line joins
// without it, after a hyphen directly, else after a space.
std::string _lines(const JsLiteral& lines) {
  std::string out;
  for (const JsLiteral& item : lines.items) {
    const std::string_view line = puz::trimText(textOf(&item));
    if (line.empty()) continue;
    // The dash is judged only once another line follows, so one at the very end of the clue stays.
    // It takes three bytes in UTF-8, hence the 3. "cha–" and "peau" give "chapeau", "porte-" and
    // "clé" give "porte-clé", "Ville" and "basse" give "Ville basse".
    if (out.ends_with("\u2013")) {
      out.erase(out.size() - 3);
    } else if (!out.empty() && !out.ends_with('-')) {
      out.push_back(' ');
    }
    out.append(line);
  }
  return puz::cleanText(out, 500);
}

std::string _rciTitle(const JsLiteral& data) {
  std::string title = puz::cleanText(textOf(data.find("titre")), 120);
  auto all = [&](std::string_view s, auto pred) { return std::all_of(s.begin(), s.end(), pred); };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // An internal name: only digits, or lower-case letters, "_" and more of those and digits.
  const std::size_t underscore = title.find('_');
  // Needs something on both sides of the first underscore: "grille_12b" is dropped as a title,
  // "_12" and "grille_" stay. The ranges are ASCII, so a capital, a space or an accented letter is
  // enough to keep a title.
  const bool stem = underscore != std::string::npos && underscore > 0 &&
                    underscore + 1 < title.size() &&
                    all(std::string_view(title).substr(0, underscore), lower) &&
                    all(std::string_view(title).substr(underscore + 1),
                        [&](char c) { return lower(c) || digit(c) || c == '_'; });
  if ((!title.empty() && all(title, digit)) || stem) title.clear();
  return title;
}

// Walks the squares row by row and uses up the definitions in that same order, one per arrow. The
// order is the sole link used here between a definition and its square: an 'a' followed by an 'f'
// takes three definitions.
std::vector<std::uint8_t> _motsFleches(const JsLiteral& data, int width, int height,
                                       std::string_view lang) {
  const std::vector<std::u32string> rows = _rows(data, width, height);
  const JsLiteral* definitions = data.find("definitions");
  if (!isList(definitions)) throw ReadProblem(Why::puzzleFileMissingClues);
  arrow_words::ArrowGrid grid{.width = width, .height = height};
  std::size_t taken = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const char32_t ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (isUpperLetter(ch)) {
        std::string letter;
        text::appendUtf8(letter, ch);
        // One entry is appended for each square, letter or not, so that a cell's position in the
        // list is r * width + c, the index the clues use below.
        grid.cells.emplace_back(std::move(letter));
        continue;
      }
      grid.cells.emplace_back(std::nullopt);
      // Tested ahead of the table, which has no 'z' and would lead to an unreadable square being
      // reported instead of picture clues.
      if (ch == 'z') throw ReadProblem(Why::pictureClues);
      const auto arrows = arrowsOf(ch);
      if (!arrows) throw ReadProblem(Why::gridHoldsUnreadableSquare);
      for (const Arrow arrow : *arrows) {
        // Too few definitions stop here; a surplus shows only after the last square and is refused
        // below the loops.
        if (taken >= definitions->items.size()) throw ReadProblem(Why::puzzleFileMissingClues);
        const JsLiteral& definition = definitions->items[taken++];
        std::string clue = definition.kind == JsLiteral::Kind::list
                               ? _lines(definition)
                               : puz::cleanText(textOf(&definition), 500);
        grid.clues.push_back({r * width + c, arrow, std::move(clue), std::nullopt});
      }
    }
  }
  if (taken < definitions->items.size()) throw ReadProblem(Why::theCluesDontMatchGrid);
  if (!lang.empty()) grid.lang = std::string(lang);
  grid.title = _rciTitle(data);
  grid.notes = std::string(textOf(data.find("legende")));
  return arrow_words::arrowWordsToPuz(grid);
}

// Row or column clue lists: exactly `count` lists of texts, each cleaned.
std::vector<std::vector<std::string>> clueLists(const JsLiteral* lists, int count) {
  if (!isList(lists) || lists->items.size() != static_cast<std::size_t>(count)) {
    throw ReadProblem(Why::puzzleFileMissingClues);
  }
  std::vector<std::vector<std::string>> out;
  for (const JsLiteral& list : lists->items) {
    if (list.kind != JsLiteral::Kind::list) throw ReadProblem(Why::puzzleFileUnreadable);
    std::vector<std::string> clues;
    clues.reserve(list.items.size());
    // An item that is no text still adds a clue, made from empty text, so the list's length goes
    // on matching the number of words it is checked against.
    for (const JsLiteral& item : list.items) clues.push_back(puz::cleanText(textOf(&item), 500));
    out.push_back(std::move(clues));
  }
  return out;
}

// The lines' clues, taken from `lists`.
std::map<int, ClueLine> clueLines(std::vector<std::vector<std::string>>&& lists) {
  // Keys are line indices from 0, and a line without clues gets no entry. They rise steadily,
  // which makes inserting at the end cheap.
  std::map<int, ClueLine> lines;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    auto& clues = lists[i];
    if (clues.empty()) continue;
    // A lone clue is stored with an empty second part; several are stored joined and also one by
    // one.
    if (clues.size() == 1) {
      lines.emplace_hint(lines.end(), static_cast<int>(i), ClueLine{std::move(clues[0]), {}});
      continue;
    }
    std::string joined;
    for (const auto& clue : clues) {
      if (!joined.empty()) joined.push_back(' ');
      joined += clue;
    }
    lines.emplace_hint(lines.end(), static_cast<int>(i),
                       ClueLine{puz::cleanText(joined, 1000), std::move(clues)});
  }
  return lines;
}

std::vector<std::uint8_t> _motsCroises(const JsLiteral& data, int width, int height,
                                       std::string_view lang) {
  const std::vector<std::u32string> rows = _rows(data, width, height);
  const auto n = static_cast<std::size_t>(width * height);
  std::vector<std::optional<std::string>> cells(n);
  std::vector<bool> blocks(n, true);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const char32_t ch = rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (ch == 'x') continue;
      std::string character;
      text::appendUtf8(character, ch);
      std::string letters = ipuz::answerLetters(character);
      if (letters.empty()) throw ReadProblem(Why::gridHoldsUnreadableSquare);
      const auto at = static_cast<std::size_t>(r * width + c);
      cells[at] = std::move(letters);
      blocks[at] = false;
    }
  }
  auto across = clueLists(data.find("definitionsh"), height);
  auto down = clueLists(data.find("definitionsv"), width);

  // A place outside the grid counts as no letter, which lets words begin and end at the edges
  // without separate tests.
  auto letter = [&](int r, int c) {
    return r >= 0 && r < height && c >= 0 && c < width &&
           !blocks[static_cast<std::size_t>(r * width + c)];
  };
  std::vector<std::size_t> usedAcross(static_cast<std::size_t>(height), 0);
  std::vector<std::size_t> usedDown(static_cast<std::size_t>(width), 0);
  std::size_t words = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (!letter(r, c)) continue;
      // A word begins at a letter with none before it and one after it; a letter standing alone is
      // no word. The row ABxCxDE has two, AB and DE, so its list must hold exactly two clues.
      if (!letter(r, c - 1) && letter(r, c + 1)) {
        if (usedAcross[static_cast<std::size_t>(r)]++ >= across[static_cast<std::size_t>(r)].size())
          throw ReadProblem(Why::theCluesDontMatchGrid);
        ++words;
      }
      if (!letter(r - 1, c) && letter(r + 1, c)) {
        if (usedDown[static_cast<std::size_t>(c)]++ >= down[static_cast<std::size_t>(c)].size())
          throw ReadProblem(Why::theCluesDontMatchGrid);
        ++words;
      }
    }
  }
  // Surplus clues are caught here, line by line: one too many in a row and one too few in another
  // would cancel out in a total.
  for (int r = 0; r < height; ++r) {
    if (usedAcross[static_cast<std::size_t>(r)] != across[static_cast<std::size_t>(r)].size())
      throw ReadProblem(Why::theCluesDontMatchGrid);
  }
  for (int c = 0; c < width; ++c) {
    if (usedDown[static_cast<std::size_t>(c)] != down[static_cast<std::size_t>(c)].size())
      throw ReadProblem(Why::theCluesDontMatchGrid);
  }

  // The column lists go in first, with the height, then the row lists, with the width. Both are
  // emptied by the move, so the counts above must be checked before this.
  LineNumbering lines = LineNumbering::styled(clueLines(std::move(down)), height,
                                              clueLines(std::move(across)), width);
  std::vector<std::string> clues =
      lines.puzClues(ipuz::gridShape(width, height, blocks, {}, {}), width);
  // The numbering has to yield one clue for each word counted in the scan; with any other number,
  // clues would end up at the wrong words.
  if (clues.size() != words) throw ReadProblem(Why::theCluesDontMatchGrid);

  GridExtras extras;
  if (!lang.empty()) extras.lang = std::string(lang);
  extras.lines = std::move(lines);
  PuzContent content{.width = width, .height = height};
  content.cells = std::move(cells);
  content.circles.assign(n, false);
  content.clues = std::move(clues);
  content.notes = puz::cleanText(textOf(data.find("legende")), 600, true);
  content.title = _rciTitle(data);
  content.extras = std::move(extras);
  return formats::writeOrRefuse(content, Why::gridHoldsUnreadableSquare);
}

}  // namespace

bool looksLikeRciJeux(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > pageLimit) return false;
  std::string head = formats::headText(bytes, 400);
  const std::size_t bom = head.find("\xEF\xBB\xBF");
  // Has to come before `text` is made, since that view points into `head` and erasing shifts its
  // bytes.
  if (bom != std::string::npos) head.erase(bom, 3);
  const std::string_view text = formats::trimStart(head);
  const std::size_t value = gamedataValue(text);
  return value != std::string_view::npos && value < text.size() && text[value] == '{' &&
         head.find("nbcaseslargeur") != std::string::npos;
}

std::vector<std::uint8_t> rciJeuxToPuz(std::span<const std::uint8_t> bytes, std::string_view lang) {
  const std::string whole = formats::_text(bytes);
  const std::string_view text = formats::trimStart(whole);
  const std::size_t value = gamedataValue(text);
  if (value == std::string_view::npos) throw ReadProblem(Why::notCrosswordFile);
  const JsLiteral data = formats::jsLiteralAt(text, value);
  if (data.kind != JsLiteral::Kind::map) throw ReadProblem(Why::puzzleFileUnreadable);
  const int width = formats::_int(data.find("nbcaseslargeur"));
  const int height = formats::_int(data.find("nbcaseshauteur"));
  // Comes before the sizes are multiplied or used to index rows and clue lists.
  formats::_checkSize(width, height);
  if (const JsLiteral* photos = data.find("photos"); isList(photos) && !photos->items.empty()) {
    throw ReadProblem(Why::pictureClues);
  }
  // The mots croisés key is asked for first, so a page that has both keys is read as that kind.
  if (data.find("definitionsh")) return _motsCroises(data, width, height, lang);
  if (data.find("definitions")) return _motsFleches(data, width, height, lang);
  throw ReadProblem(Why::notCrosswordFile);
}

}  // namespace quillet::intl_formats
