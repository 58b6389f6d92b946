// Raetselzentrale: Swedish-style arrow words as riddle JSON, named by the puzzle page.

#include <glib.h>
#include <unicode/uchar.h>

#include <memory>

#include "formats/arrow_words.hpp"
#include "formats/intl_formats.hpp"
#include "formats/page_text.hpp"
#include "platform/json_in.hpp"
#include "platform/text.hpp"
#include "puzzle/clean_text.hpp"
#include "puzzle/read_problem.hpp"

namespace quillet::intl_formats {

namespace {

using arrow_words::Arrow;

// Turns riddle JSON into an ArrowGrid for arrow_words::arrowWordsToPuz, and finds out from a
// puzzle page which riddle it shows. On the page side, raetselRiddleId yields the number that
// raetselRiddleLink builds into an address, and raetselPageDay reads the day. On the JSON side,
// the size is checked first, then cells, clues and circles are filled in, all numbered row * width
// + column from 0 although the JSON counts from 1. The functions share no state.
constexpr std::size_t pageLimit = 4 * 1024 * 1024;

// Goes by code point because JavaScript white space includes characters outside ASCII, such as the
// no-break space. The result may be the end of the text, so callers test it before reading.
std::size_t jsSpaces(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t next = i;
    if (!formats::isJsSpace(text::nextCodePoint(s, next))) break;
    i = next;
  }
  return i;
}

// `name`, optional white space, "=" and optional white space at `at`; the position
// after them, or npos.
std::size_t afterAssignment(std::string_view s, std::size_t at, std::string_view name) {
  // The name is not checked again: `at` must be a position where the caller has found it.
  std::size_t i = jsSpaces(s, at + name.size());
  if (i >= s.size() || s[i] != '=') return std::string_view::npos;
  return jsSpaces(s, i + 1);
}

// Gives the number of digits, not the position after them; 0 when there is none or `i` is at the
// end.
std::size_t digitsAt(std::string_view s, std::size_t i) {
  std::size_t end = i;
  while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
  return end - i;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool isLowerLetter(char32_t c) {
  // Uses the Unicode category, so "ä" and "ß" count as lower-case too.
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_LL_MASK) != 0;
}

// The words match anywhere in the key and in any ASCII case, so "questionImage" is caught.
bool namesPicture(std::string_view key) {
  const std::string lower = lowerAscii(key);
  for (std::string_view word : {"image", "picture", "photo", "bild", "img"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  return false;
}

std::optional<Arrow> arrowOf(std::string_view code) {
  // The order of this table is the meaning of the codes: "1" is its first element and "4" is
  // rightThenDown. Reordering it would turn the arrows of existing puzzles.
  static constexpr Arrow arrows[] = {Arrow::downThenRight, Arrow::upThenRight,  Arrow::right,
                                     Arrow::rightThenDown, Arrow::leftThenDown, Arrow::down};
  // Exactly one character is allowed, so "10" is refused instead of being read as "1".
  if (code.size() != 1 || code[0] < '1' || code[0] > '6') return std::nullopt;
  return arrows[code[0] - '1'];
}

struct UriFree {
  // GUri is reference-counted, so the owner drops its reference instead of freeing the memory.
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

}  // namespace

// "+" separates the pieces of a clue. "Haupt-+stadt" becomes "Hauptstadt", "Nord-+Süd" stays
// "Nord-Süd", and "alte+Stadt" becomes "alte Stadt".
std::string _raetselClue(std::string_view question) {
  std::string out;
  std::size_t start = 0;
  while (start <= question.size()) {
    std::size_t plus = question.find('+', start);
    if (plus == std::string_view::npos) plus = question.size();
    const std::string_view part = puz::trimText(question.substr(start, plus - start));
    // Moved on before the empty test, so that skipping a piece can't repeat it. After the last
    // piece, start is one past the end and the loop stops.
    start = plus + 1;
    if (part.empty()) continue;
    if (out.ends_with('-')) {
      std::size_t first = 0;
      // A lower-case letter after the hyphen means a divided word, so the hyphen goes. Before
      // anything else it belongs to the word and stays, with no space added.
      if (isLowerLetter(text::nextCodePoint(part, first))) out.pop_back();
    } else if (!out.empty()) {
      out.push_back(' ');
    }
    out.append(part);
  }
  return puz::cleanText(out, 500);
}

bool looksLikeRaetselZentrale(std::span<const std::uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > pageLimit || bytes[0] != '{') return false;
  // A look at the beginning is enough to recognise the format without parsing the whole document.
  const std::string head = formats::headText(bytes, 400);
  if (head.find("\"payload\"") == std::string::npos) return false;
  constexpr std::string_view type = "\"type\"";
  // Another "type" key may come earlier with a different value, so the search goes on until one of
  // them says "sweden".
  for (std::size_t at = head.find(type); at != std::string::npos; at = head.find(type, at + 1)) {
    std::size_t i = jsSpaces(head, at + type.size());
    if (i >= head.size() || head[i] != ':') continue;
    i = jsSpaces(head, i + 1);
    if (std::string_view(head).substr(i).starts_with("\"sweden\"")) return true;
  }
  return false;
}

std::vector<std::uint8_t> raetselZentraleToPuz(std::span<const std::uint8_t> bytes,
                                               std::string_view lang) {
  std::optional<JsonDocument> document;
  try {
    const std::string text = formats::_text(bytes);
    document = JsonDocument::parse(text, text.size());
  } catch (const ReadProblem&) {
  }
  if (!document) throw ReadProblem(Why::puzzleFileUnreadable);
  const JsonValue root = document->root();
  const JsonValue payload = root["payload"];
  if (!root["type"].isString() || root["type"].str() != "sweden" || !payload.isObject()) {
    throw ReadProblem(Why::notCrosswordFile);
  }
  // An encrypted riddle is reported as having no answers, before its payload is read.
  if (root["encrypted"].isTrue()) throw ReadProblem(Why::noAnswers);
  const int width = formats::_int(payload["width"]);
  const int height = formats::_int(payload["height"]);
  formats::_checkSize(width, height);

  arrow_words::ArrowGrid grid{.width = width, .height = height};
  const JsonValue rows = payload["grid"];
  if (!rows.isArray() || rows.size() != static_cast<std::size_t>(height)) {
    throw ReadProblem(Why::gridWrongSize);
  }
  grid.cells.reserve(static_cast<std::size_t>(width * height));
  for (int r = 0; r < height; ++r) {
    const JsonValue row = rows.at(static_cast<std::size_t>(r));
    if (!row.isArray() || row.size() != static_cast<std::size_t>(width)) {
      throw ReadProblem(Why::rowsDontMatchWidth);
    }
    for (int c = 0; c < width; ++c) {
      const JsonValue square = row.at(static_cast<std::size_t>(c));
      const std::string_view value = square.str();
      std::size_t end = 0;
      const char32_t first = value.empty() ? 0 : text::nextCodePoint(value, end);
      // The first code point must use up the whole value, so a cell with two letters is not taken
      // as a lettered square. An empty value gives 0, which is no letter.
      if (end == value.size() && formats::isLetter(first)) {
        grid.cells.emplace_back(std::string(value));
        continue;
      }
      // Missing, empty and "+" squares are voids. Any other text that isn't a single letter gives
      // a cell without a letter that is not marked as void.
      if (!square.isString() || value.empty() || value == "+") grid.voids.insert(r * width + c);
      grid.cells.emplace_back(std::nullopt);
    }
  }

  const JsonValue words = payload["words"];
  if (!words.isArray() || words.size() == 0) throw ReadProblem(Why::noClues);
  // Two entries per square is the upper bound; words beyond it are not read.
  const std::size_t limit = 2 * static_cast<std::size_t>(width * height);
  for (std::size_t i = 0; i < words.size() && i < limit; ++i) {
    const JsonValue word = words.at(i);
    const JsonValue position = word["position"];
    if (!word.isObject() || !position.isObject()) throw ReadProblem(Why::unreadableEntry);
    for (std::size_t k = 0; k < word.size(); ++k) {
      // A key that names a picture refuses the puzzle unless its value is null; even an empty text
      // counts.
      if (namesPicture(word.nameAt(k)) && !word.valueAt(k).isNull()) {
        throw ReadProblem(Why::pictureClues);
      }
    }
    const std::string_view question = word["question"].str();
    // A blank question leaves the solver nothing to read, so it is treated like a picture clue.
    if (puz::trimText(question).empty() || formats::mentionsPicture(question)) {
      throw ReadProblem(Why::pictureClues);
    }
    const int column = formats::_int(position["col"]);
    const int row = formats::_int(position["row"]);
    if (column < 1 || column > width || row < 1 || row > height) {
      throw ReadProblem(Why::entryOffGrid);
    }
    const auto arrow = arrowOf(word["arrowtype"].textForm().value_or(""));
    if (!arrow) throw ReadProblem(Why::unreadableEntry);
    const JsonValue answer = word["answer"];
    if (!answer.isString() || answer.str().empty()) throw ReadProblem(Why::noAnswers);
    // Column 3 and row 2 in a grid 10 wide give square 12. The range test above keeps this index
    // on the grid.
    grid.clues.push_back({(row - 1) * width + column - 1, *arrow, _raetselClue(question),
                          std::string(answer.str())});
  }

  // The circles are an extra: a malformed or off-grid place is skipped and doesn't refuse the
  // puzzle, and places after the fortieth are ignored.
  const JsonValue matrix = payload["solution"]["matrix"];
  for (std::size_t i = 0; i < matrix.size() && i < 40; ++i) {
    const JsonValue place = matrix.at(i);
    if (!place.isArray() || place.size() != 2 || !place.at(0).isInt() || !place.at(1).isInt()) {
      continue;
    }
    // Pairs hold the column first and then the row, both from 1. They stay 64 bits wide until the
    // range test has passed, so the narrowing below loses nothing.
    const std::int64_t column = place.at(0).asInt();
    const std::int64_t row = place.at(1).asInt();
    if (column < 1 || column > width || row < 1 || row > height) continue;
    grid.circles.insert(static_cast<int>((row - 1) * width + column - 1));
  }
  if (!lang.empty()) grid.lang = std::string(lang);
  return arrow_words::arrowWordsToPuz(grid);
}

std::optional<std::int64_t> raetselRiddleId(std::string_view page) {
  constexpr std::string_view name = "__riddleId";
  for (std::size_t at = page.find(name); at != std::string_view::npos;
       at = page.find(name, at + 1)) {
    const std::size_t value = afterAssignment(page, at, name);
    if (value == std::string_view::npos) continue;
    const std::size_t digits = digitsAt(page, value);
    // Twelve digits at most keep std::stoll from overflowing, and at least one keeps it from
    // throwing on an empty text.
    if (digits < 1 || digits > 12) continue;
    const std::size_t end = jsSpaces(page, value + digits);
    // The semicolon shows that the number is the complete value and not the start of a longer
    // expression.
    if (end >= page.size() || page[end] != ';') continue;
    return std::stoll(std::string(page.substr(value, digits)));
  }
  return std::nullopt;
}

std::optional<std::chrono::year_month_day> raetselPageDay(std::string_view page) {
  constexpr std::string_view name = "__datetime";
  for (std::size_t at = page.find(name); at != std::string_view::npos;
       at = page.find(name, at + 1)) {
    const std::size_t quote = afterAssignment(page, at, name);
    if (quote == std::string_view::npos || quote >= page.size() ||
        (page[quote] != '"' && page[quote] != '\'')) {
      continue;
    }
    // Eleven characters hold the date and the "T", as in "2024-03-05T". The quote lies inside the
    // page, so substr can't start past the end.
    const std::string_view day = page.substr(quote + 1, 11);
    // The size test must come first because the others index into day. Each digit count has to
    // stop exactly at its separator, which leaves std::stoi nothing it could fail on.
    if (day.size() != 11 || day[4] != '-' || day[7] != '-' || day[10] != 'T' ||
        digitsAt(day, 0) != 4 || digitsAt(day, 5) != 2 || digitsAt(day, 8) != 2) {
      continue;
    }
    return formats::dayOf(std::stoi(std::string(day.substr(0, 4))),
                          std::stoi(std::string(day.substr(5, 2))),
                          std::stoi(std::string(day.substr(8, 2))));
  }
  return std::nullopt;
}

std::optional<std::string> raetselRiddleLink(std::string_view pageAddress, std::int64_t id) {
  const std::unique_ptr<GUri, UriFree> page(
      g_uri_parse(std::string(pageAddress).c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!page) return std::nullopt;
  const std::string path = "/api/r/" + std::to_string(id);
  // Keeps the scheme, host and port of the page and replaces the rest: user, query and fragment
  // are passed as null. For id 42 the path is "/api/r/42".
  const std::unique_ptr<GUri, UriFree> riddle(g_uri_build(
      G_URI_FLAGS_ENCODED, g_uri_get_scheme(page.get()), nullptr, g_uri_get_host(page.get()),
      g_uri_get_port(page.get()), path.c_str(), nullptr, nullptr));
  // GLib allocates this string and the caller owns it, so it is copied first and then released
  // with g_free.
  char* text = g_uri_to_string(riddle.get());
  std::string out = text;
  g_free(text);
  return out;
}

}  // namespace quillet::intl_formats
